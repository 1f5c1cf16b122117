// What a route receives: the HTTP request, the decoded path segments its
// pattern captured, and the simulator's services. A route records who
// called it in `caller` (a name, never a credential) for the journal.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "form_body.h"
#include "reply.h"

namespace httplib {
struct Request;
}

namespace sim {

class store;
class request_journal;
class fault_list;

struct sim_services {
    store& data;
    request_journal& journal;
    fault_list& faults;
};

struct request_context {
    const httplib::Request& http;
    std::vector<std::string> captures;
    sim_services& services;
    std::string caller;
};

using route_handler = sim_reply (*)(request_context&);

// A route as a table row; "{}" in the pattern captures one path segment.
struct route_row {
    const char* method;
    const char* pattern;
    route_handler handler;
};

// The query of a store resource: a name outside `allowed` is refused (400).
form_fields query_fields(const request_context& ctx, std::initializer_list<const char*> allowed);

// A game id path segment: a decimal id from 1 to 2147483647, else 404.
int path_game_id(const std::string& segment);

}  // namespace sim
