// Token revocation: any 2xx reply, empty or JSON, is a success; its content
// is not used.
#include "../core/call_frame.h"
#include "../core/failure.h"
#include "../transport/url.h"
#include "token_endpoint.h"

extern "C" QG_API qg_result* QG_CALL qg_revoke(const char* base_url, const char* client_id, const char* token,
                                               int token_is_refresh, const qg_call_options* options) {
    return qg::run_service_call([&](qg_result& r) {
        if (token == nullptr) qg::refuse("token", "is NULL");
        if (*token == '\0') qg::refuse("token", "is empty");
        if (client_id == nullptr) qg::refuse("client_id", "is NULL");
        if (*client_id == '\0') qg::refuse("client_id", "is empty");
        const std::string form = qg::form_body({
            {"client_id", client_id},
            {"token", token},
            {"token_type_hint", token_is_refresh != 0 ? "refresh_token" : "access_token"},
        });
        const qg::call_limits limits = qg::make_call_limits(options);
        const std::string url = qg::normalise_base_url(base_url) + "/connect/revoke";
        qg::post_form(r, url, form, limits, /*allow_empty=*/true);
    });
}
