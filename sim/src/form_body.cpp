/*
 * Parses form bodies and query strings with the same function, so both get the same refusals.
 * Callers then read the map with field(), where absent and empty look alike, or with
 * optional_field(), which keeps them apart.
 */
#include "form_body.h"

#include <httplib.h>

#include "json_body.h"
#include "reply.h"
#include "url_text.h"

namespace sim {

form_fields parse_form_text(const std::string& text) {
    form_fields fields;
    size_t start = 0;
    // The last segment sets start to size + 1, which ends the loop. An empty text gives one empty
    // segment and so an empty map.
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        const std::string segment = text.substr(start, end - start);
        start = end + 1;
        if (segment.empty()) continue;
        const size_t equals = segment.find('=');
        // Splitting comes before decoding, so an escaped '&' or '=' stays inside its value.
        // "a=b=c" gives a the value "b=c", and "a" alone gives it an empty value.
        const auto name = percent_decode(segment.substr(0, equals), true);
        const auto value = percent_decode(equals == std::string::npos ? "" : segment.substr(equals + 1), true);
        if (!name || !value) refuse(400, "invalid_request", "a parameter has a broken percent escape");
        if (name->empty()) refuse(400, "invalid_request", "a parameter has no name");
        // Names are compared after decoding, so "a=1&%61=2" counts as a repeat.
        if (!fields.emplace(*name, *value).second) {
            refuse(400, "invalid_request", "the parameter " + *name + " is given more than once");
        }
    }
    return fields;
}

form_fields read_form_body(const httplib::Request& request) {
    if (!has_media_type(request, "application/x-www-form-urlencoded")) {
        refuse(400, "invalid_request", "the body must be application/x-www-form-urlencoded");
    }
    return parse_form_text(request.body);
}

form_fields read_query(const httplib::Request& request) {
    const size_t mark = request.target.find('?');
    return parse_form_text(mark == std::string::npos ? std::string() : request.target.substr(mark + 1));
}

std::string field(const form_fields& fields, const char* name) {
    const auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
}

std::optional<std::string> optional_field(const form_fields& fields, const char* name) {
    const auto it = fields.find(name);
    return it == fields.end() ? std::nullopt : std::optional<std::string>(it->second);
}

}  // namespace sim
