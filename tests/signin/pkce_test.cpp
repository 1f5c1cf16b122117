/*
 * Follows the PKCE values through a complete sign-in against a local test server. sign_in() reads
 * state and challenge from the authorization URL, finishes the login with a made-up callback and
 * picks the verifier out of the recorded token request. The tests then hash the verifier
 * themselves and compare it with the challenge. A token reply must be set on the server before
 * sign_in() runs.
 */
#include <gtest/gtest.h>

#include <string>

#include "signin_support.h"
#include "test_server.h"

namespace {

using namespace signin_test;

constexpr const char* kRedirect = "http://127.0.0.1/callback";

struct drawn_values {
    std::string state;
    std::string challenge;
    std::string verifier;  // as the token endpoint received it
};

// Begins a sign-in, finishes it against the server and collects the PKCE
// values from both ends of the flow.
drawn_values sign_in(qg_test::test_server& server) {
    begun_login begun = begin_login(server.base_url(), "client", kRedirect, 1);
    const login_ptr login = std::move(begun.login);
    drawn_values values{begun.state, begun.challenge, {}};

    // Lets the count below cover this sign-in alone; a second sign_in() on the same server would
    // otherwise find two requests.
    server.clear_requests();
    const std::string callback = std::string(kRedirect) + "?code=c&state=" + values.state;
    result_ptr result(qg_login_finish(login.get(), callback.c_str(), nullptr));
    EXPECT_EQ(qg_result_error(result.get()), QG_OK);
    EXPECT_EQ(server.request_count(), 1u);
    const std::string body = server.last_request().body;
    const std::string key = "&code_verifier=";
    const size_t at = body.find(key);
    EXPECT_NE(at, std::string::npos) << body;
    // Takes the rest of the body, which relies on the verifier being the last field. Were one
    // added after it, the length check of 64 would fail.
    if (at != std::string::npos) values.verifier = body.substr(at + key.size());
    return values;
}

TEST(Pkce, ChallengeIsTheDigestOfTheVerifierSentToTheTokenEndpoint) {
    qg_test::test_server server;
    server.set_reply(200, kTokenReply);
    const drawn_values values = sign_in(server);
    EXPECT_EQ(values.verifier.size(), 64u);
    EXPECT_TRUE(is_base64url(values.verifier)) << values.verifier;
    EXPECT_EQ(values.challenge, sha256_base64url(values.verifier));
}

TEST(Pkce, EveryLoginDrawsItsOwnVerifierAndState) {
    qg_test::test_server server;
    server.set_reply(200, kTokenReply);
    const drawn_values first = sign_in(server);
    const drawn_values second = sign_in(server);
    // Both sign-ins use the same client, redirect URI and server, so a difference can come only
    // from fresh random values.
    EXPECT_NE(first.verifier, second.verifier);
    EXPECT_NE(first.state, second.state);
    EXPECT_EQ(second.challenge, sha256_base64url(second.verifier));
}

}  // namespace
