// New tokens for a refresh token.
#include "queue/start.h"
#include "transport/checks.h"
#include "transport/url.h"
#include "signin/token_endpoint.h"

namespace {

// The two checks must precede the form: a string_view made from a NULL pointer is undefined
// behaviour. When several arguments are bad, the refresh token is reported first, then the client
// id, then the base URL.
qg::call_plan refresh(const char* base_url, const char* client_id, const char* refresh_token) {
    qg::check_present(refresh_token, "refresh_token");
    qg::check_present(client_id, "client_id");
    qg::call_plan plan = qg::token_plan(qg::normalise_base_url(base_url) + "/connect/token", qg::repeat_class::refresh);
    // The fields are only views of the caller's strings; form_body writes them, encoded, into
    // plan.form, so the plan does not need those strings afterwards.
    qg::form_body(plan.form, {
        {"grant_type", "refresh_token"},
        {"client_id", client_id},
        {"refresh_token", refresh_token},
    });
    return plan;
}

}  // namespace

extern "C" {

QG_API qg_result* QG_CALL qg_refresh(const char* base_url, const char* client_id, const char* refresh_token,
                                     const qg_call_options* options) {
    // If refresh raises, the result's repeat class stays none, since run_blocking takes it from a
    // finished plan.
    return qg::run_blocking(options, [&](qg_result&) { return refresh(base_url, client_id, refresh_token); });
}
QG_API qg_call_id QG_CALL qg_refresh_start(qg_queue* queue, const char* base_url, const char* client_id,
                                           const char* refresh_token, const qg_call_options* options) {
    return qg::start_call(queue, options, [&](qg_result&) { return refresh(base_url, client_id, refresh_token); });
}

}  // extern "C"
