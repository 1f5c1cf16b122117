// The service's OAuth endpoints: form POSTs without credential header and
// bare JSON replies (no envelope).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/wipe.h"
#include "transport/http_exchange.h"
#include "quorvel_game.h"

namespace qg {

struct form_field {
    const char* name;
    std::string_view value;  // percent-encoded into the body
};

// Writes "name=value&..." in the given order into `body`, every value
// percent-encoded, in one block (it holds a token, a code or a verifier: no
// smaller copy is left behind by growing).
void form_body(secret_text& body, std::initializer_list<form_field> fields);

// POSTs an application/x-www-form-urlencoded body; a non-2xx status fails
// with its category and no server error code. `allow_empty`: an empty 2xx
// reply is JSON null.
owned_json post_form(qg_result& result, const std::string& url, const std::string& form,
                     const call_limits& limits, bool allow_empty);

// Reads a token reply into the result's tokens view and sets its kind.
void read_token_reply(qg_result& result, const nlohmann::json& reply);

// The token request of code redemption and refresh: options read, form
// POSTed to `url`, reply read into the result. The reply's texts are wiped
// once read.
void request_tokens(qg_result& result, const std::string& url, const std::string& form,
                    const qg_call_options* options);

}  // namespace qg
