// The session's edges against a scripted token endpoint, where the replies
// and their timing are the test's own: a refresh's own budget, a sign-out
// during a refresh at a store that revokes only the token it is given, a
// token reply with a line break, lifetimes too short to be honoured, a
// waiter that finds the refresh ended as its limit passes, and a refresh
// token longer than the header's example buffer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "owners.h"
#include "session/player_session.h"
#include "test_server.h"

namespace {

using qg_test::result_ptr;
using qg_test::session_ptr;

constexpr int kGame = 4201;
constexpr const char* kClient = "client-1";

std::string token_reply(const std::string& access, const std::string& refresh, int64_t expires_in = 3600) {
    std::string body = R"({"token_type":"Bearer","access_token":")" + access + R"(","expires_in":)" +
                       std::to_string(expires_in);
    if (!refresh.empty()) body += R"(,"refresh_token":")" + refresh + '"';
    return body + '}';
}

class PlayerSessionEdges : public ::testing::Test {
protected:
    qg_test::test_server server;

    session_ptr resumed(const char* refresh_token = "rt-old") {
        qg_session* session = nullptr;
        EXPECT_EQ(qg_session_resume(server.base_url().c_str(), kGame, kClient, refresh_token, &session), QG_OK);
        return session_ptr(session);
    }
    // A handle's category and, when there is one, its token.
    static std::pair<int, std::string> player(qg_session* session, const qg_call_options* options = nullptr) {
        qg_player* handle = nullptr;
        qg_result* failure = nullptr;
        const int error = qg_session_player(session, options, &handle, &failure);
        const qg_test::player_ptr owned(handle);
        qg_result_free(failure);
        return {error, handle != nullptr ? handle->credential : std::string()};
    }
    static bool refreshing(qg_session* session) {
        std::lock_guard<std::mutex> lock(session->mutex);
        return session->refreshing;
    }
    static void wait_for_refresh_start(qg_session* session) {
        while (!refreshing(session)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The form bodies of the requests to a path, oldest first.
    std::vector<std::string> bodies(const char* path) const {
        std::vector<std::string> found;
        for (const auto& request : server.requests()) {
            if (request.path == path) found.push_back(request.body);
        }
        return found;
    }
    static bool has_field(const std::string& body, const std::string& field) {
        return ("&" + body + "&").find("&" + field + "&") != std::string::npos;
    }
};

// A reply of `body` after `delay_ms`.
qg_test::scripted_reply reply_after(int delay_ms, std::string body) {
    qg_test::scripted_reply reply;
    reply.body = std::move(body);
    reply.delay_ms = delay_ms;
    return reply;
}

// A refresh's reply later than a call's default 20 s limit is still read:
// the store may have rotated the token on receipt.
TEST_F(PlayerSessionEdges, ARefreshHasItsOwnMinuteWhateverTheCallsLimit) {
    const session_ptr session = resumed();
    server.enqueue(reply_after(21000, token_reply("at-new", "rt-new")));
    const auto [error, token] = player(session.get());
    EXPECT_EQ(error, QG_OK);
    EXPECT_EQ(token, "at-new");
    EXPECT_EQ(bodies("/connect/token").size(), 1u);
}

// The store here revokes only the token it is given: a sign-out that revoked
// the token the refresh sent would leave the rotated one good.
TEST_F(PlayerSessionEdges, SignOutDuringARefreshRevokesTheTokensItBrought) {
    const struct {
        const char* what;
        int limit_ms;             // the sign-out's
        int first;                // its category
        size_t revoked_at_first;  // revocations sent by the first sign-out
    } cases[] = {
        {"waiting for the refresh", 0, QG_OK, 2},
        {"a limit shorter than the refresh", 200, QG_TIMEOUT, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.clear_requests();
        const session_ptr session = resumed();
        server.enqueue(reply_after(600, token_reply("at-new", "rt-new")));
        server.set_reply(200, "");
        std::pair<int, std::string> refreshed;
        std::thread caller([&] { refreshed = player(session.get()); });
        wait_for_refresh_start(session.get());

        const qg_call_options options{c.limit_ms, nullptr, nullptr};
        const result_ptr out(qg_session_sign_out(session.get(), &options));
        EXPECT_EQ(qg_result_error(out.get()), c.first) << qg_result_detail(out.get());
        EXPECT_EQ(bodies("/connect/revoke").size(), c.revoked_at_first);
        caller.join();
        EXPECT_EQ(refreshed.first, QG_INVALID_REQUEST);  // signed out: the new token is not handed out
        EXPECT_EQ(qg_session_status(session.get()), QG_SESSION_SIGNED_OUT);
        if (c.revoked_at_first == 0) {
            const result_ptr again(qg_session_sign_out(session.get(), nullptr));
            EXPECT_EQ(qg_result_error(again.get()), QG_OK) << qg_result_detail(again.get());
        }

        const std::vector<std::string> revoked = bodies("/connect/revoke");
        ASSERT_EQ(revoked.size(), 2u);
        EXPECT_TRUE(has_field(revoked[0], "token=rt-new")) << revoked[0];
        EXPECT_TRUE(has_field(revoked[0], "token_type_hint=refresh_token")) << revoked[0];
        EXPECT_TRUE(has_field(revoked[1], "token=at-new")) << revoked[1];
        for (const std::string& body : revoked) EXPECT_EQ(body.find("rt-old"), std::string::npos);
        // Nothing is left to revoke or to hand over.
        server.clear_requests();
        qg_result_free(qg_session_sign_out(session.get(), nullptr));
        EXPECT_EQ(server.request_count(), 0u);
        size_t length = 1;
        EXPECT_EQ(qg_session_take_refresh_token(session.get(), nullptr, 0, &length), QG_OK);
        EXPECT_EQ(length, 0u);
    }
}

// A token that every call would refuse locally is not taken.
TEST_F(PlayerSessionEdges, ARefreshedTokenWithALineBreakIsAMalformedReply) {
    const session_ptr session = resumed();
    server.enqueue(reply_after(0, token_reply("at-new\\r\\nX-Injected: 1", "rt-new")));
    server.enqueue(reply_after(0, token_reply("at-good", "rt-good")));
    qg_player* handle = nullptr;
    qg_result* failure = nullptr;
    EXPECT_EQ(qg_session_player(session.get(), nullptr, &handle, &failure), QG_PROTOCOL);
    EXPECT_EQ(handle, nullptr);
    EXPECT_STREQ(qg_result_detail(failure), "member \"access_token\" has a control byte");
    EXPECT_EQ(qg_http_status(failure), 200);
    qg_result_free(failure);
    EXPECT_EQ(qg_session_status(session.get()), QG_SESSION_SIGNED_IN);
    EXPECT_EQ(player(session.get()), std::make_pair(static_cast<int>(QG_OK), std::string("at-good")));
    EXPECT_EQ(bodies("/connect/token").size(), 2u);
}

// "expires_in": 0 made every call refresh and rotate. Below the floor a
// lifetime is unknown: the token serves until refused or its default passes.
TEST_F(PlayerSessionEdges, ALifetimeBelowTheFloorServesManyCallsWithoutARefresh) {
    for (const int64_t expires_in : {int64_t{0}, qg::kShortestLifetimeSeconds - 1}) {
        SCOPED_TRACE(expires_in);
        server.clear_requests();
        const session_ptr session = resumed();
        server.set_reply(200, token_reply("at-new", "rt-new", expires_in));
        for (int i = 0; i < 10; ++i) EXPECT_EQ(player(session.get()).first, QG_OK);
        EXPECT_EQ(bodies("/connect/token").size(), 1u);  // only the resumed session's first
    }
}

TEST(TokenTimes, ALifetimeBelowTheFloorIsTakenAsTheDefault) {
    using std::chrono::seconds;
    const qg::session_clock::time_point issued{};
    const struct {
        int64_t expires_in;
        seconds lifetime;
        std::chrono::milliseconds margin;
    } cases[] = {
        {-1, seconds(qg::kUnknownLifetimeSeconds), seconds(60)},
        {0, seconds(qg::kUnknownLifetimeSeconds), seconds(60)},
        {qg::kShortestLifetimeSeconds - 1, seconds(qg::kUnknownLifetimeSeconds), seconds(60)},
        {qg::kShortestLifetimeSeconds, seconds(qg::kShortestLifetimeSeconds), std::chrono::milliseconds(1250)},
        {40, seconds(40), seconds(10)},
        {3600, seconds(3600), seconds(60)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expires_in);
        const qg::token_times times = qg::token_times_from(issued, c.expires_in);
        EXPECT_EQ(times.expires - issued, c.lifetime);
        EXPECT_EQ(times.expires - times.due, c.margin);
    }
}

// A waiter whose limit passes, or whose cancel fires, as the refresh it
// waits for ends takes that refresh's token: the rule the header states.
TEST_F(PlayerSessionEdges, AWaiterFindingTheRefreshEndedTakesItsTokenPastItsLimit) {
    for (int cancel : {0, 1}) {
        SCOPED_TRACE(cancel ? "cancel fired as the refresh ended" : "limit passed as the refresh ended");
        const session_ptr session = resumed();
        server.enqueue(reply_after(300, token_reply("at-new", "rt-new")));
        std::thread refresher([&] { EXPECT_EQ(player(session.get()).first, QG_OK); });
        wait_for_refresh_start(session.get());

        // Called without the session's lock: it returns only once the
        // refresh has ended and the waiter's limit has passed.
        struct waiter {
            qg_session* session;
            std::chrono::steady_clock::time_point past_limit;
            int answer;
        } w{session.get(), std::chrono::steady_clock::now() + std::chrono::milliseconds(150), cancel};
        const qg_cancel_fn hold = [](void* context) -> int {
            auto& self = *static_cast<waiter*>(context);
            while (refreshing(self.session) || std::chrono::steady_clock::now() < self.past_limit) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return self.answer;
        };
        const qg_call_options options{100, hold, &w};
        EXPECT_EQ(player(session.get(), &options), std::make_pair(static_cast<int>(QG_OK), std::string("at-new")));
        refresher.join();
        EXPECT_EQ(bodies("/connect/token").size(), 1u);
        server.clear_requests();
    }
}

// The header's example, as a game writes it: a refresh token longer than
// its 4096-byte buffer is taken in a second call with the size asked for.
TEST_F(PlayerSessionEdges, ARefreshTokenLongerThanTheExampleBufferIsTakenWithTheSizeAskedFor) {
    const std::string longer_token(5000, 'r');
    const session_ptr session = resumed();
    server.set_reply(200, token_reply("at-new", longer_token));
    ASSERT_EQ(player(session.get()).first, QG_OK);

    std::string stored;
    const auto save_in_credential_store = [&](const char* text, size_t size) { stored.assign(text, size); };
    char token[4096];
    size_t length = 0;
    int taken = qg_session_take_refresh_token(session.get(), token, sizeof token, &length);
    if (taken == QG_INVALID_REQUEST && length > sizeof token) {
        char* longer = static_cast<char*>(malloc(length));
        if (longer != NULL && qg_session_take_refresh_token(session.get(), longer, length, &length) == QG_OK) {
            save_in_credential_store(longer, length);
        }
        free(longer);
    } else if (taken == QG_OK && length > 0) {
        save_in_credential_store(token, length);
    }
    EXPECT_EQ(stored, longer_token);
    EXPECT_EQ(qg_session_take_refresh_token(session.get(), token, sizeof token, &length), QG_OK);
    EXPECT_EQ(length, 0u);  // taken once
}

}  // namespace
