// The OAuth endpoints' request parameters: a form body, or the query of the
// authorization request. A parameter given twice, a broken escape or another
// media type is refused as OAuth's invalid_request (400).
#pragma once

#include <map>
#include <optional>
#include <string>

namespace httplib {
struct Request;
}

namespace sim {

using form_fields = std::map<std::string, std::string>;

// "a=1&b=2" decoded; empty segments are skipped.
form_fields parse_form_text(const std::string& text);
form_fields read_form_body(const httplib::Request& request);
form_fields read_query(const httplib::Request& request);

// The value of a field, or an empty text when absent.
std::string field(const form_fields& fields, const char* name);
// The value of a field, or nothing when absent.
std::optional<std::string> optional_field(const form_fields& fields, const char* name);

}  // namespace sim
