// The callback check: the URL the browser was sent back to, held against the
// login it belongs to.
#pragma once

#include <string>
#include <string_view>

#include "signin/login.h"

namespace qg {

// Returns the callback's authorization code or raises failure. A refusal
// before the state matched leaves the login as it was; once it matched the
// login is finished, whatever follows ("error" in the query: unauthenticated;
// no code: invalid_request).
std::string accept_callback(qg_login* login, const char* callback_url);

// True when `query` (after the "?", as the browser sent it) decodes to names
// given once each and its "state" is the login's, compared in constant time.
// Changes nothing: the redirect receiver sorts callbacks with it before any is
// handed to accept_callback.
bool has_login_state(const qg_login& login, std::string_view query) noexcept;

}  // namespace qg
