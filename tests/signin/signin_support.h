// Helpers shared by the sign-in tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <openssl/sha.h>

#include "quorvel_game.h"

namespace signin_test {

struct result_deleter {
    void operator()(qg_result* r) const { qg_result_free(r); }
};
using result_ptr = std::unique_ptr<qg_result, result_deleter>;

struct login_deleter {
    void operator()(qg_login* login) const { qg_login_close(login); }
};
using login_ptr = std::unique_ptr<qg_login, login_deleter>;

inline constexpr const char* kTokenReply =
    R"({"token_type":"Bearer","access_token":"at-1","expires_in":3600,"refresh_token":"rt-1"})";

// The value of one query parameter of a URL, as written; empty when absent.
inline std::string query_value(const std::string& url, const std::string& name) {
    for (const char* lead : {"?", "&"}) {
        const size_t at = url.find(lead + name + "=");
        if (at == std::string::npos) continue;
        const size_t start = at + name.size() + 2;
        return url.substr(start, url.find('&', start) - start);
    }
    return {};
}

// "a=1&b=2" as {"a=1", "b=2"}.
inline std::vector<std::string> form_fields(const std::string& body) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (start <= body.size()) {
        const size_t end = std::min(body.find('&', start), body.size());
        fields.push_back(body.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

inline bool is_base64url(const std::string& text) {
    return text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
           std::string::npos;
}

// base64url(SHA-256(text)) without padding, written out independently of the library.
inline std::string sha256_base64url(const std::string& text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (unsigned char byte : digest) {
        bits = (bits << 8) | byte;
        count += 8;
        while (count >= 6) {
            count -= 6;
            out += kAlphabet[(bits >> count) & 0x3F];
        }
    }
    if (count > 0) out += kAlphabet[(bits << (6 - count)) & 0x3F];
    return out;
}

}  // namespace signin_test
