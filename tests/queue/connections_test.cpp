// Every attempt of a queued call has a connection of its own: a loopback
// server that keeps its connections open for more requests sees one
// connection per attempt, and over TLS one full handshake per attempt (no
// session resumed), with many calls to the same host in flight on one queue
// and repeats after 503.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "owners.h"
#include "quorvel_game.h"
#include "raw_server.h"
#ifdef QG_TEST_HTTPS
#include "tls_front.h"
#include "trusted_localhost.h"
#endif

namespace {

using qg_test::own;
using qg_test::queue_ptr;
using qg_test::result_ptr;

constexpr int kCalls = 8;
constexpr int kGame = 4021;
constexpr const char* kMembership =
    R"({"succeeded":true,"data":{"offerId":null,"active":false,"asOf":"2026-01-01T00:00:00Z","validUntil":null}})";

// A reply that leaves the connection open for another request.
std::string keep_alive_reply(int status, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) +
           " Reply\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

// Answers every request of a connection until the client closes it: 503
// while `unavailable`, else the membership.
qg_test::connection_script keep_alive_store(const std::atomic<bool>& unavailable) {
    return [&unavailable](qg_test::raw_connection& connection) {
        qg_test::raw_request request;
        while (connection.read_request(request)) {
            const bool refuse = unavailable.load();
            if (!connection.send(keep_alive_reply(refuse ? 503 : 200, refuse ? "{}" : kMembership))) return;
        }
    };
}

// Runs the queue until every call has finished; their results.
std::vector<result_ptr> run_all(qg_queue* queue, const std::vector<qg_call_id>& calls) {
    std::vector<result_ptr> results;
    for (int pass = 0; pass < 600 && results.size() < calls.size(); ++pass) {
        EXPECT_EQ(qg_queue_run(queue, 100), QG_OK);
        while (qg_result* r = qg_queue_next(queue, nullptr)) results.push_back(own(r));
    }
    EXPECT_EQ(results.size(), calls.size());
    return results;
}

// Two rounds of kCalls calls in flight at once on one queue to one host:
// every attempt refused with 503 and repeated once, then every call
// answered at the first attempt. Returns the attempts made.
size_t two_rounds(const std::string& base_url, std::atomic<bool>& unavailable) {
    qg_player* raw_player = nullptr;
    EXPECT_EQ(qg_player_open(base_url.c_str(), kGame, "player-token-1", &raw_player), QG_OK);
    const qg_test::player_ptr player(raw_player);
    qg_queue* raw_queue = nullptr;
    EXPECT_EQ(qg_queue_create(&raw_queue), QG_OK);
    const queue_ptr queue(raw_queue);
    const qg_retry_policy policy{2, 1, 1, 0};
    EXPECT_EQ(qg_queue_set_retry(queue.get(), &policy), QG_OK);

    size_t attempts = 0;
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "503, repeated once" : "answered");
        unavailable = refused;
        std::vector<qg_call_id> calls;
        for (int i = 0; i < kCalls; ++i)
            calls.push_back(qg_player_membership_start(queue.get(), player.get(), nullptr));
        for (const auto& r : run_all(queue.get(), calls)) {
            EXPECT_EQ(qg_result_error(r.get()), refused ? QG_SERVER : QG_OK) << qg_result_detail(r.get());
            EXPECT_EQ(qg_http_status(r.get()), refused ? 503 : 200);
            EXPECT_EQ(qg_result_attempts(r.get()), refused ? 2 : 1);
            attempts += static_cast<size_t>(qg_result_attempts(r.get()));
        }
    }
    EXPECT_EQ(attempts, static_cast<size_t>(kCalls) * 3);
    return attempts;
}

TEST(QueueConnections, OneConnectionPerAttempt) {
    std::atomic<bool> unavailable{false};
    qg_test::raw_server server(keep_alive_store(unavailable), kCalls);
    const size_t attempts = two_rounds(server.base_url(), unavailable);
    server.stop();
    EXPECT_EQ(server.requests(), attempts);
    EXPECT_EQ(server.connections(), attempts);
}

// At most 256 exchanges are under way at once; a call beyond them waits
// its turn, its limit not yet running. Against a listener that never
// answers, every call ends at its limit: 256 calls all within their first
// limit, a 257th only a whole limit after the first ones ended.
TEST(QueueConnections, BeyondTheMostSentAtOnceACallWaitsWithItsLimitNotRunning) {
    constexpr int kMostSending = 256;
    constexpr int kLimitMs = 1000;
    const qg_test::full_listener listener;
    qg_player* raw_player = nullptr;
    ASSERT_EQ(qg_player_open(listener.base_url().c_str(), kGame, "player-token-1", &raw_player), QG_OK);
    const qg_test::player_ptr player(raw_player);
    const qg_call_options limit = {kLimitMs, nullptr, nullptr};
    for (const int calls : {kMostSending, kMostSending + 1}) {
        SCOPED_TRACE(calls);
        qg_queue* raw_queue = nullptr;
        ASSERT_EQ(qg_queue_create(&raw_queue), QG_OK);
        const queue_ptr queue(raw_queue);
        const auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i) qg_player_membership_start(queue.get(), player.get(), &limit);
        std::int64_t last_ms = 0;
        int ended = 0;
        while (ended < calls && std::chrono::steady_clock::now() - started < std::chrono::seconds(30)) {
            qg_queue_run(queue.get(), 100);
            while (qg_result* r = qg_queue_next(queue.get(), nullptr)) {
                EXPECT_EQ(qg_result_error(r), QG_TIMEOUT);
                qg_result_free(r);
                ++ended;
                last_ms =
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                        .count();
            }
        }
        ASSERT_EQ(ended, calls);
        if (calls == kMostSending) {
            EXPECT_LT(last_ms, 2 * kLimitMs - 20);
        } else {
            EXPECT_GE(last_ms, 2 * kLimitMs - 20);
        }
    }
}

#ifdef QG_TEST_HTTPS
TEST(QueueConnections, OneFullHandshakePerAttemptOverTls) {
    const tls_test::trusted_localhost trusted("Queue Authority");
    std::atomic<bool> unavailable{false};
    qg_test::raw_server server(keep_alive_store(unavailable), kCalls);
    size_t attempts = 0;
    {
        qg_test::tls_front front(trusted.cert(), trusted.key(), server.port(), kCalls);
        attempts = two_rounds(front.base_url(), unavailable);
        EXPECT_EQ(front.handshakes(), attempts);
        EXPECT_EQ(front.resumptions(), 0u);
    }
    server.stop();
    EXPECT_EQ(server.requests(), attempts);
    EXPECT_EQ(server.connections(), attempts);
}
#endif

}  // namespace
