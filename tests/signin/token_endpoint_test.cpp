/*
 * Drives the refresh, revocation and code redemption calls of the C interface against a local
 * scripted server, and checks both what goes out and how the answer is read. A test sets the reply
 * first, makes the call, then inspects the recorded request or the result's error, status and
 * tokens. The form tests pin field order and percent-encoding exactly; the argument test expects a
 * refusal with no request recorded; the reply tests run tables of bodies through one server, whose
 * scripted reply stays in force until the next set_reply.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "signin_support.h"
#include "test_server.h"

namespace {

using namespace signin_test;
using fields = std::vector<std::string>;

// The space and the ampersand are deliberate: sent raw, the ampersand would end the client_id
// field early and turn "co" into a field of its own. Encoded, the value must read
// game%20client%26co, with %20 rather than a plus for the space.
constexpr const char* kClient = "game client&co";

// Every OAuth call is a bare form POST: no credential of any kind.
void expect_form_post(const qg_test::recorded_request& request, const char* target) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, target);
    // An exact match, so even an added charset parameter would fail here.
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_FALSE(request.has_header("Authorization"));
    EXPECT_FALSE(request.has_header("X-Api-Key"));
}

// Follows one code from the callback URL into the token request. The callback must carry the state
// that begin_login produced, so it is built from begun.state rather than written out.
TEST(TokenEndpointForms, CodeRedemption) {
    qg_test::test_server server;
    server.set_reply(200, kTokenReply);
    begun_login begun = begin_login(server.base_url(), kClient, "http://localhost:8080/cb", 0);
    ASSERT_NE(begun.login, nullptr);
    const login_ptr login = std::move(begun.login);
    const std::string state = begun.state;

    // The code is decoded from the query and encoded afresh for the form. Here a+b%2Bc%2F decodes
    // to "a b+c/", the bare plus being a space, and is sent as a%20b%2Bc%2F. Passing the raw text
    // through, or encoding it without decoding, would give a different field 3 below.
    const std::string callback = "http://localhost:8080/cb?code=a+b%2Bc%2F&state=" + state;
    result_ptr result(qg_login_finish(login.get(), callback.c_str(), nullptr));
    ASSERT_EQ(qg_result_error(result.get()), QG_OK);
    // One request in total: beginning the login sent nothing to the server, and finishing it sent
    // just the redemption.
    ASSERT_EQ(server.request_count(), 1u);
    const auto request = server.last_request();
    expect_form_post(request, "/connect/token");
    const fields sent = form_fields(request.body);
    // Has to stop the test on a mismatch, since the lines below index the fields up to sent[4].
    ASSERT_EQ(sent.size(), 5u) << request.body;
    EXPECT_EQ(sent[0], "grant_type=authorization_code");
    EXPECT_EQ(sent[1], "client_id=game%20client%26co");
    EXPECT_EQ(sent[2], "redirect_uri=http%3A%2F%2Flocalhost%3A8080%2Fcb");
    EXPECT_EQ(sent[3], "code=a%20b%2Bc%2F");
    EXPECT_EQ(sent[4].substr(0, 14), "code_verifier=");
    // 14 is the length of "code_verifier=", which leaves 64 characters for the verifier, within
    // the 43 to 128 that PKCE allows. Its value differs from login to login, so only length and
    // alphabet are checked.
    EXPECT_EQ(sent[4].size(), 14u + 64u);
    EXPECT_TRUE(is_base64url(sent[4].substr(14)));
}

TEST(TokenEndpointForms, Refresh) {
    qg_test::test_server server;
    server.set_reply(200, kTokenReply);
    // The base URL ends in a slash here, yet the target must still be /connect/token and not
    // //connect/token. The token mixes characters that a form would misread if left raw: the plus
    // would arrive as a space.
    result_ptr result(qg_refresh((server.base_url() + "/").c_str(), kClient, "r/t+1= x", nullptr));
    ASSERT_EQ(qg_result_error(result.get()), QG_OK);
    ASSERT_EQ(server.request_count(), 1u);
    const auto request = server.last_request();
    expect_form_post(request, "/connect/token");
    EXPECT_EQ(form_fields(request.body),
              (fields{"grant_type=refresh_token", "client_id=game%20client%26co", "refresh_token=r%2Ft%2B1%3D%20x"}));
}

// The flag is read as zero or nonzero, not compared with 1: the row with 7 must still give the
// refresh_token hint.
TEST(TokenEndpointForms, RevocationHint) {
    const struct {
        int token_is_refresh;
        const char* hint;
    } cases[] = {{0, "access_token"}, {1, "refresh_token"}, {7, "refresh_token"}};
    qg_test::test_server server;
    server.set_reply(200, "");
    for (const auto& c : cases) {
        // Starts the count again, so that the check for one request holds for this row alone.
        server.clear_requests();
        result_ptr result(qg_revoke(server.base_url().c_str(), kClient, "t&k", c.token_is_refresh, nullptr));
        EXPECT_EQ(qg_result_error(result.get()), QG_OK);
        ASSERT_EQ(server.request_count(), 1u);
        const auto request = server.last_request();
        expect_form_post(request, "/connect/revoke");
        EXPECT_EQ(form_fields(request.body),
                  (fields{"client_id=game%20client%26co", "token=t%26k", std::string("token_type_hint=") + c.hint}));
    }
}

// Each row spoils one argument and keeps the others valid, so a refusal can be put down to that
// argument. Refresh and revocation must apply the same rules. A base URL with a path is refused,
// although a lone trailing slash is accepted by the refresh form test.
TEST(TokenEndpointArguments, RefusedBeforeAnythingIsSent) {
    qg_test::test_server server;
    const std::string base = server.base_url();
    const std::string with_path = base + "/connect";
    const qg_call_options negative{-1, nullptr, nullptr};
    const struct {
        const char* base;
        const char* client;
        const char* token;
        const qg_call_options* options;
    } cases[] = {
        {base.c_str(), kClient, nullptr, nullptr},
        {base.c_str(), kClient, "", nullptr},
        {base.c_str(), nullptr, "tok", nullptr},
        {base.c_str(), "", "tok", nullptr},
        {nullptr, kClient, "tok", nullptr},
        {"http://store.example", kClient, "tok", nullptr},
        {with_path.c_str(), kClient, "tok", nullptr},
        {base.c_str(), kClient, "tok", &negative},
    };
    for (const auto& c : cases) {
        result_ptr refreshed(qg_refresh(c.base, c.client, c.token, c.options));
        EXPECT_EQ(qg_result_error(refreshed.get()), QG_INVALID_REQUEST);
        result_ptr revoked(qg_revoke(c.base, c.client, c.token, 1, c.options));
        EXPECT_EQ(qg_result_error(revoked.get()), QG_INVALID_REQUEST);
    }
    // Checked once after the loop, so a request leaked by any row that names this server fails the
    // test.
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(TokenReply, Rules) {
    const struct {
        const char* body;
        qg_error expected;
        const char* refresh_token = nullptr;  // when accepted
        int64_t expires_in = 0;
    } cases[] = {
        {R"({"token_type":"Bearer","access_token":"at","expires_in":3600,"refresh_token":"rt"})", QG_OK, "rt", 3600},
        {R"({"token_type":"bEARer","access_token":"at","expires_in":0})", QG_OK, nullptr, 0},
        {R"({"token_type":"bearer","access_token":"at","expires_in":9223372036854775807,"id_token":"x","scope":"openid"})",
         QG_OK, nullptr, INT64_MAX},
        {R"({"token_type":"Bearer","access_token":"at","expires_in":1,"refresh_token":null})", QG_PROTOCOL},
        {R"({"token_type":"Bearer","access_token":"at","expires_in":1,"refresh_token":""})", QG_PROTOCOL},
        {R"({"token_type":"Bearer","access_token":"at","expires_in":1,"refresh_token":5})", QG_PROTOCOL},
        {R"({"token_type":"mac","access_token":"at","expires_in":1})", QG_PROTOCOL},
        {R"({"token_type":"Bearer ","access_token":"at","expires_in":1})", QG_PROTOCOL},
        {R"({"access_token":"at","expires_in":1})", QG_PROTOCOL},
        {R"({"token_type":"Bearer","expires_in":1})", QG_PROTOCOL},
        {R"({"token_type":"Bearer","access_token":"","expires_in":1})", QG_PROTOCOL},
        {R"({"token_type":"Bearer","access_token":"at\r\nX-Injected: 1","expires_in":1})", QG_PROTOCOL},
        {R"({"token_type":"Bearer","access_token":"a\nt","expires_in":1})", QG_PROTOCOL},
        {R"({"token_type":"Bearer","access_token":"a\tt","expires_in":1})", QG_PROTOCOL},
        {R"({"token_type":"Bearer","access_token":"a\u007ft","expires_in":1})", QG_PROTOCOL},
        {R"({"token_type":"Bearer","access_token":"at"})", QG_PROTOCOL},
        {R"({"token_type":"Bearer","access_token":"at","expires_in":-1})", QG_PROTOCOL},
        {R"({"token_type":"Bearer","access_token":"at","expires_in":1.5})", QG_PROTOCOL},
        {R"({"token_type":"Bearer","access_token":"at","expires_in":3600.0})", QG_PROTOCOL},
        {R"({"token_type":"Bearer","access_token":"at","expires_in":"3600"})", QG_PROTOCOL},
        {R"({"token_type":"Bearer","access_token":"at","expires_in":9223372036854775808})", QG_PROTOCOL},
        {R"({"succeeded":true,"data":{"token_type":"Bearer","access_token":"at","expires_in":1}})", QG_PROTOCOL},
        {R"([])", QG_PROTOCOL},
        {"access_token=at", QG_PROTOCOL},
        {"", QG_PROTOCOL},
    };
    qg_test::test_server server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        server.set_reply(200, c.body);
        result_ptr result(qg_refresh(server.base_url().c_str(), "client", "rt-0", nullptr));
        EXPECT_EQ(qg_result_error(result.get()), c.expected);
        // The HTTP status is kept even when the body is rejected, so QG_PROTOCOL can appear
        // together with 200.
        EXPECT_EQ(qg_http_status(result.get()), 200);
        const qg_tokens* tokens = qg_result_tokens(result.get());
        if (c.expected != QG_OK) {
            EXPECT_EQ(tokens, nullptr);
            continue;
        }
        ASSERT_NE(tokens, nullptr);
        EXPECT_STREQ(tokens->access_token, "at");
        if (c.refresh_token == nullptr) {
            // An absent refresh token is reported as NULL, not as an empty string.
            EXPECT_EQ(tokens->refresh_token, nullptr);
        } else {
            EXPECT_STREQ(tokens->refresh_token, c.refresh_token);
        }
        EXPECT_EQ(tokens->expires_in, c.expires_in);
    }
}

// The error class comes from the status, whatever the shape of the body: neither the OAuth "error"
// field nor the "errors" list may surface through qg_error_code. Both calls are run against the
// same scripted reply, so they must map it alike.
TEST(TokenReply, ErrorStatusCarriesNoServerErrorCode) {
    const struct {
        int status;
        const char* body;
        qg_error expected;
    } cases[] = {
        {400, R"({"error":"invalid_grant","error_description":"code used"})", QG_INVALID_REQUEST},
        {400, R"({"succeeded":false,"errors":["invalid_grant"]})", QG_INVALID_REQUEST},
        {401, R"({"error":"invalid_client"})", QG_UNAUTHENTICATED},
    };
    qg_test::test_server server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        server.set_reply(c.status, c.body);
        result_ptr refreshed(qg_refresh(server.base_url().c_str(), "client", "rt-0", nullptr));
        EXPECT_EQ(qg_result_error(refreshed.get()), c.expected);
        EXPECT_EQ(qg_http_status(refreshed.get()), c.status);
        EXPECT_EQ(qg_error_code(refreshed.get()), nullptr);
        result_ptr revoked(qg_revoke(server.base_url().c_str(), "client", "rt-0", 1, nullptr));
        EXPECT_EQ(qg_result_error(revoked.get()), c.expected);
        EXPECT_EQ(qg_http_status(revoked.get()), c.status);
        EXPECT_EQ(qg_error_code(revoked.get()), nullptr);
    }

    qg_test::scripted_reply limited;
    limited.status = 429;
    limited.headers = {{"Retry-After", "9"}};
    server.set_reply(limited);
    result_ptr result(qg_refresh(server.base_url().c_str(), "client", "rt-0", nullptr));
    EXPECT_EQ(qg_result_error(result.get()), QG_RATE_LIMITED);
    EXPECT_EQ(qg_retry_after(result.get()), 9);
}

// Looser than the token reply: an empty body, null or an empty object all count as success. Only a
// body of zero length is taken as nothing, so a single space is parsed as JSON and fails, as do
// the bare word and the unclosed brace.
TEST(RevocationReply, AnyJsonOrNothingSucceeds) {
    const struct {
        const char* body;
        qg_error expected;
    } cases[] = {
        {"", QG_OK},
        {"{}", QG_OK},
        {"null", QG_OK},
        {R"({"revoked":true})", QG_OK},
        {"revoked", QG_PROTOCOL},
        {"{", QG_PROTOCOL},
        {" ", QG_PROTOCOL},
    };
    qg_test::test_server server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        server.set_reply(200, c.body);
        result_ptr result(qg_revoke(server.base_url().c_str(), "client", "at-0", 0, nullptr));
        EXPECT_EQ(qg_result_error(result.get()), c.expected);
        EXPECT_EQ(qg_http_status(result.get()), 200);
        // Holds for the successful rows too: a revocation never yields tokens, so callers must not
        // read through this pointer after QG_OK.
        EXPECT_EQ(qg_result_tokens(result.get()), nullptr);
    }
}

}  // namespace
