// The queue's retries through the C++ layer against the simulator's faults:
// which failures are repeated, how long the waits are, that a write goes out
// again with the same ids, that the result counts its attempts, and that a
// cancel ends a back-off wait at once without sending anything more.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "helpers_fixture.h"
#include "quorvel_game_cancel.hpp"
#include "quorvel_game_uuid.hpp"

namespace cpp_helpers {
namespace {

using namespace std::chrono_literals;
using quorvel::error_category;

// Waits are kept short so that a test lasts only as long as the hint or delay it sets up itself.
// Tests that need a different limit copy this policy and change max_attempts or budget.
quorvel::retry_policy quick_policy() {
    quorvel::retry_policy policy;
    policy.max_attempts = 4;
    policy.base_delay = 20ms;
    policy.max_delay = 100ms;
    policy.budget = 10s;
    return policy;
}

class Retries : public SimCalls {
public:
    quorvel::queue queue = new_queue(quick_policy());
};

TEST_F(Retries, RateLimitedWaitsAtLeastTheRetryAfterHintThenSucceeds) {
    const quorvel::player player = ada();
    add_fault({{"path", kMe}, {"method", "GET"}, {"status", 429}, {"retryAfter", 1}, {"count", 1}});
    const auto start = clock_type::now();
    quorvel::call read = player.read(queue);
    const quorvel::result r = run_until_ready(queue, read);
    const auto took = since(start);
    ASSERT_TRUE(r.ok()) << quorvel::to_string(r.category());
    EXPECT_EQ(r.attempts(), 2);
    EXPECT_GE(took, 1000ms);  // the hint, although the policy's own wait is at most 20 ms
    EXPECT_LT(took, 3000ms);
    EXPECT_EQ(statuses("GET", kMe), (std::vector<int>{429, 200}));
}

TEST_F(Retries, ServerFailureTwiceThenSuccess) {
    const quorvel::player player = ada();
    add_fault({{"path", kMe}, {"method", "GET"}, {"status", 503}, {"count", 2}});
    quorvel::call read = player.read(queue);
    const quorvel::result r = run_until_ready(queue, read);
    ASSERT_TRUE(r.ok()) << quorvel::to_string(r.category());
    EXPECT_EQ(r.player()->subject(), "ada");
    EXPECT_EQ(r.attempts(), 3);
    EXPECT_EQ(statuses("GET", kMe), (std::vector<int>{503, 503, 200}));
}

TEST_F(Retries, TheLastAttemptsResultWhenTheAttemptsRunOut) {
    const quorvel::player player = ada();
    add_fault({{"path", kMe}, {"method", "GET"}, {"status", 502}, {"count", -1}, {"errorCode", "gateway_down"}});
    quorvel::retry_policy policy = quick_policy();
    policy.max_attempts = 3;
    queue.set_retry(policy);
    quorvel::call read = player.read(queue);
    const quorvel::result r = run_until_ready(queue, read);
    EXPECT_EQ(r.category(), error_category::server);
    EXPECT_EQ(r.attempts(), 3);
    EXPECT_EQ(r.http_status(), 502);
    EXPECT_EQ(r.error_code(), std::optional<std::string_view>("gateway_down"));
    EXPECT_EQ(statuses("GET", kMe), (std::vector<int>{502, 502, 502}));
}

TEST_F(Retries, RefusalsAreNotRepeated) {
    const quorvel::player player = ada();
    const struct {
        int status;
        error_category category;
    } cases[] = {
        {400, error_category::invalid_request}, {401, error_category::unauthenticated},
        {403, error_category::forbidden},       {404, error_category::not_found},
        {409, error_category::conflict},        {422, error_category::invalid_request},
        {405, error_category::protocol},
    };
    for (const auto& c : cases) {
        clear_journal();
        add_fault({{"path", kMe}, {"method", "GET"}, {"status", c.status}, {"count", 1}});
        quorvel::call read = player.read(queue);
        const quorvel::result r = run_until_ready(queue, read);
        EXPECT_EQ(r.category(), c.category) << c.status;
        EXPECT_EQ(r.attempts(), 1) << c.status;
        EXPECT_EQ(statuses("GET", kMe), std::vector<int>{c.status}) << c.status;
    }
}

TEST_F(Retries, ARetryAfterBeyondTheBudgetEndsTheRunWithoutWaiting) {
    const quorvel::player player = ada();
    add_fault({{"path", kMe}, {"method", "GET"}, {"status", 429}, {"retryAfter", 30}, {"count", -1}});
    quorvel::retry_policy policy = quick_policy();
    policy.budget = 5s;
    queue.set_retry(policy);
    const auto start = clock_type::now();
    quorvel::call read = player.read(queue);
    const quorvel::result r = run_until_ready(queue, read);
    EXPECT_LT(since(start), 2s);
    EXPECT_EQ(r.category(), error_category::rate_limited);
    EXPECT_EQ(r.retry_after(), std::optional<std::chrono::seconds>(30));
    EXPECT_EQ(statuses("GET", kMe).size(), 1u);
}

// The first report reaches the store but its reply comes too late: the
// repeat carries the same request id, and the store keeps one report.
TEST_F(Retries, AWriteIsRepeatedWithTheSameIdsAndActsOnce) {
    const quorvel::publisher publisher = server();
    const std::string path = "/api/moderation/game-reports/v1/4201/server";
    const size_t reports_before = state().at("games").at(0).at("reports").size();
    add_fault({{"path", path}, {"method", "POST"}, {"delayMs", 800}, {"count", 1}});

    const std::string request_id = quorvel::new_uuid();
    quorvel::call report = publisher.report_player(queue, request_id, "mallory", quorvel::report_reason::cheating,
                                                   nullptr, "ada", nullptr, 300ms);
    const quorvel::result r = run_until_ready(queue, report);
    ASSERT_TRUE(r.ok()) << quorvel::to_string(r.category());
    EXPECT_EQ(r.attempts(), 2);

    // Both requests reach the store; the slow one is journalled when it ends.
    std::vector<json> sent;
    for (int i = 0; i < 100 && sent.size() < 2; ++i) {
        std::this_thread::sleep_for(20ms);
        sent = requests("POST", path);
    }
    ASSERT_EQ(sent.size(), 2u);
    for (const json& entry : sent) {
        EXPECT_EQ(entry.at("status"), 201);  // the second gets the first reply again
        EXPECT_EQ(entry.at("body").at("requestId"), request_id);
    }
    EXPECT_EQ(state().at("games").at(0).at("reports").size(), reports_before + 1);
}

// An unlock the store cannot recognise as a repeat: after a reply too late
// for the call it may have acted, so the queue does not send it again; a 503
// says it did not act, and is retried.
TEST_F(Retries, AnUnlockIsRepeatedOnlyWhenTheStoreDidNotAct) {
    const quorvel::publisher publisher = server();
    const std::string path = "/api/store/achievements/v1/unlocks";
    const auto unlock_with_retries = [&] {
        quorvel::call unlock = publisher.unlock(queue, e2e::kGame, "ada", "first-light", 300ms);
        return run_until_ready(queue, unlock);
    };

    add_fault({{"path", path}, {"method", "POST"}, {"delayMs", 800}, {"count", 1}});
    const quorvel::result late = unlock_with_retries();
    EXPECT_EQ(late.category(), error_category::timeout);
    EXPECT_EQ(late.attempts(), 1);
    std::vector<json> sent;
    for (int i = 0; i < 100 && sent.empty(); ++i) {
        std::this_thread::sleep_for(20ms);
        sent = requests("POST", path);
    }
    std::this_thread::sleep_for(300ms);  // past any back-off a repeat would have waited
    EXPECT_EQ(statuses("POST", path), std::vector<int>{200});  // it did act

    clear_journal();
    add_fault({{"path", path}, {"method", "POST"}, {"status", 503}, {"count", 1}});
    const quorvel::result refused_once = unlock_with_retries();
    EXPECT_TRUE(refused_once.ok()) << quorvel::to_string(refused_once.category());
    EXPECT_EQ(refused_once.attempts(), 2);
    EXPECT_EQ(statuses("POST", path), (std::vector<int>{503, 200}));
}

TEST_F(Retries, CancelEndsABackOffWaitAndSendsNothingMore) {
    const quorvel::player player = ada();
    add_fault({{"path", kMe}, {"method", "GET"}, {"status", 503}, {"retryAfter", 30}, {"count", -1}});
    quorvel::retry_policy policy = quick_policy();
    policy.budget = 60s;
    queue.set_retry(policy);
    quorvel::cancel_source stop;
    std::thread canceller([&] {
        std::this_thread::sleep_for(300ms);
        stop.cancel();
    });
    const auto start = clock_type::now();
    quorvel::call read = player.read(queue, stop.options());
    const quorvel::result r = run_until_ready(queue, read);
    const auto took = since(start);
    canceller.join();
    EXPECT_EQ(r.category(), error_category::cancelled);
    EXPECT_LT(took, 2s);
    EXPECT_EQ(statuses("GET", kMe), std::vector<int>{503});
}

// A cancel function of the game's own (not a cancel_source) also ends the wait.
TEST_F(Retries, AForeignCancelFunctionEndsTheWaitToo) {
    const quorvel::player player = ada();
    add_fault({{"path", kMe}, {"method", "GET"}, {"status", 503}, {"retryAfter", 30}, {"count", -1}});
    static std::atomic<bool> stop{false};
    stop = false;
    quorvel::call_options options{0, [](void*) { return stop.load() ? 1 : 0; }, nullptr};
    quorvel::retry_policy policy = quick_policy();
    policy.budget = 60s;
    queue.set_retry(policy);
    std::thread canceller([] {
        std::this_thread::sleep_for(300ms);
        stop = true;
    });
    const auto start = clock_type::now();
    quorvel::call read = player.read(queue, options);
    const quorvel::result r = run_until_ready(queue, read);
    canceller.join();
    EXPECT_EQ(r.category(), error_category::cancelled);
    EXPECT_LT(since(start), 2s);
    EXPECT_EQ(statuses("GET", kMe), std::vector<int>{503});
}

}  // namespace
}  // namespace cpp_helpers
