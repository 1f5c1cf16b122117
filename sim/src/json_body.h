// Reading a JSON request body: the content type, the parse, the member set
// and each member's JSON type and range. Every problem is a refusal:
// 415 for another media type, 400 for text that is not JSON, 422 for JSON
// the store will not take, with an error code that names the member.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace httplib {
struct Request;
}

namespace sim {

using json = nlohmann::json;

bool has_media_type(const httplib::Request& request, const char* media_type);
json read_json_object(const httplib::Request& request);

// Refuses a member outside `allowed` and a missing member of `required`.
void check_members(const json& body, std::initializer_list<const char*> allowed,
                   std::initializer_list<const char*> required);
// The body must have exactly these members.
void require_members(const json& body, std::initializer_list<const char*> names);

[[noreturn]] void refuse_member(const char* name, const std::string& why);

// A JSON string (absent or null: refused).
std::string member_string(const json& body, const char* name);
// A JSON string, or nothing for null or an absent member.
std::optional<std::string> member_nullable_string(const json& body, const char* name);
// A JSON integer within [min, max]; fractions and strings are refused.
int64_t member_int(const json& body, const char* name, int64_t min, int64_t max);
std::optional<int64_t> member_nullable_int(const json& body, const char* name, int64_t min, int64_t max);
bool member_bool(const json& body, const char* name);

}  // namespace sim
