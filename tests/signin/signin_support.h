// Helpers shared by the sign-in tests.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include "owners.h"
#include "query_value.h"
#include "quorvel_game.h"

namespace signin_test {

using qg_test::login_ptr;
using qg_test::query_value;
using qg_test::result_ptr;

// The smallest useful success reply: the three required members plus a refresh token, which a
// reply may leave out.
inline constexpr const char* kTokenReply =
    R"({"token_type":"Bearer","access_token":"at-1","expires_in":3600,"refresh_token":"rt-1"})";

// A sign-in begun with qg_login_begin, and what its authorization URL carries.
struct begun_login {
    login_ptr login;  // NULL when the begin was refused (the failure is reported)
    std::string url;
    std::string state;
    std::string challenge;
};

// Reports a refusal as a non-fatal failure and returns a null login with empty strings, so callers
// that go on to use the login should assert on it first.
inline begun_login begin_login(const std::string& base_url, const char* client_id, const char* redirect_uri,
                               int offline_access) {
    qg_login* raw = nullptr;
    EXPECT_EQ(qg_login_begin(base_url.c_str(), client_id, redirect_uri, offline_access, &raw), QG_OK);
    begun_login begun{login_ptr(raw), {}, {}, {}};
    if (raw != nullptr) {
        begun.url = qg_login_url(raw);
        begun.state = query_value(begun.url, "state");
        begun.challenge = query_value(begun.url, "code_challenge");
    }
    return begun;
}

// "a=1&b=2" as {"a=1", "b=2"}.
inline std::vector<std::string> form_fields(const std::string& body) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (start <= body.size()) {
        // Without a further "&", find returns npos and the size of the body ends the field. For
        // "a=1&b=2" the first pass takes 0 to 3, the second 4 to 7, and start becomes 8, past the
        // size of 7. An empty body gives one empty field.
        const size_t end = std::min(body.find('&', start), body.size());
        fields.push_back(body.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

// True for an empty string as well, so callers check the length separately.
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
        // Old bits run off the top of the unsigned value harmlessly, since at most 12 are pending
        // at once: up to 4 left over plus 8 new.
        bits = (bits << 8) | byte;
        count += 8;
        while (count >= 6) {
            count -= 6;
            out += kAlphabet[(bits >> count) & 0x3F];
        }
    }
    // The 32 bytes give 42 full characters and leave 4 bits, which are shifted left by 2 to fill
    // the 43rd.
    if (count > 0) out += kAlphabet[(bits << (6 - count)) & 0x3F];
    return out;
}

}  // namespace signin_test
