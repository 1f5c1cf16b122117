// Finishing a sign-in: the callback check, then the code redeemed with the
// login's PKCE verifier.
#include "core/wipe.h"
#include "queue/start.h"
#include "signin/callback_query.h"
#include "signin/login.h"
#include "signin/token_endpoint.h"

namespace {

// The returned plan holds its own copies of all it takes from the login and the code, so it refers
// to neither once this returns.
qg::call_plan login_finish(qg_login* login, const char* callback_url) {
    qg::secret_text code;
    // This comes before the plan is built: a refused callback raises here and nothing is sent.
    // After a match the login stays finished even if the exchange then fails.
    code.value = qg::accept_callback(login, callback_url);
    qg::call_plan plan = qg::token_plan(login->base_url + "/connect/token", qg::repeat_class::code_exchange);
    qg::form_body(plan.form, {
        {"grant_type", "authorization_code"},
        {"client_id", login->client_id},
        {"redirect_uri", login->redirect_uri},
        {"code", code.value},
        {"code_verifier", login->code_verifier},  // base64url: unchanged by the encoding
    });
    return plan;
}

}  // namespace

extern "C" {

QG_API qg_result* QG_CALL qg_login_finish(qg_login* login, const char* callback_url, const qg_call_options* options) {
    return qg::run_blocking(options, [&](qg_result&) { return login_finish(login, callback_url); });
}
QG_API qg_call_id QG_CALL qg_login_finish_start(qg_queue* queue, qg_login* login, const char* callback_url,
                                                const qg_call_options* options) {
    // The lambda borrows its captures by reference, so it has to run before this function returns;
    // the plan it gives back does not depend on them.
    return qg::start_call(queue, options, [&](qg_result&) { return login_finish(login, callback_url); });
}

}  // extern "C"
