// The player session through the C interface against the simulator: start
// and resume, the token offered to the game once, the renewal after an
// unauthenticated answer, refreshing ahead of expiry (also for short-lived
// tokens), a refused refresh token, and sign-out.
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "session_fixture.h"

namespace session_test {
namespace {

using Strings = std::vector<std::string>;

TEST_F(PlayerSession, RefusesBadArgumentsBeforeAnyRequest) {
    const result_ptr signed_in = sign_in();
    const qg_tokens* tokens = qg_result_tokens(signed_in.get());
    const qg_tokens no_access{"", "rt", 60};
    const qg_tokens control_byte{"at\n", "rt", 60};
    const session_ptr session = started();
    clear_journal();
    const char* url = base_url.c_str();

    struct opening {
        const char* what;
        std::function<int(qg_session**)> open;
    };
    const opening openings[] = {
        {"no tokens", [&](qg_session** out) { return qg_session_start(url, kGame, kClient, nullptr, out); }},
        {"an empty access token", [&](qg_session** out) { return qg_session_start(url, kGame, kClient, &no_access, out); }},
        {"a control byte", [&](qg_session** out) { return qg_session_start(url, kGame, kClient, &control_byte, out); }},
        {"game 0", [&](qg_session** out) { return qg_session_start(url, 0, kClient, tokens, out); }},
        {"no client", [&](qg_session** out) { return qg_session_start(url, kGame, "", tokens, out); }},
        {"plain http elsewhere",
         [&](qg_session** out) { return qg_session_start("http://example.com", kGame, kClient, tokens, out); }},
        {"no refresh token", [&](qg_session** out) { return qg_session_resume(url, kGame, kClient, "", out); }},
        {"NULL refresh token", [&](qg_session** out) { return qg_session_resume(url, kGame, kClient, nullptr, out); }},
    };
    for (const opening& c : openings) {
        qg_session* out = session.get();  // not NULL: must be cleared
        EXPECT_EQ(c.open(&out), QG_INVALID_REQUEST) << c.what;
        EXPECT_EQ(out, nullptr) << c.what;
    }
    EXPECT_EQ(qg_session_start(url, kGame, kClient, tokens, nullptr), QG_INVALID_REQUEST);

    const qg_call_options negative{-1, nullptr, nullptr};
    size_t length = 9;
    struct call {
        const char* what;
        std::function<int()> make;
    };
    const call calls[] = {
        {"player: no session", [&] { return player(nullptr).error; }},
        {"player: no handle out", [&] { return qg_session_player(session.get(), nullptr, nullptr, nullptr); }},
        {"player: negative limit", [&] { return player(session.get(), &negative).error; }},
        {"renew: no rejected handle", [&] { return renew(session.get(), nullptr).error; }},
        {"take: no session", [&] { return qg_session_take_refresh_token(nullptr, nullptr, 0, &length); }},
        {"take: no length out", [&] { return qg_session_take_refresh_token(session.get(), nullptr, 0, nullptr); }},
        {"take: NULL buffer with a size", [&] { return qg_session_take_refresh_token(session.get(), nullptr, 8, &length); }},
        {"sign-out: no session",
         [&] { return static_cast<int>(qg_result_error(result_ptr(qg_session_sign_out(nullptr, nullptr)).get())); }},
    };
    for (const call& c : calls) EXPECT_EQ(c.make(), QG_INVALID_REQUEST) << c.what;
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(qg_session_status(nullptr), QG_SESSION_SIGNED_OUT);
    EXPECT_EQ(qg_session_status(session.get()), QG_SESSION_SIGNED_IN);
    EXPECT_TRUE(journal().empty());
}

TEST_F(PlayerSession, AStartedSessionServesItsTokenAndOffersTheRefreshTokenOnce) {
    const result_ptr tokens = sign_in();
    const std::string issued = qg_result_tokens(tokens.get())->refresh_token;
    qg_session* made = nullptr;
    ASSERT_EQ(qg_session_start(base_url.c_str(), kGame, kClient, qg_result_tokens(tokens.get()), &made), QG_OK);
    const session_ptr session(made);
    clear_journal();
    EXPECT_EQ(read_through(session.get()), QG_OK);
    EXPECT_EQ(wire(), Strings{std::string("GET ") + kMe + " 200"});  // no refresh: the token is fresh

    // Too small a buffer (or none) says the size needed and keeps the token.
    char small[8] = "x";
    size_t length = 0;
    EXPECT_EQ(qg_session_take_refresh_token(session.get(), small, sizeof small, &length), QG_INVALID_REQUEST);
    EXPECT_EQ(length, issued.size() + 1);
    EXPECT_EQ(qg_session_take_refresh_token(session.get(), nullptr, 0, &length), QG_INVALID_REQUEST);
    EXPECT_EQ(length, issued.size() + 1);
    std::vector<char> exact(issued.size() + 1, 'x');
    ASSERT_EQ(qg_session_take_refresh_token(session.get(), exact.data(), exact.size(), &length), QG_OK);
    EXPECT_EQ(std::string(exact.data(), length), issued);
    EXPECT_EQ(exact.back(), '\0');
    // Taken: nothing new until the next refresh.
    EXPECT_EQ(qg_session_take_refresh_token(session.get(), small, sizeof small, &length), QG_OK);
    EXPECT_EQ(length, 0u);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(qg_session_take_refresh_token(session.get(), nullptr, 0, &length), QG_OK);
}

TEST_F(PlayerSession, AResumedSessionRefreshesFirstAndOffersTheRotatedToken) {
    const result_ptr tokens = sign_in();
    const std::string stored = qg_result_tokens(tokens.get())->refresh_token;
    const session_ptr session = resumed(stored);
    EXPECT_EQ(take(session.get()), "");  // the game has that one
    clear_journal();
    EXPECT_EQ(read_through(session.get()), QG_OK);
    EXPECT_EQ(wire(), (Strings{"POST /connect/token 200", std::string("GET ") + kMe + " 200"}));
    const std::string rotated = take(session.get());
    EXPECT_FALSE(rotated.empty());
    EXPECT_NE(rotated, stored);
    EXPECT_EQ(take(session.get()), "");
}

TEST_F(PlayerSession, AnUnauthenticatedCallRefreshesOnceForOneRepeat) {
    const session_ptr session = started();
    take(session.get());
    const taken before = player(session.get());
    ASSERT_EQ(before.error, QG_OK);
    expire_tokens();
    clear_journal();
    EXPECT_EQ(read_through(session.get()), QG_OK);
    EXPECT_EQ(wire(), (Strings{std::string("GET ") + kMe + " 401", "POST /connect/token 200",
                               std::string("GET ") + kMe + " 200"}));
    // A handle given out before that refresh is renewed with its token, not refreshed again.
    const taken again = renew(session.get(), before.player.get());
    EXPECT_EQ(again.error, QG_OK);
    EXPECT_EQ(qg_result_error(result_ptr(qg_player_read(again.player.get(), nullptr)).get()), QG_OK);
    EXPECT_EQ(statuses("POST", kToken), "200");
    EXPECT_FALSE(take(session.get()).empty());
}

TEST_F(PlayerSession, ARefusedRefreshTokenAsksForANewSignIn) {
    const session_ptr session = resumed("rt_not_a_token_of_this_store");
    const taken refused = player(session.get());
    EXPECT_EQ(refused.error, QG_INVALID_REQUEST);
    EXPECT_EQ(qg_http_status(refused.failure.get()), 400);
    EXPECT_EQ(qg_session_status(session.get()), QG_SESSION_SIGN_IN_AGAIN);
    EXPECT_EQ(statuses("POST", kToken), "400");

    // Nothing more goes out.
    clear_journal();
    const taken after = player(session.get());
    EXPECT_EQ(after.error, QG_INVALID_REQUEST);
    EXPECT_EQ(qg_http_status(after.failure.get()), 0);
    qg_player* none = reinterpret_cast<qg_player*>(session.get());  // not NULL: must be cleared
    EXPECT_EQ(qg_session_player(session.get(), nullptr, &none, nullptr), QG_INVALID_REQUEST);  // no failure asked for
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(journal().empty());
}

TEST_F(PlayerSession, SignOutRevokesBothTokensAndEndsTheSession) {
    const session_ptr session = started();
    const std::string stored = take(session.get());
    clear_journal();
    const result_ptr out(qg_session_sign_out(session.get(), nullptr));
    EXPECT_EQ(qg_result_error(out.get()), QG_OK) << qg_result_detail(out.get());
    EXPECT_EQ(wire(), (Strings{"POST /connect/revoke 200", "POST /connect/revoke 200"}));
    EXPECT_EQ(qg_session_status(session.get()), QG_SESSION_SIGNED_OUT);

    // The refresh token is dead at the store; the session sends nothing more.
    const result_ptr refresh(qg_refresh(base_url.c_str(), kClient, stored.c_str(), nullptr));
    EXPECT_EQ(qg_http_status(refresh.get()), 400);
    clear_journal();
    const taken after = player(session.get());
    EXPECT_EQ(after.error, QG_INVALID_REQUEST);
    EXPECT_EQ(qg_http_status(after.failure.get()), 0);
    EXPECT_EQ(qg_result_error(result_ptr(qg_session_sign_out(session.get(), nullptr)).get()), QG_OK);
    EXPECT_TRUE(journal().empty());
}

// A token that lives less than the usual minute's margin is not due at once.
TEST_F(PlayerSession, AShortLivedTokenServesManyCallsWithoutARefresh) {
    start_store(40);
    const session_ptr session = started();
    clear_journal();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(read_through(session.get()), QG_OK);
    EXPECT_EQ(statuses("POST", kToken), "");
    EXPECT_EQ(statuses("GET", kMe), "200 200 200 200 200 200 200 200 200 200");
}

// In the last quarter of its life a token is refreshed before the call; a
// refresh that fails for a passing reason leaves the still valid token in use.
TEST_F(PlayerSession, ATokenIsRefreshedAheadOfItsExpiry) {
    start_store(6);
    const session_ptr session = started();
    std::this_thread::sleep_for(std::chrono::milliseconds(4700));  // due at 4.5 s, expires at 6 s
    add_fault({{"path", kToken}, {"method", "POST"}, {"status", 503}, {"count", 1}});
    clear_journal();
    EXPECT_EQ(read_through(session.get()), QG_OK);
    EXPECT_EQ(read_through(session.get()), QG_OK);
    // Never a 401: the second call's refresh came before the token expired.
    EXPECT_EQ(wire(), (Strings{"POST /connect/token 503", std::string("GET ") + kMe + " 200",
                               "POST /connect/token 200", std::string("GET ") + kMe + " 200"}));
    EXPECT_EQ(qg_session_status(session.get()), QG_SESSION_SIGNED_IN);
}

}  // namespace
}  // namespace session_test
