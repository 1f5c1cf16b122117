/*
 * Builds the plans for JSON and form calls and carries one out as a single blocking attempt. The
 * service_plan overloads fill in a handle's URL and credential, while form_plan leaves the form
 * for its caller to fill. run_plan then turns the plan into a request, transfers it and hands the
 * finished reply to the plan's reader.
 */
#include "transport/call_plan.h"

#include "core/failure.h"
#include "transport/call_service.h"
#include "transport/transfer.h"

namespace qg {

void call_plan::keep_credential() {
    // A repeated call stops here, as the view already points at the kept copy.
    if (credential.data() == kept_credential.value.data()) return;
    kept_credential.value.assign(credential);
    // A short string may live inside the plan object itself, so moving the plan after this could
    // leave the view dangling.
    credential = kept_credential.value;
}

call_plan service_plan(const client_handle& handle, std::string path, const char* auth_prefix,
                       repeat_class repeat, nlohmann::json* body) {
    call_plan plan;
    plan.repeat = repeat;
    plan.url = handle.base_url + path;
    plan.auth_prefix = auth_prefix;
    plan.credential = handle.credential;
    // Moves from the caller's JSON, which must not be relied on afterwards.
    if (body != nullptr) plan.json_body = std::make_unique<owned_json>(std::move(*body));
    return plan;
}

call_plan service_plan(const qg_player& player, std::string path, const char* auth_prefix,
                       repeat_class repeat, nlohmann::json* body) {
    // The cast selects the client_handle overload; without it this function would call itself
    // endlessly.
    call_plan plan = service_plan(static_cast<const client_handle&>(player), std::move(path), auth_prefix, repeat, body);
    plan.session_player = &player;
    return plan;
}

call_plan form_plan(std::string url, repeat_class repeat, bool allow_empty) {
    call_plan plan;
    plan.repeat = repeat;
    plan.url = std::move(url);
    plan.has_form = true;
    plan.envelope = false;
    plan.allow_empty = allow_empty;
    return plan;
}

void prepare_request(const call_plan& plan, prepared_request& out) {
    const std::string* body = nullptr;
    const char* content_type = nullptr;
    // With neither a JSON body nor a form, both pointers stay NULL.
    if (plan.json_body) {
        out.serialised = serialise_body(*plan.json_body);
        body = &out.serialised;
        content_type = "application/json";
    } else if (plan.has_form) {
        body = &plan.form.value;
        content_type = "application/x-www-form-urlencoded";
    }
    out.request = std::make_unique<exchange_request>(exchange_request{
        plan.url, plan.auth_prefix, plan.credential, body, content_type, plan.envelope, plan.allow_empty,
        plan.reads});
}

void read_reply_into(qg_result& result, call_plan& plan, owned_json reply) {
    if (plan.read) plan.read(result, reply);
}

void run_plan(qg_result& result, call_plan& plan, const call_limits& limits) {
    // Declared before the exchange and so destroyed after it, which keeps the serialised body
    // alive for as long as the exchange may use it.
    prepared_request prepared;
    prepare_request(plan, prepared);
    exchange running(*prepared.request, limits);
    result.attempts = 1;
    const CURLcode outcome = perform_transfer(static_cast<CURL*>(running.easy()), limits);
    read_reply_into(result, plan, running.finish(result, outcome));
}

}  // namespace qg
