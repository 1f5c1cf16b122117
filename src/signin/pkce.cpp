/*
 * Makes the random and hashed text values of a sign-in. Random bytes and SHA-256 digests both pass
 * through one base64url encoder, and an OpenSSL failure raises protocol instead of giving back
 * partial text.
 */
#include "signin/pkce.h"

#include <vector>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "core/failure.h"

namespace qg {

std::string base64url(const unsigned char* bytes, size_t size) {
    // EVP_EncodeBlock writes 4 characters per started group of 3, then a NUL.
    std::vector<unsigned char> encoded(4 * ((size + 2) / 3) + 1);
    // The returned length leaves out the NUL. For 32 bytes the buffer is 45, the length 44, and
    // dropping one '=' leaves 43.
    const int length = EVP_EncodeBlock(encoded.data(), bytes, static_cast<int>(size));
    if (length < 0) fail(QG_PROTOCOL, "base64 encoding failed");
    std::string text(reinterpret_cast<const char*>(encoded.data()), static_cast<size_t>(length));
    while (!text.empty() && text.back() == '=') text.pop_back();
    for (char& c : text) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    return text;
}

std::string random_base64url(size_t byte_count) {
    std::vector<unsigned char> bytes(byte_count);
    if (RAND_bytes(bytes.data(), static_cast<int>(byte_count)) != 1) fail(QG_PROTOCOL, "the random generator failed");
    return base64url(bytes.data(), bytes.size());
}

// Hashes the verifier's characters as sent, not the bytes they encode, because the server hashes
// the same text to compare.
std::string code_challenge(std::string_view verifier) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_size = 0;
    if (EVP_Digest(verifier.data(), verifier.size(), digest, &digest_size, EVP_sha256(), nullptr) != 1 ||
        digest_size != 32) {
        fail(QG_PROTOCOL, "the SHA-256 digest failed");
    }
    return base64url(digest, digest_size);
}

}  // namespace qg
