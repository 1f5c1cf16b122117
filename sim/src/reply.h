// What a route hands back to the dispatcher, and the refusal that any route
// may throw: both written once so every reply has the same shape.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim {

using json = nlohmann::json;

// How a refusal is written: the store's REST form {"errors":[code]} or the
// plain OAuth form {"error":code}.
enum class reply_style { rest, oauth };

struct sim_reply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string error_code;  // for the journal and the log; empty on success
};

// The store's envelope {"succeeded":true,"data":...}.
sim_reply envelope_reply(const json& data, int status = 200);
// A REST error: {"succeeded":false,"errors":[code],"message":...}.
sim_reply error_reply(int status, const std::string& code, const std::string& message);
// An OAuth error: {"error":code,"error_description":...}.
sim_reply oauth_error_reply(int status, const std::string& code, const std::string& message);
// A bare JSON object (token endpoint replies).
sim_reply bare_json_reply(const json& value, int status = 200);
sim_reply refusal_reply(reply_style style, int status, const std::string& code, const std::string& message);

// Compact, never throwing on bad UTF-8 (texts decoded from a path may hold any byte).
std::string dump_json(const json& value);

// Thrown by any route to refuse a request; the dispatcher writes it in the
// route's style. Not derived from std::exception so that a generic catch
// never swallows it as an internal fault.
struct refusal {
    int status;
    std::string code;
    std::string message;
};

[[noreturn]] void refuse(int status, std::string code, std::string message);

}  // namespace sim
