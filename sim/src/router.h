// The simulator's route table: method and path pattern to handler. Paths
// are matched segment by segment on the raw target, and each captured
// segment is percent-decoded, so an encoded '/' stays inside its segment.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "reply.h"
#include "request_context.h"

namespace sim {

struct route {
    std::string method;
    std::vector<std::string> segments;  // "{}" captures one segment
    route_handler handler;
    reply_style style;
};

struct route_match {
    const route* found = nullptr;
    bool path_known = false;  // some route has this path, maybe under another method
    std::vector<std::string> captures;
};

class router {
public:
    void add(const route_row* rows, size_t count, reply_style style);
    template <size_t N>
    void add(const route_row (&rows)[N], reply_style style) {
        add(rows, N, style);
    }
    route_match match(const std::string& method, const std::string& raw_path) const;

private:
    std::vector<route> routes_;
};

// Registered by the route files.
void add_oauth_routes(router& routes);
void add_runtime_routes(router& routes);
void add_publisher_routes(router& routes);
void add_moderation_routes(router& routes);
void add_server_report_routes(router& routes);
void add_admin_routes(router& routes);

}  // namespace sim
