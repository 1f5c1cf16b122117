// PKCE values (S256) and the sign-in state, drawn from OpenSSL's generator.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qg {

// Base64url (RFC 4648 section 5) without '=' padding.
std::string base64url(const unsigned char* bytes, size_t size);

// `byte_count` random bytes as base64url; raises failure {protocol} when the
// generator does not report success.
std::string random_base64url(size_t byte_count);

// base64url(SHA-256(verifier)); raises failure {protocol} when the digest fails.
std::string code_challenge(std::string_view verifier);

}  // namespace qg
