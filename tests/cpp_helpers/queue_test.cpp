// The C++ queue from a frame loop: results taken when ready, in any order,
// with no thread of the layer's; cancel of a call waiting for the store and
// during a back-off; the queue's end with calls in flight; calls nobody
// holds; a second thread refused; and a session's calls on the queue.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "helpers_fixture.h"
#include "quorvel_game_session.hpp"

namespace cpp_helpers {
namespace {

using namespace std::chrono_literals;
using quorvel::error_category;

class Queues : public SimCalls {
public:
    // A session after a real sign-in; its callback keeps the refresh tokens in `stored`.
    std::shared_ptr<quorvel::session> signed_in() {
        const quorvel::result tokens = sign_in();
        if (!tokens.tokens()) return nullptr;
        quorvel::session_settings settings;
        settings.base_url = base_url;
        settings.game_id = e2e::kGame;
        settings.client_id = e2e::kClient;
        settings.store_refresh_token = [this](std::string_view token) { stored.emplace_back(token); };
        return quorvel::session::start(settings, *tokens.tokens());
    }

    std::vector<std::string> stored;
};

quorvel::call read_on(const quorvel::player& player, quorvel::queue& queue) { return player.read(queue); }

TEST_F(Queues, AFrameLoopTakesEachResultWhenItIsReady) {
    quorvel::queue queue = new_queue();
    const quorvel::player player = ada();
    add_fault({{"path", kMe}, {"method", "GET"}, {"delayMs", 300}, {"count", 1}});
    quorvel::call slow = player.read(queue);
    quorvel::call quick = player.friends(queue);
    EXPECT_TRUE(slow.valid());
    EXPECT_NE(slow.id(), quick.id());
    EXPECT_EQ(queue.pending(), 2u);
    EXPECT_FALSE(slow.take().has_value());  // not finished: nothing to take yet

    int frames = 0;
    std::vector<std::string> order;
    const auto start = clock_type::now();
    while ((slow.valid() || quick.valid()) && since(start) < 10s) {
        ++frames;
        const auto frame = clock_type::now();
        queue.run();  // never waits
        EXPECT_LT(since(frame), 100ms);
        if (auto r = quick.take()) order.push_back(r->friends() ? "friends" : "friends failed");
        if (auto r = slow.take()) order.push_back(r->player() ? std::string(r->player()->subject()) : "read failed");
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"friends", "ada"}));
    EXPECT_GT(frames, 10);  // the frames went on while the slow read waited
    EXPECT_EQ(queue.pending(), 0u);
    EXPECT_FALSE(slow.take().has_value());  // taken once
    EXPECT_EQ(statuses("GET", kMe), std::vector<int>{200});
}

TEST_F(Queues, CancelEndsACallWaitingForTheStoreAndOneInABackOff) {
    quorvel::retry_policy policy;
    policy.budget = 60s;
    quorvel::queue queue = new_queue(policy);
    const quorvel::player player = ada();
    const quorvel::publisher publisher = server();
    add_fault({{"path", kMe}, {"method", "GET"}, {"status", 503}, {"retryAfter", 30}, {"count", -1}});
    add_fault({{"path", "/api/store/game-access/v1/4201/players/ada/friends"}, {"method", "GET"}, {"delayMs", 3000},
               {"count", 1}});
    quorvel::call backing_off = player.read(queue);
    quorvel::call waiting = publisher.friends(queue, "ada");
    const auto first_reply = clock_type::now();
    while (statuses("GET", kMe).empty() && since(first_reply) < 5s) queue.run(10ms);
    for (int i = 0; i < 10; ++i) queue.run(10ms);  // the read is in its 30 s pause now
    EXPECT_FALSE(backing_off.ready());
    EXPECT_FALSE(waiting.ready());

    const auto start = clock_type::now();
    std::thread other([&] { backing_off.cancel(); });  // cancel may come from any thread
    other.join();
    waiting.cancel();
    EXPECT_EQ(run_until_ready(queue, backing_off).category(), error_category::cancelled);
    EXPECT_EQ(run_until_ready(queue, waiting).category(), error_category::cancelled);
    EXPECT_LT(since(start), 1s);
    EXPECT_EQ(statuses("GET", kMe), std::vector<int>{503});  // nothing more sent
}

TEST_F(Queues, DestroyingTheQueueCancelsItsCallsAndTheirObjectsReadCancelled) {
    const quorvel::player player = ada();
    add_fault({{"path", kMe}, {"method", "GET"}, {"delayMs", 3000}, {"count", -1}});
    std::vector<quorvel::call> calls;
    const auto start = clock_type::now();
    {
        quorvel::queue queue = new_queue();
        for (int i = 0; i < 4; ++i) calls.push_back(player.read(queue));
        for (int i = 0; i < 10; ++i) queue.run(10ms);  // at the store now
    }
    EXPECT_LT(since(start), 1500ms);
    for (auto& call : calls) {
        ASSERT_TRUE(call.ready());
        std::optional<quorvel::result> r = call.take();
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->category(), error_category::cancelled);
        call.cancel();  // the queue is gone: nothing to reach, no crash
    }
}

