// The C++ session owner against the simulator, which rotates refresh tokens
// and ends the whole sign-in when one is used twice: one refresh however
// many threads meet an expired token, new refresh tokens handed to the
// game's callback (again when it threw), a refused refresh token, and
// sign-out. The session's own rules are tested through the C interface in
// tests/session.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "helpers_fixture.h"
#include "quorvel_game_session.hpp"

namespace cpp_helpers {
namespace {

using namespace std::chrono_literals;
using quorvel::error_category;
using quorvel::session_state;

// What the game's callbacks were given.
struct token_store {
    std::mutex mutex;
    std::vector<std::string> stored;
    int sign_in_again = 0;
};

quorvel::result read(const quorvel::player& player, const quorvel::call_options* options) {
    return player.read(options);
}

class Sessions : public SimCalls {
public:
    quorvel::session_settings settings() {
        quorvel::session_settings s;
        s.base_url = base_url;
        s.game_id = e2e::kGame;
        s.client_id = e2e::kClient;
        s.store_refresh_token = [this](std::string_view token) {
            std::lock_guard<std::mutex> lock(store.mutex);
            store.stored.emplace_back(token);
        };
        s.sign_in_again = [this] {
            std::lock_guard<std::mutex> lock(store.mutex);
            ++store.sign_in_again;
        };
        return s;
    }
    std::shared_ptr<quorvel::session> signed_in(quorvel::session_settings s) {
        const quorvel::result tokens = sign_in();
        if (!tokens.tokens()) return nullptr;
        return quorvel::session::start(std::move(s), *tokens.tokens());
    }

    token_store store;
};

TEST_F(Sessions, AnExpiredTokenIsRefreshedOnceWhileEightThreadsCall) {
    const auto session = signed_in(settings());
    ASSERT_TRUE(session);
    ASSERT_EQ(store.stored.size(), 1u);  // the sign-in's refresh token
    ASSERT_TRUE(session->call(read).ok());
    expire_tokens();
    clear_journal();

    constexpr int kThreads = 8;
    std::mutex gate_mutex;
    std::condition_variable gate;
    bool open = false;
    std::vector<error_category> outcomes(kThreads, error_category::transport);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            {
                std::unique_lock<std::mutex> lock(gate_mutex);
                gate.wait(lock, [&] { return open; });
            }
            outcomes[i] = session->call(read).category();
        });
    }
    {
        std::lock_guard<std::mutex> lock(gate_mutex);
        open = true;
    }
    gate.notify_all();
    for (auto& thread : threads) thread.join();

    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(outcomes[i], error_category::ok) << "thread " << i;
    EXPECT_EQ(statuses("POST", kToken), std::vector<int>{200});
    const std::vector<int> reads = statuses("GET", kMe);
    EXPECT_EQ(std::count(reads.begin(), reads.end(), 200), kThreads);
    EXPECT_LE(std::count(reads.begin(), reads.end(), 401), kThreads);
    EXPECT_EQ(session->state(), session_state::signed_in);
    // The rotated refresh token went to the game, and it is a new one.
    ASSERT_EQ(store.stored.size(), 2u);
    EXPECT_NE(store.stored[0], store.stored[1]);
    EXPECT_EQ(store.sign_in_again, 0);
}

TEST_F(Sessions, ARefusedRefreshTokenAsksForANewSignIn) {
    const auto session = quorvel::session::resume(settings(), "rt_not_a_token_of_this_store");
    const quorvel::result refused = session->call(read);
    EXPECT_EQ(refused.category(), error_category::invalid_request);
    EXPECT_EQ(refused.http_status(), 400);
    EXPECT_EQ(session->state(), session_state::sign_in_again);
    EXPECT_EQ(store.sign_in_again, 1);
    EXPECT_TRUE(store.stored.empty());
    EXPECT_EQ(statuses("POST", kToken), std::vector<int>{400});

    // Nothing more goes out: the call meets an empty handle.
    clear_journal();
    const quorvel::result after = session->call(read);
    EXPECT_EQ(after.category(), error_category::invalid_request);
    EXPECT_EQ(after.http_status(), 0);
    EXPECT_TRUE(journal().empty());
    EXPECT_EQ(store.sign_in_again, 1);
}

TEST_F(Sessions, AResumedSessionRefreshesBeforeItsFirstCall) {
    std::string stored;
    {
        const auto first = signed_in(settings());
        ASSERT_TRUE(first);
        stored = store.stored.back();
    }
    const auto session = quorvel::session::resume(settings(), stored);
    clear_journal();
    const quorvel::result r = session->call(read);
    ASSERT_TRUE(r.ok()) << quorvel::to_string(r.category());
    std::vector<std::string> order;
    for (const json& entry : journal()) order.push_back(e2e::wire(entry));
    EXPECT_EQ(order, (std::vector<std::string>{"POST /connect/token 200", std::string("GET ") + kMe + " 200"}));
}

// A callback that fails to store the rotated token is given it again on the
// next call; the session itself never goes back to the spent one.
TEST_F(Sessions, ATokenTheGameFailedToStoreIsOfferedAgain) {
    quorvel::session_settings s = settings();
    int offers = 0;
    s.store_refresh_token = [this, &offers](std::string_view token) {
        if (++offers == 2) throw std::runtime_error("the credential store is locked");
        std::lock_guard<std::mutex> lock(store.mutex);
        store.stored.emplace_back(token);
    };
    const auto session = signed_in(std::move(s));
    ASSERT_TRUE(session);
    ASSERT_EQ(store.stored.size(), 1u);
    expire_tokens();
    clear_journal();
    EXPECT_THROW(session->call(read), std::runtime_error);  // refreshed, then storing failed
    EXPECT_TRUE(session->call(read).ok());
    ASSERT_EQ(store.stored.size(), 2u);
    EXPECT_NE(store.stored[0], store.stored[1]);
    EXPECT_EQ(statuses("POST", kToken), std::vector<int>{200});  // the spent token never went out again
    EXPECT_EQ(session->state(), session_state::signed_in);
    // What the game stored is the store's current refresh token.
    EXPECT_TRUE(quorvel::refresh(base_url, e2e::kClient, store.stored.back()).ok());
}

TEST_F(Sessions, SignOutRevokesBothTokensAndEndsTheSession) {
    const auto session = signed_in(settings());
    ASSERT_TRUE(session);
    clear_journal();
    const quorvel::result r = session->sign_out();
    EXPECT_TRUE(r.ok()) << quorvel::to_string(r.category());
    EXPECT_EQ(statuses("POST", "/connect/revoke"), (std::vector<int>{200, 200}));
    EXPECT_EQ(session->state(), session_state::signed_out);

    // The refresh token is dead at the store, and the session sends nothing.
    const quorvel::result refresh = quorvel::refresh(base_url, e2e::kClient, store.stored.back());
    EXPECT_EQ(refresh.http_status(), 400);
    clear_journal();
    EXPECT_EQ(session->call(read).http_status(), 0);
    EXPECT_TRUE(journal().empty());
}

}  // namespace
}  // namespace cpp_helpers
