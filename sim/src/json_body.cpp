/*
 * Turns an HTTP request body into checked C++ values and stops at the first problem. A handler
 * calls read_json_object for the content type, the parse and the object shape, then checks the
 * member set, then takes each member through a typed reader. The readers look members up for
 * themselves and share no state, so they can run in any order. A refusal does not return to its
 * caller, which is why the code after one may use the value without another test.
 */
#include "json_body.h"

#include <cstring>

#include <httplib.h>

#include "field_rules.h"
#include "reply.h"

namespace sim {
namespace {

bool listed(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* candidate : names) {
        if (name == candidate) return true;
    }
    return false;
}

// Null means the member is absent; a JSON null comes back as a pointer to a null value. The
// pointer looks into body and must not outlive it.
const json* lookup(const json& body, const char* name) {
    const auto it = body.find(name);
    return it == body.end() ? nullptr : &*it;
}

}  // namespace

bool has_media_type(const httplib::Request& request, const char* media_type) {
    std::string value = lower_ascii(request.get_header_value("Content-Type"));
    // Parameters and the blanks before them are cut off, so "Application/JSON ; charset=utf-8" is
    // compared as "application/json".
    const size_t parameters = value.find(';');
    if (parameters != std::string::npos) value.resize(parameters);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    return value == media_type;
}

json read_json_object(const httplib::Request& request) {
    if (!has_media_type(request, "application/json")) {
        refuse(415, "unsupported_media_type", "the body must be application/json");
    }
    // With exceptions turned off, a failed parse gives a discarded value instead of throwing.
    json body = json::parse(request.body, nullptr, false);
    if (body.is_discarded()) refuse(400, "malformed_json", "the body is not one JSON text");
    if (!body.is_object()) refuse(422, "invalid_body", "the body must be a JSON object");
    return body;
}

void check_members(const json& body, std::initializer_list<const char*> allowed,
                   std::initializer_list<const char*> required) {
    for (const auto& item : body.items()) {
        if (!listed(item.key(), allowed)) {
            refuse(422, "unexpected_member", "the body has a member the store does not know: " + item.key());
        }
    }
    for (const char* name : required) {
        // Presence is enough here, so a member sent as null passes; its reader decides whether
        // null is allowed.
        if (lookup(body, name) == nullptr) {
            refuse(422, "missing_member", std::string("the body lacks the member ") + name);
        }
    }
}

void require_members(const json& body, std::initializer_list<const char*> names) {
    check_members(body, names, names);
}

void refuse_member(const char* name, const std::string& why) {
    refuse(422, "invalid_" + snake_case(name), std::string(name) + ": " + why);
}

std::string member_string(const json& body, const char* name) {
    const json* value = lookup(body, name);
    if (value == nullptr || !value->is_string()) refuse_member(name, "must be a string");
    return value->get<std::string>();
}

std::optional<std::string> member_nullable_string(const json& body, const char* name) {
    const json* value = lookup(body, name);
    if (value == nullptr || value->is_null()) return std::nullopt;
    if (!value->is_string()) refuse_member(name, "must be a string or null");
    return value->get<std::string>();
}

int64_t member_int(const json& body, const char* name, int64_t min, int64_t max) {
    const auto value = member_nullable_int(body, name, min, max);
    if (!value) refuse_member(name, "must be an integer");
    return *value;
}

std::optional<int64_t> member_nullable_int(const json& body, const char* name, int64_t min, int64_t max) {
    const json* value = lookup(body, name);
    if (value == nullptr || value->is_null()) return std::nullopt;
    if (!value->is_number_integer()) refuse_member(name, "must be an integer");
    const std::string range = "must lie between " + std::to_string(min) + " and " + std::to_string(max);
    // The library keeps non-negative integers as unsigned, and reading a large one as int64_t
    // would wrap: 18446744073709551615 would turn into -1 and could pass the range check.
    if (value->is_number_unsigned() && value->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
        refuse_member(name, range);
    }
    const auto number = value->get<int64_t>();
    if (number < min || number > max) refuse_member(name, range);
    return number;
}

bool member_bool(const json& body, const char* name) {
    const json* value = lookup(body, name);
    if (value == nullptr || !value->is_boolean()) refuse_member(name, "must be true or false");
    return value->get<bool>();
}

}  // namespace sim
