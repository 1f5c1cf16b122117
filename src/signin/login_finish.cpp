// Finishing a sign-in: the callback check, then the code redeemed with the
// login's PKCE verifier.
#include "core/call_frame.h"
#include "core/wipe.h"
#include "signin/callback_query.h"
#include "signin/login.h"
#include "signin/token_endpoint.h"

extern "C" QG_API qg_result* QG_CALL qg_login_finish(qg_login* login, const char* callback_url,
                                                     const qg_call_options* options) {
    return qg::run_service_call([&](qg_result& r) {
        qg::secret_text code;
        code.value = qg::accept_callback(login, callback_url);
        qg::secret_text form;
        qg::form_body(form, {
            {"grant_type", "authorization_code"},
            {"client_id", login->client_id},
            {"redirect_uri", login->redirect_uri},
            {"code", code.value},
            {"code_verifier", login->code_verifier},  // base64url: unchanged by the encoding
        });
        qg::request_tokens(r, login->base_url + "/connect/token", form.value, options);
    });
}
