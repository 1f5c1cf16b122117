// Every call's queued form in the C++ layer sends what its blocking form
// sends, and gives the same outcome: a table of both forms of each call
// against the loopback server, the requests compared as they went over the
// wire. Also the queue's own refusals: an empty queue, a refused argument,
// a call's cancel racing its completion, and two threads pumping one queue.
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel_game.hpp"
#include "test_server.h"

namespace {

using namespace std::chrono_literals;
using quorvel::error_category;

constexpr int kGame = 4021;
constexpr const char* kSession = "0f8e7d6c-5b4a-4f3e-9d2c-1b0a9f8e7d6c";
constexpr const char* kRequest = "4f8c1b2e-0c1d-4a6b-9e2f-3d4c5b6a7f80";
constexpr const char* kReport = "rp_0123456789abcdef0123456789abcdef";

quorvel::result run_until_ready(quorvel::queue& queue, quorvel::call& call) {
    const auto start = std::chrono::steady_clock::now();
    while (!call.ready() && std::chrono::steady_clock::now() - start < 10s) queue.run(10ms);
    std::optional<quorvel::result> taken = call.take();
    if (!taken) ADD_FAILURE() << "the call did not finish";
    return taken ? std::move(*taken) : quorvel::result();
}

class QueuedForms : public ::testing::Test {
protected:
    void SetUp() override {
        auto [queue_error, made] = quorvel::queue::create();
        ASSERT_EQ(queue_error, error_category::ok);
        queue = std::move(made);
        const std::string base = server.base_url();
        player = quorvel::player::open(base, kGame, "player-token-1").handle;
        publisher = quorvel::publisher::open(base, kGame, "publisher-key-1").handle;
        reporter = quorvel::reporter::open(base, kGame, 7, "server-key-1").handle;
        ASSERT_TRUE(player && publisher && reporter);
    }

    qg_test::test_server server;
    quorvel::queue queue;
    quorvel::player player;
    quorvel::publisher publisher;
    quorvel::reporter reporter;
};

TEST_F(QueuedForms, EachCallSendsWhatItsBlockingFormSends) {
    using quorvel::play_event;
    using quorvel::report_reason;
    using quorvel::token_kind;
    const std::string base = server.base_url();
    const struct {
        const char* name;
        std::function<quorvel::result()> blocking;
        std::function<quorvel::call(quorvel::queue&)> queued;
    } forms[] = {
        {"player read", [&] { return player.read(); }, [&](quorvel::queue& q) { return player.read(q); }},
        {"membership", [&] { return player.membership(); }, [&](quorvel::queue& q) { return player.membership(q); }},
        {"beta", [&] { return player.beta(); }, [&](quorvel::queue& q) { return player.beta(q); }},
        {"friends", [&] { return player.friends("c/1"); }, [&](quorvel::queue& q) { return player.friends(q, "c/1"); }},
        {"rankings", [&] { return player.rankings(); }, [&](quorvel::queue& q) { return player.rankings(q); }},
        {"standings", [&] { return player.standings("high-score", "c2", 10); },
         [&](quorvel::queue& q) { return player.standings(q, "high-score", "c2", 10); }},
        {"playtime", [&] { return player.playtime(kSession, play_event::heartbeat, 3); },
         [&](quorvel::queue& q) { return player.playtime(q, kSession, play_event::heartbeat, 3); }},
        {"player report", [&] { return player.report_player(kRequest, "mallory", report_reason::spam, "why"); },
         [&](quorvel::queue& q) { return player.report_player(q, kRequest, "mallory", report_reason::spam, "why"); }},
        {"publisher read", [&] { return publisher.read("ada"); },
         [&](quorvel::queue& q) { return publisher.read(q, "ada"); }},
        {"publisher friends", [&] { return publisher.friends("ada", "c/1"); },
         [&](quorvel::queue& q) { return publisher.friends(q, "ada", "c/1"); }},
        {"redeem", [&] { return publisher.redeem("ticket-1"); },
         [&](quorvel::queue& q) { return publisher.redeem(q, "ticket-1"); }},
        {"ban", [&] { return publisher.ban_player(kRequest, "mallory", "cheating", "x", nullptr); },
         [&](quorvel::queue& q) { return publisher.ban_player(q, kRequest, "mallory", "cheating", "x", nullptr); }},
        {"player ban", [&] { return publisher.player_ban("mallory"); },
         [&](quorvel::queue& q) { return publisher.player_ban(q, "mallory"); }},
        {"conduct report",
         [&] { return publisher.report_player(kRequest, "mallory", report_reason::cheating, "x", "ada"); },
         [&](quorvel::queue& q) {
             return publisher.report_player(q, kRequest, "mallory", report_reason::cheating, "x", "ada");
         }},
        {"report status", [&] { return publisher.report_status(kReport); },
         [&](quorvel::queue& q) { return publisher.report_status(q, kReport); }},
        {"score", [&] { return publisher.submit_score("ada", "high-score", 42, kRequest); },
         [&](quorvel::queue& q) { return publisher.submit_score(q, "ada", "high-score", 42, kRequest); }},
        {"unlock", [&] { return publisher.unlock(kGame, "ada", "first-light"); },
         [&](quorvel::queue& q) { return publisher.unlock(q, kGame, "ada", "first-light"); }},
        {"status report", [&] { return reporter.report(1, 2, true, 3, 10); },
         [&](quorvel::queue& q) { return reporter.report(q, 1, 2, true, 3, 10); }},
        {"refresh", [&] { return quorvel::refresh(base, "client-1", "rt-1"); },
         [&](quorvel::queue& q) { return quorvel::refresh(q, base, "client-1", "rt-1"); }},
        {"revoke", [&] { return quorvel::revoke(base, "client-1", "rt-1", token_kind::refresh); },
         [&](quorvel::queue& q) { return quorvel::revoke(q, base, "client-1", "rt-1", token_kind::refresh); }},
    };
    // One reply for all: most read it as a protocol fault, the same in both forms.
    server.set_reply(200, qg_test::envelope("{}"));
    for (const auto& form : forms) {
        server.clear_requests();
        const quorvel::result blocking = form.blocking();
        const std::vector<qg_test::recorded_request> sent_blocking = server.requests();
        server.clear_requests();
        quorvel::call call = form.queued(queue);
        const quorvel::result queued = run_until_ready(queue, call);
        const std::vector<qg_test::recorded_request> sent_queued = server.requests();

        ASSERT_EQ(sent_blocking.size(), 1u) << form.name;
        ASSERT_EQ(sent_queued.size(), 1u) << form.name;
        const qg_test::recorded_request& a = sent_blocking[0];
        const qg_test::recorded_request& b = sent_queued[0];
        EXPECT_EQ(b.method, a.method) << form.name;
        EXPECT_EQ(b.target, a.target) << form.name;
        EXPECT_EQ(b.body, a.body) << form.name;
        EXPECT_EQ(b.headers, a.headers) << form.name;
        EXPECT_EQ(queued.category(), blocking.category()) << form.name;
        EXPECT_EQ(queued.http_status(), blocking.http_status()) << form.name;
        EXPECT_EQ(queued.attempts(), 1) << form.name;
    }
    EXPECT_EQ(queue.pending(), 0u);
}

// An argument the blocking form refuses makes a call that is ready after
// the next run with that refusal; nothing is sent.
TEST_F(QueuedForms, ARefusedArgumentFinishesWithTheBlockingRefusalSendingNothing) {
    const quorvel::result blocking = player.standings("high-score", nullptr, 51);
    quorvel::call call = player.standings(queue, "high-score", nullptr, 51);
    const quorvel::result queued = run_until_ready(queue, call);
    EXPECT_EQ(queued.category(), error_category::invalid_request);
    EXPECT_EQ(queued.error().detail, blocking.error().detail);
    EXPECT_EQ(queued.attempts(), 0);
    EXPECT_TRUE(server.requests().empty());
}

// A queue that could not be made (or was moved from) starts nothing: its
// calls are ready at once with an empty result, read as transport.
TEST_F(QueuedForms, AnEmptyQueueRefusesEveryStart) {
    quorvel::queue empty;
    EXPECT_FALSE(empty);
    quorvel::call call = player.read(empty);
    EXPECT_EQ(call.id(), 0u);
    ASSERT_TRUE(call.ready());
    std::optional<quorvel::result> r = call.take();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->category(), error_category::transport);
    EXPECT_FALSE(call.take().has_value());
    EXPECT_EQ(empty.run(), error_category::invalid_request);
    EXPECT_EQ(empty.pending(), 0u);
    call.cancel();  // nothing to cancel

