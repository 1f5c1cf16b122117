// JSON values that the library holds: replies and request bodies.
//
// nlohmann::json's destructor first moves the children of a non-empty array
// or object into a newly allocated vector; when memory has run out, that
// allocation fails inside a destructor and the process terminates. An
// owned_json takes itself apart child by child instead, which allocates
// nothing, so a call that runs out of memory still ends with a NULL result.
#pragma once

#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace qg {

class owned_json : public nlohmann::json {
public:
    using nlohmann::json::basic_json;
    owned_json() = default;
    owned_json(nlohmann::json&& value) noexcept : nlohmann::json(std::move(value)) {}
    owned_json(owned_json&& other) noexcept : nlohmann::json(static_cast<nlohmann::json&&>(other)) {}
    owned_json(const owned_json&) = delete;
    owned_json& operator=(const owned_json&) = delete;
    owned_json& operator=(owned_json&&) = delete;
    ~owned_json();
};

// Strict parse of one JSON text (no comments, nothing after the value); a
// malformed text raises the JSON library's parse error. The value is built in
// an owned_json from the start, so a parse that fails half-way is taken apart
// the same way.
owned_json parse_json(std::string_view text);

// Lenient parse: false, and a value that must not be used, for a malformed text.
bool parse_json_lenient(std::string_view text, owned_json& value);

}  // namespace qg

// Without a serializer of its own, an owned_json is never taken for a value to
// convert (the library's converting constructor would copy it element by
// element); it binds to the JSON type as its base class instead.
namespace nlohmann {
template <>
struct adl_serializer<qg::owned_json> {};
}  // namespace nlohmann