TEST_F(Queues, ACallNobodyHoldsRunsToItsEndAndIsFreed) {
    quorvel::queue queue = new_queue();
    const quorvel::publisher publisher = server();
    (void)publisher.submit_score(queue, "ada", "high-score", 77, "4f8c1b2e-0c1d-4a6b-9e2f-3d4c5b6a7f80");
    EXPECT_EQ(queue.pending(), 1u);
    const auto start = clock_type::now();
    while (queue.pending() > 0 && since(start) < 10s) queue.run(10ms);
    EXPECT_EQ(queue.pending(), 0u);
    EXPECT_EQ(statuses("POST", "/api/store/rankings/v1/scores").size(), 1u);
}

// One thread runs a queue at a time: a call started from a second thread
// while the first waits inside run() is refused, and ready at once with an
// empty result; the first thread's call is not disturbed.
TEST_F(Queues, ACallFromASecondThreadIsRefusedWhileTheQueueRuns) {
    quorvel::queue queue = new_queue();
    const quorvel::player player = ada();
    add_fault({{"path", kMe}, {"method", "GET"}, {"delayMs", 1500}, {"count", 1}});
    quorvel::call slow = player.read(queue);
    std::thread runner([&] { queue.run(5s); });  // inside run() until the read finishes
    std::this_thread::sleep_for(300ms);
    quorvel::call refused = player.read(queue);
    EXPECT_EQ(refused.id(), 0u);
    EXPECT_TRUE(refused.ready());
    std::optional<quorvel::result> r = refused.take();
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->empty());
    EXPECT_EQ(r->category(), error_category::transport);
    runner.join();
    EXPECT_TRUE(run_until_ready(queue, slow).ok());
    EXPECT_EQ(statuses("GET", kMe), std::vector<int>{200});
}

// What the session's C++ owner does on the queue: its calls go out with its
// token, the sign-in's refresh token reaches the game, and sign-out on the
// queue revokes both tokens and keeps the session alive until it finished.
TEST_F(Queues, ASessionsCallsAndSignOutRunOnTheQueue) {
    quorvel::queue queue = new_queue();
    auto session = signed_in();
    ASSERT_TRUE(session);
    EXPECT_EQ(stored.size(), 1u);
    clear_journal();

    quorvel::call read = session->call(queue, read_on);
    const quorvel::result r = run_until_ready(queue, read);
    ASSERT_TRUE(r.ok()) << quorvel::to_string(r.category());
    EXPECT_EQ(r.player()->subject(), "ada");

    std::weak_ptr<quorvel::session> watch = session;
    quorvel::call signing_out = session->sign_out(queue);
    session.reset();  // the game lets go; the call keeps it until it finished
    EXPECT_FALSE(watch.expired());
    EXPECT_TRUE(run_until_ready(queue, signing_out).ok());
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(statuses("POST", "/connect/revoke"), (std::vector<int>{200, 200}));
    EXPECT_EQ(quorvel::refresh(base_url, e2e::kClient, stored.back()).http_status(), 400);
}

// The queue renews a session's token itself: a call answered
// unauthenticated (the store expired the token) is sent again once after one
// refresh, however many calls met it, and the rotated refresh token reaches
// the game's callback when the call has finished, in run().
TEST_F(Queues, ASessionsQueuedCallsRenewTheTokenOnceAfterUnauthenticated) {
    quorvel::queue queue = new_queue();
    const auto session = signed_in();
    ASSERT_TRUE(session);
    quorvel::call first = session->call(queue, read_on);
    ASSERT_TRUE(run_until_ready(queue, first).ok());
    expire_tokens();
    clear_journal();

    std::vector<quorvel::call> calls;
    for (int i = 0; i < 4; ++i) {
        calls.push_back(session->call(queue, read_on));
    }
    for (auto& call : calls) {
        const quorvel::result r = run_until_ready(queue, call);
        EXPECT_TRUE(r.ok()) << quorvel::to_string(r.category());
        EXPECT_LE(r.attempts(), 2);
    }
    EXPECT_EQ(statuses("POST", kToken), std::vector<int>{200});
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_NE(stored[0], stored[1]);
    EXPECT_EQ(session->state(), quorvel::session_state::signed_in);
}

}  // namespace
}  // namespace cpp_helpers
