// Random tokens and ids, the PKCE digest, and the digest under which the
// store files every secret (tokens, codes, keys, tickets) so that the
// secrets themselves are never kept in its tables.
#pragma once

#include <string>

namespace sim {

// `bytes` random bytes as base64url without padding.
std::string random_token(size_t bytes);
// prefix + 32 random lower-case hexadecimal digits ("gb_...", "rp_...").
std::string random_prefixed_id(const char* prefix);
// base64url(SHA-256(text)) without padding: the S256 code challenge.
std::string sha256_base64url(const std::string& text);
// The key under which a secret is filed.
std::string secret_key(const std::string& secret);
// Equal texts, compared without an early exit.
bool same_secret(const std::string& a, const std::string& b);

}  // namespace sim
