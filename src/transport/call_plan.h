// What one call sends and how its reply is read, made (its arguments checked)
// before anything is sent, so that a blocking call and the same call on a
// queue are one piece of code: the exports differ only in who waits.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/call_frame.h"
#include "core/client_handle.h"
#include "core/result.h"
#include "core/wipe.h"
#include "transport/http_exchange.h"
#include "transport/owned_json.h"
#include "quorvel_game.h"

namespace qg {

inline constexpr const char* kBearerPrefix = "Authorization: Bearer ";
inline constexpr const char* kApiKeyPrefix = "X-Api-Key: ";

struct call_plan {
    repeat_class repeat = repeat_class::read;  // which repeats are harmless
    std::string url;
    const char* auth_prefix = nullptr;  // NULL: no credential header
    std::string_view credential;        // the handle's, or kept_credential (then the plan stays put)
    secret_text kept_credential;
    // A JSON body is serialised when the call is sent, after its options are
    // read; a form (it holds a token, a code or a verifier) is ready made.
    std::unique_ptr<owned_json> json_body;
    secret_text form;
    bool has_form = false;
    bool envelope = true;
    bool allow_empty = false;
    // Reads a 2xx reply ("data" when enveloped) into the result's payload.
    std::function<void(qg_result&, owned_json&)> read;
    // Told how the call ended, once, after its last attempt (a login learns
    // whether its code was answered); may be empty.
    std::function<void(const qg_result&)> settle;
    // After a success, the call's next exchange, if it has one (a sign-out
    // revokes two tokens); may be empty, or give NULL when done.
    std::function<std::unique_ptr<call_plan>(const qg_result&)> then;
    // For a queued call: polled before it is sent; false holds it back for a
    // later pass (a sign-out waits for a refresh under way). May be empty.
    std::function<bool()> ready;
    // The player handle of a session, for a queued call that renews its
    // token; NULL otherwise.
    const qg_player* session_player = nullptr;

    // A call with nothing to send: it succeeds as it is.
    bool nothing_to_send = false;
    static call_plan nothing() {
        call_plan plan;
        plan.nothing_to_send = true;
        return plan;
    }

    // A queued call outlives the caller's handle: it keeps a copy.
    void keep_credential();
};

// A GET (`body` NULL) or a JSON POST under the handle's base URL, with its
// credential header and the envelope unwrapped.
call_plan service_plan(const client_handle& handle, std::string path, const char* auth_prefix,
                       repeat_class repeat, nlohmann::json* body = nullptr);

// The same for a player handle, which may be a session's: a queued call
// renews its token.
call_plan service_plan(const qg_player& player, std::string path, const char* auth_prefix,
                       repeat_class repeat, nlohmann::json* body = nullptr);

// A form POST without credential header and a bare JSON reply.
call_plan form_plan(std::string url, repeat_class repeat, bool allow_empty);

// The request of one attempt, with its serialised body; lives as long as the
// exchange made from it.
struct prepared_request {
    std::string serialised;  // the JSON body
    std::unique_ptr<exchange_request> request;
};
void prepare_request(const call_plan& plan, prepared_request& out);

// Reads a finished exchange's reply into the result through the plan.
void read_reply_into(qg_result& result, call_plan& plan, owned_json reply);

// One attempt, blocking: sends the plan and reads its reply into `result`.
void run_plan(qg_result& result, call_plan& plan, const call_limits& limits);

// The frame of every blocking call: the plan is built (a refusal sends
// nothing), then sent once.
template <typename Build>
qg_result* run_blocking(const qg_call_options* options, Build&& build) noexcept {
    repeat_class repeat = repeat_class::none;
    std::function<void(const qg_result&)> settle;
    qg_result* result = run_service_call([&](qg_result& r) {
        call_plan plan = build(r);
        repeat = plan.repeat;
        const call_limits limits = make_call_limits(options);
        settle = std::move(plan.settle);
        run_plan(r, plan, limits);
    });
    if (result != nullptr) {
        result->repeat = repeat;
        if (settle) settle(*result);
    }
    return result;
}

}  // namespace qg
