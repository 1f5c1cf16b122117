/*
 * Checks the query and path of a request before a route uses them, and throws a refusal at the
 * first thing that does not fit.
 */
#include "request_context.h"

#include <httplib.h>

namespace sim {

form_fields query_fields(const request_context& ctx, std::initializer_list<const char*> allowed) {
    form_fields fields = read_query(ctx.http);
    for (const auto& entry : fields) {
        bool known = false;
        for (const char* name : allowed) known = known || entry.first == name;
        if (!known) refuse(400, "unexpected_parameter", "the store does not take the parameter " + entry.first);
    }
    return fields;
}

int path_game_id(const std::string& segment) {
    // Ten digits at most keep the sum within long long; 2147483648 passes here and fails the last
    // check. "007" is refused for its leading zero.
    if (segment.empty() || segment.size() > 10 || segment[0] < '1' || segment[0] > '9') {
        refuse(404, "game_not_found", "no such game");
    }
    long long value = 0;
    for (char c : segment) {
        if (c < '0' || c > '9') refuse(404, "game_not_found", "no such game");
        value = value * 10 + (c - '0');
    }
    if (value > 2147483647LL) refuse(404, "game_not_found", "no such game");
    return static_cast<int>(value);
}

}  // namespace sim
