/*
 * Turns results and refusals into sim_reply values with JSON bodies. Four builders each fill a
 * fresh reply and pass their value through dump_json; the two error builders also copy the code
 * into error_code. A route refuses by calling refuse, which throws, and whoever catches the
 * refusal can hand its fields to refusal_reply, where the style picks the body's form.
 */
#include "reply.h"

namespace sim {

std::string dump_json(const json& value) {
    // The replace handler writes U+FFFD for invalid bytes, where the library's default handler
    // would throw. An indent of -1 keeps the text on one line.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

sim_reply envelope_reply(const json& data, int status) {
    sim_reply reply;
    reply.status = status;
    reply.body = dump_json(json{{"succeeded", true}, {"data", data}});
    return reply;
}

sim_reply error_reply(int status, const std::string& code, const std::string& message) {
    sim_reply reply;
    reply.status = status;
    reply.body = dump_json(json{{"succeeded", false}, {"errors", json::array({code})}, {"message", message}});
    reply.error_code = code;
    return reply;
}

sim_reply oauth_error_reply(int status, const std::string& code, const std::string& message) {
    sim_reply reply;
    reply.status = status;
    reply.body = dump_json(json{{"error", code}, {"error_description", message}});
    reply.error_code = code;
    reply.headers.emplace_back("Cache-Control", "no-store");
    return reply;
}

sim_reply bare_json_reply(const json& value, int status) {
    sim_reply reply;
    reply.status = status;
    reply.body = dump_json(value);
    reply.headers.emplace_back("Cache-Control", "no-store");
    reply.headers.emplace_back("Pragma", "no-cache");
    return reply;
}

sim_reply refusal_reply(reply_style style, int status, const std::string& code, const std::string& message) {
    return style == reply_style::oauth ? oauth_error_reply(status, code, message)
                                       : error_reply(status, code, message);
}

void refuse(int status, std::string code, std::string message) {
    throw refusal{status, std::move(code), std::move(message)};
}

}  // namespace sim