    quorvel::queue moved = std::move(queue);
    EXPECT_FALSE(queue);
    quorvel::call on_moved = player.read(moved);
    server.set_reply(200, qg_test::envelope("{}"));
    run_until_ready(moved, on_moved);
    EXPECT_EQ(server.requests().size(), 1u);
}

// A cancel from another thread that races the call's completion: the call
// ends either way, once, as cancelled or with the store's answer.
TEST_F(QueuedForms, ACancelRacingCompletionEndsTheCallOnce) {
    server.set_reply(200, qg_test::envelope("{}"));
    for (int i = 0; i < 20; ++i) {
        quorvel::call call = player.read(queue);
        std::thread canceller([&call] { call.cancel(); });
        const quorvel::result r = run_until_ready(queue, call);
        canceller.join();
        EXPECT_TRUE(r.category() == error_category::cancelled || r.category() == error_category::protocol)
            << quorvel::to_string(r.category());
        EXPECT_FALSE(call.take().has_value());
    }
    EXPECT_EQ(queue.pending(), 0u);
}

// A queue pumped from two threads, each starting calls and running it: the
// library refuses a thread while the other is inside, so some starts are
// refused (ready at once, empty), and every other call reaches its own call
// object, none lost to the other thread's run. Built under ThreadSanitizer
// too.
TEST_F(QueuedForms, TwoThreadsPumpingOneQueueLoseNoCall) {
    server.set_reply(200, qg_test::envelope("{}"));
    const auto pump = [this](int& finished, int& refused) {
        std::vector<quorvel::call> calls;
        for (int i = 0; i < 20; ++i) calls.push_back(player.read(queue));
        const auto start = std::chrono::steady_clock::now();
        for (auto& call : calls) {
            while (!call.ready() && std::chrono::steady_clock::now() - start < 20s) queue.run(1ms);
            std::optional<quorvel::result> r = call.take();
            if (!r) continue;
            if (r->empty()) {
                ++refused;
            } else {
                EXPECT_EQ(r->category(), error_category::protocol);
                ++finished;
            }
        }
    };
    int finished[2] = {0, 0};
    int refused[2] = {0, 0};
    std::thread other([&] { pump(finished[1], refused[1]); });
    pump(finished[0], refused[0]);
    other.join();
    EXPECT_EQ(finished[0] + refused[0], 20);
    EXPECT_EQ(finished[1] + refused[1], 20);
    EXPECT_EQ(server.requests().size(), static_cast<size_t>(finished[0] + finished[1]));
    EXPECT_EQ(queue.pending(), 0u);
}

}  // namespace
