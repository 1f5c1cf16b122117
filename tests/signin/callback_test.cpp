/*
 * Drives qg_login_finish with callback URLs, well-formed and malformed, against a local test
 * server, and checks both what it returns and what reaches the token endpoint. For the
 * table-driven cases a fixture begins a new login, a template is filled in with that login's
 * state, and the outcome is compared with the table row. A second, correct callback on the same
 * login then shows whether the first one used it up. Two further tests cover missing arguments and
 * a redirect URI that ends at its colon. The server needs its reply set before a callback that is
 * expected to be accepted.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "signin_support.h"
#include "test_server.h"

namespace {

using namespace signin_test;

constexpr const char* kRedirect = "http://127.0.0.1/callback";
// The space has to arrive at the server as %20, which expected_body spells out.
constexpr const char* kClient = "game client";

// Callback templates: {r} the redirect URI, {s} the login's state, {x} the
// state with its last character changed, {t} the state without it.
std::string expand(std::string text, const std::string& state) {
    // The state must not be empty, since back() has no character to change then. A state "xyzA"
    // gives "xyzB" for {x} and "xyz" for {t}; one ending in any other character gets 'A' as its
    // last, so {x} always differs from the real state at equal length.
    std::string altered = state;
    altered.back() = altered.back() == 'A' ? 'B' : 'A';
    const std::pair<std::string, std::string> fields[] = {
        {"{r}", kRedirect}, {"{s}", state}, {"{x}", altered}, {"{t}", state.substr(0, state.size() - 1)}};
    for (const auto& [key, value] : fields) {
        // The search resumes after the inserted value, so text just put in is not searched again
        // for the same key and the loop ends even if a value contained its own key.
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

struct callback_case {
    const char* callback;
    qg_error expected;
    const char* sent_code;  // the code as it reached the server; NULL: nothing sent
    bool finished;          // whether the login is used up afterwards
    // Passed on as the limit in the call options. The last row sets -1 with an otherwise good
    // callback: the call is refused and nothing is sent, yet the login is used up.
    int timeout_ms = 0;
};

// Shows the template rather than the raw bytes of the struct when a case is printed. PrintToString
// quotes and escapes it, so the rows holding a real line feed or carriage return stay on one line.
void PrintTo(const callback_case& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.callback)); }

// Accepted codes are decoded and then encoded afresh: "a+b" becomes "a b" and is sent as a%20b,
// while "a=b%3d" splits at its first '=', decodes to "a=b=" and is sent as a%3Db%3D. The redirect
// is compared as text, so even an explicit port 80 is refused. A repeated name is refused whether
// or not it is a known one. The state is judged before an error parameter, and an error parameter,
// even an empty one, wins over a code.
const callback_case kCases[] = {
    // Accepted: one POST to the token endpoint.
    {"{r}?state={s}&code=abc", QG_OK, "abc", true},
    {"{r}?code=abc&state={s}&", QG_OK, "abc", true},  // one trailing '&'
    {"{r}?state={s}&code=a+b", QG_OK, "a%20b", true},
    {"{r}?state={s}&code=a%2Bb", QG_OK, "a%2Bb", true},
    {"{r}?st%61te={s}&code=abc", QG_OK, "abc", true},  // names compared decoded
    {"{r}?state={s}&code=a=b%3d&scope=openid+game.player&session_state=", QG_OK, "a%3Db%3D", true},
    {"{r}?state={s}&code=%e2%82%ac%C3%BC", QG_OK, "%E2%82%AC%C3%BC", true},
    // Refused before the state is looked at: nothing sent, login still usable.
    {"HTTP://127.0.0.1/callback?state={s}&code=abc", QG_INVALID_REQUEST, nullptr, false},
    {"http://127.0.0.1/Callback?state={s}&code=abc", QG_INVALID_REQUEST, nullptr, false},
    {"{r}/?state={s}&code=abc", QG_INVALID_REQUEST, nullptr, false},
    {"http://127.0.0.1:80/callback?state={s}&code=abc", QG_INVALID_REQUEST, nullptr, false},
    {"{r}", QG_INVALID_REQUEST, nullptr, false},
    {"{r}?state={s}&code=abc#", QG_INVALID_REQUEST, nullptr, false},
    {"{r}#x?state={s}&code=abc", QG_INVALID_REQUEST, nullptr, false},
    {"{r}?", QG_INVALID_REQUEST, nullptr, false},
    {"{r}?&state={s}&code=abc", QG_INVALID_REQUEST, nullptr, false},
    {"{r}?state={s}&&code=abc", QG_INVALID_REQUEST, nullptr, false},
    {"{r}?state={s}&code=abc&&", QG_INVALID_REQUEST, nullptr, false},
    {"{r}?state={s}&code", QG_INVALID_REQUEST, nullptr, false},
    {"{r}?state={s}&=abc", QG_INVALID_REQUEST, nullptr, false},
    {"{r}?state={s}&code=a&code=b", QG_INVALID_REQUEST, nullptr, false},
    {"{r}?state={s}&st%61te={s}&code=abc", QG_INVALID_REQUEST, nullptr, false},
    {"{r}?state={s}&x=1&x=1&code=abc", QG_INVALID_REQUEST, nullptr, false},
    {"{r}?state={s}&code=a%0Ab", QG_INVALID_REQUEST, nullptr, false},
    {"{r}?state={s}&code=a%0db", QG_INVALID_REQUEST, nullptr, false},
    {"{r}?state={s}&code=a%00b", QG_INVALID_REQUEST, nullptr, false},
    {"{r}?state={s}&code=a\nb", QG_INVALID_REQUEST, nullptr, false},
    {"{r}?state={s}&code=a\rb", QG_INVALID_REQUEST, nullptr, false},
    {"{r}?state={s}&co%0Ade=abc", QG_INVALID_REQUEST, nullptr, false},
    {"{r}?code=ab%4&state={s}", QG_INVALID_REQUEST, nullptr, false},
    {"{r}?state={s}&code=ab%", QG_INVALID_REQUEST, nullptr, false},
    {"{r}?state={s}&code=a%g1", QG_INVALID_REQUEST, nullptr, false},
    {"{r}?state={s}&code=a%1g", QG_INVALID_REQUEST, nullptr, false},
    // Wrong or missing state: refused, login still usable.
    {"{r}?code=abc", QG_INVALID_REQUEST, nullptr, false},
    {"{r}?STATE={s}&code=abc", QG_INVALID_REQUEST, nullptr, false},
    {"{r}?state=&code=abc", QG_INVALID_REQUEST, nullptr, false},
    {"{r}?state={x}&code=abc", QG_INVALID_REQUEST, nullptr, false},
    {"{r}?state={t}&code=abc", QG_INVALID_REQUEST, nullptr, false},
    {"{r}?state={s}A&code=abc", QG_INVALID_REQUEST, nullptr, false},
    {"{r}?state={x}&error=access_denied", QG_INVALID_REQUEST, nullptr, false},
    // State matched: the login is used up, even when nothing is sent.
    {"{r}?state={s}&error=access_denied", QG_UNAUTHENTICATED, nullptr, true},
    {"{r}?error=&state={s}&code=abc", QG_UNAUTHENTICATED, nullptr, true},
    {"{r}?state={s}", QG_INVALID_REQUEST, nullptr, true},
    {"{r}?state={s}&code=", QG_INVALID_REQUEST, nullptr, true},
    {"{r}?state={s}&code=abc", QG_INVALID_REQUEST, nullptr, true, -1},
};

class CallbackCheck : public ::testing::TestWithParam<callback_case> {
protected:
    // A failed assertion here keeps the test body from running, so the body can rely on a login
    // being present.
    void SetUp() override {
        server_.set_reply(200, kTokenReply);
        begun_login begun = begin_login(server_.base_url(), kClient, kRedirect, 1);
        ASSERT_NE(begun.login, nullptr);
        login_ = std::move(begun.login);
        state_ = begun.state;
        challenge_ = begun.challenge;
    }

    // The form body the token endpoint must receive for `code` (as encoded).
    std::string expected_body(const std::string& code) const {
        // The code is inserted as given, so it must already be percent-encoded. The text stops
        // right after "code_verifier=" because the verifier differs per login; the test takes what
        // follows as the verifier.
        return "grant_type=authorization_code&client_id=game%20client"
               "&redirect_uri=http%3A%2F%2F127.0.0.1%2Fcallback&code=" +
               code + "&code_verifier=";
    }

    // Declared before the login so that it is destroyed after it.
    qg_test::test_server server_;
    login_ptr login_;
    std::string state_;
    std::string challenge_;
};

TEST_P(CallbackCheck, SendsOnlyAcceptedCodesAndFinishesOnlyOnAMatchingState) {
    const callback_case& c = GetParam();
    const std::string callback = expand(c.callback, state_);
    SCOPED_TRACE(callback);
    qg_call_options options{c.timeout_ms, nullptr, nullptr};

    result_ptr result(qg_login_finish(login_.get(), callback.c_str(), &options));
    EXPECT_EQ(qg_result_error(result.get()), c.expected);
    if (c.sent_code == nullptr) {
        // A refusal must happen before any network traffic, so the request count is checked as
        // well as the error.
        EXPECT_EQ(server_.request_count(), 0u);
        EXPECT_EQ(qg_result_tokens(result.get()), nullptr);
    } else {
        // Fatal on failure, because the lines below read the last request.
        ASSERT_EQ(server_.request_count(), 1u);
        const auto request = server_.last_request();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/connect/token");
        const std::string prefix = expected_body(c.sent_code);
        EXPECT_EQ(request.body.substr(0, prefix.size()), prefix);
        // substr throws when its start lies past the end. Capping the start turns a body that is
        // too short into an empty verifier, which then fails the comparison below instead of
        // raising an exception.
        const std::string verifier = request.body.substr(std::min(prefix.size(), request.body.size()));
        // The verifier cannot be known in advance, but its SHA-256 in base64url must equal the
        // challenge from the start of the login. Since the rest of the body is hashed, this also
        // fails if another field follows the verifier.
        EXPECT_EQ(sha256_base64url(verifier), challenge_);
        const qg_tokens* tokens = qg_result_tokens(result.get());
        ASSERT_NE(tokens, nullptr);
        EXPECT_STREQ(tokens->access_token, "at-1");
    }

    // Then the correct callback: a used-up login refuses it without sending anything.
    server_.clear_requests();
    // Uses the unaltered state and a code of its own, so a request made now can be told from one
    // made by the first callback.
    const std::string good = std::string(kRedirect) + "?state=" + state_ + "&code=again";
    result_ptr again(qg_login_finish(login_.get(), good.c_str(), nullptr));
    if (c.finished) {
        EXPECT_EQ(qg_result_error(again.get()), QG_INVALID_REQUEST);
        EXPECT_EQ(server_.request_count(), 0u);
    } else {
        EXPECT_EQ(qg_result_error(again.get()), QG_OK);
        ASSERT_EQ(server_.request_count(), 1u);
        // The '&' on both sides makes this match the whole field, not a longer code that merely
        // begins with "again".
        EXPECT_NE(server_.last_request().body.find("&code=again&"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, CallbackCheck, ::testing::ValuesIn(kCases));

TEST(CallbackCheckArguments, NullLoginAndMissingCallbackAreRefused) {
    qg_test::test_server server;
    begun_login begun = begin_login(server.base_url(), kClient, kRedirect, 1);
    ASSERT_NE(begun.login, nullptr);
    const login_ptr login = std::move(begun.login);
    const std::string good = std::string(kRedirect) + "?state=" + begun.state + "&code=c";

    result_ptr no_login(qg_login_finish(nullptr, good.c_str(), nullptr));
    EXPECT_EQ(qg_result_error(no_login.get()), QG_INVALID_REQUEST);
    result_ptr no_callback(qg_login_finish(login.get(), nullptr, nullptr));
    EXPECT_EQ(qg_result_error(no_callback.get()), QG_INVALID_REQUEST);
    result_ptr empty_callback(qg_login_finish(login.get(), "", nullptr));
    EXPECT_EQ(qg_result_error(empty_callback.get()), QG_INVALID_REQUEST);
    // Covers all three refused calls above; the server is given its token reply only afterwards.
    EXPECT_EQ(server.request_count(), 0u);

    server.set_reply(200, kTokenReply);
    // The same login still succeeds, so neither the missing nor the empty callback used it up.
    result_ptr accepted(qg_login_finish(login.get(), good.c_str(), nullptr));
    EXPECT_EQ(qg_result_error(accepted.get()), QG_OK);
}

TEST(CallbackCheckArguments, PrivateUseRedirectEndingAtItsColon) {
    qg_test::test_server server;
    server.set_reply(200, kTokenReply);
    begun_login begun = begin_login(server.base_url(), kClient, "com.example.game:", 1);
    ASSERT_NE(begun.login, nullptr);
    const login_ptr login = std::move(begun.login);
    const std::string state = begun.state;

    // Begins with the registered redirect but continues with a path before the query, so a mere
    // prefix match would wrongly accept it. It carries the right state, which leaves the redirect
    // as the reason for the refusal.
    const std::string other = "com.example.game:/x?state=" + state + "&code=c";
    result_ptr refused(qg_login_finish(login.get(), other.c_str(), nullptr));
    EXPECT_EQ(qg_result_error(refused.get()), QG_INVALID_REQUEST);
    EXPECT_EQ(server.request_count(), 0u);

    // Here the query follows the colon directly. Success also shows that the refusal above left
    // the login usable.
    const std::string callback = "com.example.game:?state=" + state + "&code=c";
    result_ptr accepted(qg_login_finish(login.get(), callback.c_str(), nullptr));
    EXPECT_EQ(qg_result_error(accepted.get()), QG_OK);
    ASSERT_EQ(server.request_count(), 1u);
    // The redirect goes to the token endpoint exactly as registered, with its final colon encoded
    // as %3A and no slash added.
    EXPECT_NE(server.last_request().body.find("&redirect_uri=com.example.game%3A&code=c&"), std::string::npos);
}

}  // namespace
