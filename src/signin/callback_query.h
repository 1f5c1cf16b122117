// The callback check: the URL the browser was sent back to, held against the
// login it belongs to.
#pragma once

#include <string>

#include "signin/login.h"

namespace qg {

// Returns the callback's authorization code or raises failure. A refusal
// before the state matched leaves the login as it was; once it matched the
// login is finished, whatever follows ("error" in the query: unauthenticated;
// no code: invalid_request).
std::string accept_callback(qg_login* login, const char* callback_url);

}  // namespace qg
