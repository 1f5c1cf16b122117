// Readers of reply members. Each takes an object and a member name; a missing
// member, a wrong JSON type or a value outside the reader's rule ends the call
// as protocol through a failure that names the member and the rule.
// Readers never convert between types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "quorvel_game.h"

namespace qg {

using json = nlohmann::json;

// The member itself, of any type; a missing member, or an `object` that is
// not one, is protocol naming the member.
const json& read_member(const json& object, const char* name);
// The same, writable, for a reader that takes texts out of the reply it owns.
json& read_member(json& object, const char* name);

// A string of at least one byte without NUL; the view points into `object`.
std::string_view read_string(const json& object, const char* name);

// null gives nothing; otherwise as read_string.
std::optional<std::string_view> read_optional_string(const json& object, const char* name);

// null gives NULL; otherwise any string without NUL (empty allowed), kept in the result.
const char* read_nullable_text(qg_result& result, const json& object, const char* name);

// An integer (not a float, even a whole one) within [min, max].
int64_t read_int(const json& object, const char* name, int64_t min, int64_t max);

// The same rule for a value that is not a member (an array element).
int64_t read_int_value(const json& value, int64_t min, int64_t max);

// A member that holds a whole record: an object; null or any other type rejects.
const json& read_object(const json& object, const char* name);

// A JSON boolean.
bool read_bool(const json& object, const char* name);

// A 35-byte id: the 3-byte prefix and 32 lower-case hex digits, kept in the result.
const char* read_prefixed_id(qg_result& result, const json& object, const char* name,
                             std::string_view prefix);

// "gameId": a game id that must equal `expected_game_id`, else failure
// {mismatch}, whose detail ends with `why` when given. Every record that names
// a game is held against the call's game.
int read_game_id(const json& object, int expected_game_id, qg_error mismatch = QG_PROTOCOL,
                 const char* why = nullptr);

// True when `value` is an object with the member; never raises.
bool has_member(const json& value, const char* name) noexcept;

// Moves a text into the result's string store; the pointer stays valid until
// the result is freed.
const char* keep_string(qg_result& result, std::string text);

// A list view's pointer into one of the result's list stores: NULL for an
// empty list. Taken after the last append, so it never points at a moved buffer.
template <typename Element>
Element* first_or_null(std::vector<Element>& store) {
    return store.empty() ? nullptr : store.data();
}

// Convenience: the kept text of read_string / read_optional_string (NULL for null).
const char* keep_string_member(qg_result& result, const json& object, const char* name);
const char* keep_optional_member(qg_result& result, const json& object, const char* name);

// As keep_string_member, keep_optional_member and read_nullable_text, but the
// text is moved out of the reply into the result, so that it is held once;
// the member is left empty. For a reader that reads the member only there.
const char* take_string_member(qg_result& result, json& object, const char* name);
const char* take_optional_member(qg_result& result, json& object, const char* name);
const char* take_nullable_text(qg_result& result, json& object, const char* name);

// Common bounds.
inline constexpr int64_t kMaxId = 2147483647;
inline constexpr int64_t kMaxInt64 = INT64_MAX;
inline constexpr int64_t kMaxSafeInteger = 9007199254740991;  // 2^53 - 1

}  // namespace qg
