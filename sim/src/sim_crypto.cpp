/*
 * Turns random bytes and SHA-256 digests into text that fits into URLs and headers. Tokens and
 * digests go through base64url(), prefixed ids are written in hexadecimal. A failure in OpenSSL
 * leaves as std::runtime_error, so no caller goes on with unfilled bytes or a partial digest.
 */
#include "sim_crypto.h"

#include <stdexcept>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace sim {
namespace {

std::string base64url(const unsigned char* data, size_t size) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // One byte left over gives two characters and two bytes give three, without padding: 0xFF
    // becomes "_w", and a 32-byte digest is ten full groups plus two bytes, 43 characters.
    if (size - i == 1) {
        const unsigned v = data[i] << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
    } else if (size - i == 2) {
        const unsigned v = (data[i] << 16) | (data[i + 1] << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
    }
    return out;
}

std::vector<unsigned char> random_bytes(size_t count) {
    std::vector<unsigned char> bytes(count);
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw std::runtime_error("random generator failed");
    }
    return bytes;
}

std::vector<unsigned char> sha256(const std::string& text) {
    std::vector<unsigned char> digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 || length != 32) {
        throw std::runtime_error("digest failed");
    }
    digest.resize(length);
    return digest;
}

}  // namespace

std::string random_token(size_t bytes) {
    const auto data = random_bytes(bytes);
    return base64url(data.data(), data.size());
}

std::string random_prefixed_id(const char* prefix) {
    static const char digits[] = "0123456789abcdef";
    std::string id = prefix;
    for (unsigned char byte : random_bytes(16)) {
        id += digits[byte >> 4];
        id += digits[byte & 15];
    }
    return id;
}

std::string sha256_base64url(const std::string& text) {
    const auto digest = sha256(text);
    return base64url(digest.data(), digest.size());
}

// Filing and looking up must both go through here, or the keys do not match.
std::string secret_key(const std::string& secret) { return sha256_base64url(secret); }

bool same_secret(const std::string& a, const std::string& b) {
    // CRYPTO_memcmp reads a.size() bytes from both texts, so the lengths must agree first; its
    // time does not depend on where the bytes differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace sim
