// The service's OAuth endpoints: form POSTs without credential header and
// bare JSON replies (no envelope).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/wipe.h"
#include "transport/call_plan.h"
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

// Reads a token reply into the result's tokens view and sets its kind.
void read_token_reply(qg_result& result, const nlohmann::json& reply);

// The token request of code redemption and refresh: a form POST to `url`
// (the form is the caller's to fill) whose reply is read into the result's
// tokens; the reply's texts are wiped once read.
call_plan token_plan(std::string url, repeat_class repeat);

// A revocation of `token` at the base URL (normalised): the form POSTed to
// "/connect/revoke", any 2xx reply a success, nothing of it read.
call_plan revoke_plan(const std::string& base_url, std::string_view client_id, std::string_view token,
                      bool token_is_refresh);

}  // namespace qg
