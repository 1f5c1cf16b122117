/*
 * Turns members of a parsed JSON reply into checked C++ values or into C strings owned by the
 * call's result. Lookups by name that must succeed go through read_member; each reader then checks
 * the JSON type and its own rule before handing out a value. Views and references point into the
 * reply, whereas the keep_ functions copy text into the result and the take_ functions move it
 * there. A moved member no longer holds its text, so take it after everything else that reads it.
 */
#include "transport/readers.h"

#include "core/failure.h"
#include "core/result.h"
#include "transport/checks.h"

namespace qg {
namespace {

// Gives a reference into `object`, not a copy, so it lasts only as long as that member stays
// unchanged.
const std::string& string_member(const json& object, const char* name) {
    const json& value = read_member(object, name);
    if (!value.is_string()) reject_member(name, "is not a string");
    return value.get_ref<const std::string&>();
}

// Kept texts are handed out through c_str(), where a NUL would end them early: "a", NUL, "b" would
// read as just "a".
bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// read_string's rule, giving the text itself.
const std::string& checked_string(const json& object, const char* name) {
    const std::string& text = string_member(object, name);
    if (text.empty()) reject_member(name, "is empty");
    if (has_nul(text)) reject_member(name, "has a NUL byte");
    return text;
}

// read_nullable_text's rule: NULL for null.
const std::string* checked_nullable_text(const json& object, const char* name) {
    const json& value = read_member(object, name);
    if (value.is_null()) return nullptr;
    if (!value.is_string()) reject_member(name, "is neither a string nor null");
    const std::string& text = value.get_ref<const std::string&>();
    if (has_nul(text)) reject_member(name, "has a NUL byte");
    return &text;
}

// A text checked through a const view of a reply the caller may change.
std::string& writable(const std::string& text) { return const_cast<std::string&>(text); }

// An integer value (signed, or unsigned up to INT64_MAX) within [min, max].
bool in_range(const json& value, int64_t min, int64_t max) {
    // Checked before the signed conversion, which would wrap: 18446744073709551615 would become -1
    // and could pass a range that includes -1.
    if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return false;
    const int64_t number = value.get<int64_t>();
    return number >= min && number <= max;
}

}  // namespace

const json& read_member(const json& object, const char* name) {
    if (!object.is_object()) fail(QG_PROTOCOL, "the record holding member \"", name, "\" is not an object");
    const auto found = object.find(name);
    // reject_member must not return, as the next line dereferences `found`.
    if (found == object.end()) reject_member(name, "is missing");
    return *found;
}

json& read_member(json& object, const char* name) {
    // The cast to const picks the other overload; without it this function would call itself
    // without end. Casting const away again is valid because `object` came in writable.
    return const_cast<json&>(read_member(static_cast<const json&>(object), name));
}

std::string_view read_string(const json& object, const char* name) { return checked_string(object, name); }

std::optional<std::string_view> read_optional_string(const json& object, const char* name) {
    // Only an explicit null gives nothing; a missing member is still rejected by read_member.
    if (read_member(object, name).is_null()) return std::nullopt;
    return read_string(object, name);
}

const char* read_nullable_text(qg_result& result, const json& object, const char* name) {
    const std::string* text = checked_nullable_text(object, name);
    return text != nullptr ? keep_string(result, *text) : nullptr;
}

int64_t read_int(const json& object, const char* name, int64_t min, int64_t max) {
    const json& value = read_member(object, name);
    // The type check has to precede in_range, whose get<int64_t>() would quietly cut a float such
    // as 2.5 down to 2.
    if (!value.is_number_integer()) reject_member(name, "is not an integer");
    if (!in_range(value, min, max)) reject_member(name, "is outside ", min, " to ", max);
    return value.get<int64_t>();
}

int64_t read_int_value(const json& value, int64_t min, int64_t max) {
    if (!value.is_number_integer()) fail(QG_PROTOCOL, "a list element is not an integer");
    if (!in_range(value, min, max)) fail(QG_PROTOCOL, "a list element is outside ", min, " to ", max);
    return value.get<int64_t>();
}

const json& read_object(const json& object, const char* name) {
    const json& value = read_member(object, name);
    if (!value.is_object()) reject_member(name, "is not an object");
    return value;
}

bool read_bool(const json& object, const char* name) {
    const json& value = read_member(object, name);
    if (!value.is_boolean()) reject_member(name, "is not a boolean");
    return value.get<bool>();
}

const char* read_prefixed_id(qg_result& result, const json& object, const char* name,
                             std::string_view prefix) {
    const std::string_view text = read_string(object, name);
    // The lambda puts the member's name in front of whatever rule the check reports. The id is
    // copied into the result only after the check.
    require_prefixed_id(text, prefix, [name](const auto&... rule) { reject_member(name, rule...); });
    return keep_string(result, std::string(text));
}

int read_game_id(const json& object, int expected_game_id, qg_error mismatch, const char* why) {
    // The upper bound kMaxId fits an int, so the narrowing loses nothing. `mismatch` is used only
    // for a valid id of another game; a missing or out-of-range one fails as in read_int.
    const auto game_id = static_cast<int>(read_int(object, "gameId", 1, kMaxId));
    if (game_id != expected_game_id) {
        fail(mismatch, "member \"gameId\" is not the game of the call", why == nullptr ? "" : ": ", why);
    }
    return game_id;
}

bool has_member(const json& value, const char* name) noexcept {
    // A member whose value is null counts as present.
    return value.is_object() && value.find(name) != value.end();
}

const char* keep_string(qg_result& result, std::string text) {
    // The store must not relocate its strings as it grows: a short string may keep its bytes
    // inside the object, and earlier pointers would then dangle.
    result.strings.push_back(std::move(text));
    return result.strings.back().c_str();
}

const char* keep_string_member(qg_result& result, const json& object, const char* name) {
    return keep_string(result, std::string(read_string(object, name)));
}

const char* keep_optional_member(qg_result& result, const json& object, const char* name) {
    const auto text = read_optional_string(object, name);
    return text ? keep_string(result, std::string(*text)) : nullptr;
}

const char* take_string_member(qg_result& result, json& object, const char* name) {
    // checked_string finishes before the move, so a rejected text stays in the reply. `object` is
    // writable here, which makes dropping const valid.
    return keep_string(result, std::move(writable(checked_string(object, name))));
}

const char* take_optional_member(qg_result& result, json& object, const char* name) {
    if (read_member(object, name).is_null()) return nullptr;
    return take_string_member(result, object, name);
}

const char* take_nullable_text(qg_result& result, json& object, const char* name) {
    const std::string* text = checked_nullable_text(object, name);
    // NULL stands for JSON null alone; an empty string gives a pointer to an empty text.
    return text != nullptr ? keep_string(result, std::move(writable(*text))) : nullptr;
}

}  // namespace qg
