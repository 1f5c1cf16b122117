// Token revocation: any 2xx reply, empty or JSON, is a success; its content
// is not used.
#include "core/call_frame.h"
#include "transport/checks.h"
#include "transport/url.h"
#include "signin/token_endpoint.h"

extern "C" QG_API qg_result* QG_CALL qg_revoke(const char* base_url, const char* client_id, const char* token,
                                               int token_is_refresh, const qg_call_options* options) {
    return qg::run_service_call([&](qg_result& r) {
        qg::check_present(token, "token");
        qg::check_present(client_id, "client_id");
        qg::secret_text form;
        // Any nonzero token_is_refresh selects the refresh hint. The client is named in the form
        // because the request carries no authorization prefix.
        qg::form_body(form, {
            {"client_id", client_id},
            {"token", token},
            {"token_type_hint", token_is_refresh != 0 ? "refresh_token" : "access_token"},
        });
        // Options and base URL are both worked out before post_form, so a failure over either one
        // leaves the token unsent.
        const qg::call_limits limits = qg::make_call_limits(options);
        const std::string url = qg::normalise_base_url(base_url) + "/connect/revoke";
        // The returned JSON is dropped, and no tokens are put into the result.
        qg::post_form(r, url, form.value, limits, /*allow_empty=*/true);
    });
}
