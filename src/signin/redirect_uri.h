// Which redirect URIs a sign-in may use: loopback http with a path, https
// with a path, or a game's own private-use scheme; each already in the normal
// form an authorization server writes back, since the callback is compared
// with it byte for byte.
#pragma once

namespace qg {

// Raises failure {invalid_request} for a NULL, empty or refused redirect URI.
void check_redirect_uri(const char* uri);

}  // namespace qg
