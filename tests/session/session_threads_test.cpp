// The session's one refresh at a time: threads meeting a due token make one
// refresh between them; a refresh once sent runs to its reply whatever the
// limit and cancel of the call that sent it (the store has rotated the token
// by then); calls waiting for it return at their own limit or cancel.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "session/player_session.h"
#include "session_fixture.h"

namespace session_test {
namespace {

using PlayerSessionThreads = PlayerSession;
using PlayerSessionRefresh = PlayerSession;

// Runs `work(i)` on `count` threads released at once.
void run_together(int count, const std::function<void(int)>& work) {
    std::mutex mutex;
    std::condition_variable gate;
    bool open = false;
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            {
                std::unique_lock<std::mutex> lock(mutex);
                gate.wait(lock, [&] { return open; });
            }
            work(i);
        });
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
    }
    gate.notify_all();
    for (auto& thread : threads) thread.join();
}

bool refreshing(qg_session* session) {
    std::lock_guard<std::mutex> lock(session->mutex);
    return session->refreshing;
}

// Blocks until the session's refresh has begun.
void wait_for_refresh_start(qg_session* session) {
    while (!refreshing(session)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TEST_F(PlayerSessionThreads, ThreadsMeetingADueTokenShareOneRefresh) {
    constexpr int kThreads = 8;
    struct due_token {
        const char* what;
        std::function<session_ptr(PlayerSession&)> make;
        int most_unauthenticated;  // reads refused before the refresh
    };
    const due_token cases[] = {
        {"a resumed session's first calls",
         [](PlayerSession& t) {
             const result_ptr tokens = t.sign_in();
             return t.resumed(qg_result_tokens(tokens.get())->refresh_token);
         },
         0},
        {"calls answered unauthenticated",
         [](PlayerSession& t) {
             session_ptr session = t.started();
             t.expire_tokens();
             return session;
         },
         kThreads},
    };
    for (const due_token& c : cases) {
        SCOPED_TRACE(c.what);
        const session_ptr session = c.make(*this);
        ASSERT_TRUE(session);
        clear_journal();
        std::vector<int> outcomes(kThreads, -1);
        run_together(kThreads, [&](int i) { outcomes[i] = read_through(session.get()); });
        for (int i = 0; i < kThreads; ++i) EXPECT_EQ(outcomes[i], QG_OK) << "thread " << i;
        EXPECT_EQ(statuses("POST", kToken), "200");
        int served = 0;
        int refused = 0;
        for (const json& entry : journal()) {
            if (entry.at("path") != kMe) continue;
            (entry.at("status") == 200 ? served : refused) += 1;
        }
        EXPECT_EQ(served, kThreads);
        EXPECT_LE(refused, c.most_unauthenticated);
        EXPECT_EQ(qg_session_status(session.get()), QG_SESSION_SIGNED_IN);
    }
}

TEST_F(PlayerSessionThreads, CallsWaitingForARefreshReturnAtTheirOwnLimitOrCancel) {
    const result_ptr tokens = sign_in();
    const session_ptr session = resumed(qg_result_tokens(tokens.get())->refresh_token);
    add_fault({{"path", kToken}, {"delayMs", 1500}, {"count", 1}});
    clear_journal();

    std::atomic<bool> refreshed{false};
    taken sender;
    std::thread refresher([&] {
        sender = player(session.get());
        refreshed = true;
    });
    wait_for_refresh_start(session.get());

    const qg_call_options short_limit{300, nullptr, nullptr};
    const taken limited = player(session.get(), &short_limit);
    EXPECT_EQ(limited.error, QG_TIMEOUT);
    EXPECT_EQ(qg_http_status(limited.failure.get()), 0);
    EXPECT_FALSE(refreshed) << "the waiter returned only when the refresh ended";

    qg_cancel* made = nullptr;
    ASSERT_EQ(qg_cancel_create(&made), QG_OK);
    const cancel_ptr stop(made);
    const qg_call_options cancellable{0, qg_cancel_function(), stop.get()};
    std::thread firer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        qg_cancel_fire(stop.get());
    });
    const taken cancelled = player(session.get(), &cancellable);
    firer.join();
    EXPECT_EQ(cancelled.error, QG_CANCELLED);
    EXPECT_FALSE(refreshed);

    refresher.join();
    EXPECT_EQ(sender.error, QG_OK);
    EXPECT_EQ(statuses("POST", kToken), "200");
    EXPECT_EQ(read_through(session.get()), QG_OK);
    EXPECT_EQ(statuses("POST", kToken), "200");  // the waiters sent nothing
}

// The store rotates the refresh token when it receives the request; a reply
// left unread would lose the new token, and the next refresh would replay
// the spent one, which ends the whole sign-in.
TEST_F(PlayerSessionRefresh, ARefreshOnceSentOutlivesTheCallersLimitAndCancel) {
    struct trigger {
        const char* what;
        int limit_ms;
        int cancel_after_ms;  // -1: never; 0: fired before the call
        int renewed;          // what the renewal answers
        const char* refreshes;
    };
    const trigger cases[] = {
        {"a limit shorter than the reply", 500, -1, QG_OK, "200"},
        {"a cancel while the reply is awaited", 0, 300, QG_OK, "200"},
        {"a cancel before the refresh is sent", 0, 0, QG_CANCELLED, ""},
    };
    for (const trigger& c : cases) {
        SCOPED_TRACE(c.what);
        const session_ptr session = started();
        const std::string first = take(session.get());
        const taken before = player(session.get());
        ASSERT_EQ(before.error, QG_OK);
        expire_tokens();
        add_fault({{"path", kToken}, {"delayMs", 1500}, {"count", 1}});
        clear_journal();

        qg_cancel* made = nullptr;
        ASSERT_EQ(qg_cancel_create(&made), QG_OK);
        const cancel_ptr stop(made);
        if (c.cancel_after_ms == 0) qg_cancel_fire(stop.get());
        const qg_call_options options{c.limit_ms, qg_cancel_function(), stop.get()};
        std::thread firer([&] {
            if (c.cancel_after_ms <= 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(c.cancel_after_ms));
            qg_cancel_fire(stop.get());
        });
        const taken renewed = renew(session.get(), before.player.get(), &options);
        firer.join();
        EXPECT_EQ(renewed.error, c.renewed);
        EXPECT_EQ(statuses("POST", kToken), c.refreshes);

        // The next calls work on the rotated token; the store never saw the spent one again.
        EXPECT_EQ(read_through(session.get()), QG_OK);
        EXPECT_EQ(read_through(session.get()), QG_OK);
        EXPECT_EQ(statuses("POST", kToken), "200");
        EXPECT_EQ(qg_session_status(session.get()), QG_SESSION_SIGNED_IN);
        const std::string rotated = take(session.get());
        ASSERT_FALSE(rotated.empty());
        EXPECT_NE(rotated, first);
        // The sign-in lives on at the store.
        const result_ptr check(qg_refresh(base_url.c_str(), kClient, rotated.c_str(), nullptr));
        EXPECT_EQ(qg_result_error(check.get()), QG_OK);
    }
}

}  // namespace
}  // namespace session_test
