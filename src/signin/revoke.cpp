// Token revocation: any 2xx reply, empty or JSON, is a success; its content
// is not used.
#include "queue/start.h"
#include "transport/checks.h"
#include "transport/url.h"
#include "signin/token_endpoint.h"

namespace {

// Both texts are checked before revoke_plan turns them into string views, which a NULL pointer
// must never reach. The token is judged first, then the client id, then the base URL.
qg::call_plan revoke(const char* base_url, const char* client_id, const char* token, int token_is_refresh) {
    qg::check_present(token, "token");
    qg::check_present(client_id, "client_id");
    // The flag only picks the token_type_hint: 0 sends "access_token", any other value, such as 2,
    // sends "refresh_token". This plan has no read function, so read_reply_into leaves the result
    // alone.
    return qg::revoke_plan(qg::normalise_base_url(base_url), client_id, token, token_is_refresh != 0);
}

}  // namespace

extern "C" {

QG_API qg_result* QG_CALL qg_revoke(const char* base_url, const char* client_id, const char* token,
                                    int token_is_refresh, const qg_call_options* options) {
    return qg::run_blocking(options,
                            [&](qg_result&) { return revoke(base_url, client_id, token, token_is_refresh); });
}
QG_API qg_call_id QG_CALL qg_revoke_start(qg_queue* queue, const char* base_url, const char* client_id,
                                          const char* token, int token_is_refresh, const qg_call_options* options) {
    return qg::start_call(queue, options,
                          [&](qg_result&) { return revoke(base_url, client_id, token, token_is_refresh); });
}

}  // extern "C"
