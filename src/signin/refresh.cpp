// New tokens for a refresh token.
#include "core/call_frame.h"
#include "transport/checks.h"
#include "transport/url.h"
#include "signin/token_endpoint.h"

extern "C" QG_API qg_result* QG_CALL qg_refresh(const char* base_url, const char* client_id,
                                                const char* refresh_token, const qg_call_options* options) {
    return qg::run_service_call([&](qg_result& r) {
        // Both checks come before the form is built, since making a field's text from a null
        // pointer would be undefined. A failure raised here ends the call before any request is
        // sent.
        qg::check_present(refresh_token, "refresh_token");
        qg::check_present(client_id, "client_id");
        qg::secret_text form;
        qg::form_body(form, {
            {"grant_type", "refresh_token"},
            {"client_id", client_id},
            {"refresh_token", refresh_token},
        });
        // On success the result carries the new tokens, read the same way as those of
        // qg_login_finish.
        qg::request_tokens(r, qg::normalise_base_url(base_url) + "/connect/token", form.value, options);
    });
}
