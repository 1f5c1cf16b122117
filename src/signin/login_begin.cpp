// Starting a sign-in: the checked arguments, fresh PKCE values and state, and
// the authorization URL the game opens in the player's browser.
#include <string>

#include "core/call_frame.h"
#include "transport/checks.h"
#include "transport/url.h"
#include "signin/login.h"
#include "signin/pkce.h"
#include "signin/redirect_uri.h"

namespace {

constexpr size_t kVerifierBytes = 48;  // 64 characters
constexpr size_t kStateBytes = 32;     // 43 characters

std::string authorization_url(const qg_login& login, const std::string& challenge, bool offline_access) {
    const char* scope = offline_access ? "openid game.player offline_access" : "openid game.player";
    std::string url = login.base_url;
    url += "/connect/authorize?response_type=code&client_id=";
    qg::append_percent_encoded(url, login.client_id);
    url += "&redirect_uri=";
    qg::append_percent_encoded(url, login.redirect_uri);
    url += "&scope=";
    qg::append_percent_encoded(url, scope);
    // State and challenge are base64url: unreserved characters only.
    url += "&state=";
    url += login.state;
    url += "&code_challenge_method=S256&code_challenge=";
    url += challenge;
    return url;
}

void build_login(qg_login& login, const char* base_url, const char* client_id, const char* redirect_uri,
                 bool offline_access) {
    login.base_url = qg::normalise_base_url(base_url);
    login.client_id = qg::check_present(client_id, "client_id");
    qg::check_redirect_uri(redirect_uri);
    login.redirect_uri = redirect_uri;
    login.code_verifier = qg::random_base64url(kVerifierBytes);
    login.state = qg::random_base64url(kStateBytes);
    login.authorization_url = authorization_url(login, qg::code_challenge(login.code_verifier), offline_access);
}

}  // namespace

extern "C" {

QG_API int QG_CALL qg_login_begin(const char* base_url, const char* client_id, const char* redirect_uri,
                                  int offline_access, qg_login** out_login) {
    // Unlike the handle opens, an internal fault of a sign-in is protocol.
    return qg::run_open_call(out_login, QG_PROTOCOL, [&](qg_login& login) {
        build_login(login, base_url, client_id, redirect_uri, offline_access != 0);
    });
}

QG_API const char* QG_CALL qg_login_url(const qg_login* login) {
    return login != nullptr ? login->authorization_url.c_str() : nullptr;
}

QG_API void QG_CALL qg_login_close(qg_login* login) { delete login; }

}  // extern "C"
