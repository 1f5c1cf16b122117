// The queue misused: NULL queues and calls, results taken twice, a second
// thread while one runs the queue, a queue freed with calls in every state,
// cancels after the end, and handles closed while their calls wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "owners.h"
#include "queue_wait.h"
#include "quorvel_game.h"
#include "raw_server.h"
#include "service_fixture.h"

namespace {

using json = nlohmann::json;
using qg_test::own;
using qg_test::queue_ptr;
using qg_test::result_ptr;
using clock_type = std::chrono::steady_clock;

// Puts a queue through wrong or badly timed uses and checks that each ends in a definite result,
// with no stray request sent. Calls are started on the queue, moved along by qg_queue_run and
// collected once, by qg_queue_take or qg_queue_next; the tests interfere at chosen points of that
// path. The fixture's scripted server gives replies, while a raw_server running silent() keeps
// calls unanswered for as long as a test needs them under way. Request counts on both servers show
// which calls really went out.
constexpr int kGame = 4021;
constexpr const char* kToken = "player-token-1";
constexpr const char* kApiKey = "publisher-key-1";
constexpr const char* kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
const json kMembership =
    json::parse(R"({"offerId":null,"active":false,"asOf":"2026-01-01T00:00:00Z","validUntil":null})");

// A refusal result: QG_INVALID_REQUEST with a detail, nothing else.
void expect_refusal(const qg_result* r, const char* detail_part) {
    // A fatal assertion leaves this helper only, not the test that called it. It must come first,
    // as the lines below read the result.
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(qg_result_error(r), QG_INVALID_REQUEST);
    // Status 0 and no attempts together show that the call was turned down before any exchange.
    EXPECT_EQ(qg_http_status(r), 0);
    EXPECT_EQ(qg_result_attempts(r), 0);
    ASSERT_NE(qg_result_detail(r), nullptr);
    EXPECT_NE(std::string(qg_result_detail(r)).find(detail_part), std::string::npos) << qg_result_detail(r);
}

// Gives each test a fresh queue beside the server and the player and publisher handles of
// service_test. As a member of the derived class, the queue is freed before the base part of the
// fixture is destroyed, unless a test resets it earlier.
class QueueMisuse : public qg_test::service_test {
protected:
    QueueMisuse() : service_test({kGame, kToken, kApiKey}) {}
    void SetUp() override {
        service_test::SetUp();
        qg_queue* raw = nullptr;
        // A fatal failure in SetUp makes the test body be skipped, so no test runs with an empty
        // queue pointer.
        ASSERT_EQ(qg_queue_create(&raw), QG_OK);
        queue.reset(raw);
    }
    result_ptr run_until_done(qg_call_id call) { return qg_test::run_until_done(queue.get(), call); }
    // Runs the queue (a finished call waits in it, so a run does not wait)
    // until the server has `requests` requests and 300 ms more: long enough
    // for a loopback reply to be read.
    void run_for_a_while_after_the_request(size_t requests = 1) {
        // Reaching this limit is not reported as a failure, so a test that depends on the requests
        // having arrived must check the count itself.
        const auto give_up = clock_type::now() + std::chrono::seconds(10);
        while (server.request_count() < requests && clock_type::now() < give_up) {
            qg_queue_run(queue.get(), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const auto until = clock_type::now() + std::chrono::milliseconds(300);
        while (clock_type::now() < until) {
            qg_queue_run(queue.get(), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    queue_ptr queue;
};

// Reads the request and says nothing until the server stops.
qg_test::connection_script silent() {
    return [](qg_test::raw_connection& c) {
        qg_test::raw_request request;
        // The 60 s pause outlasts each wait in these tests, including the runner's 20 s, so a call
        // to this store ends by a cancel or by freeing the queue and not by a reply.
        if (c.read_request(request)) c.pause(60000);
    };
}

TEST_F(QueueMisuse, ANullQueueIsRefusedByEveryFunction) {
    EXPECT_EQ(qg_queue_create(nullptr), QG_INVALID_REQUEST);
    EXPECT_EQ(qg_queue_run(nullptr, 0), QG_INVALID_REQUEST);
    const qg_retry_policy policy{};
    EXPECT_EQ(qg_queue_set_retry(nullptr, &policy), QG_INVALID_REQUEST);
    // Starts at 7 so that the 0 read back proves the function wrote it.
    qg_call_id id = 7;
    EXPECT_EQ(qg_queue_next(nullptr, &id), nullptr);
    EXPECT_EQ(id, 0u);
    const result_ptr taken(qg_queue_take(nullptr, 1));
    expect_refusal(taken.get(), "queue is NULL");
    EXPECT_EQ(qg_queue_cancel(nullptr, 1), QG_INVALID_REQUEST);
    EXPECT_EQ(qg_queue_cancel_all(nullptr), QG_INVALID_REQUEST);
    // Nothing is returned to check here or from qg_queue_free; the test passes these lines by
    // getting beyond them.
    qg_queue_wake(nullptr);
    EXPECT_EQ(qg_queue_pending(nullptr), 0u);
    qg_queue_free(nullptr);
    EXPECT_EQ(qg_result_attempts(nullptr), 0);

    // Every start form, with arguments that are good otherwise.
    qg_reporter* raw_reporter = nullptr;
    ASSERT_EQ(qg_reporter_open(server.base_url().c_str(), kGame, 7, kApiKey, &raw_reporter), QG_OK);
    const qg_test::reporter_ptr reporter(raw_reporter);
    qg_login* raw_login = nullptr;
    ASSERT_EQ(qg_login_begin(server.base_url().c_str(), "client", "http://localhost:8080/cb", 0, &raw_login), QG_OK);
    const qg_test::login_ptr login(raw_login);
    const std::string base = server.base_url();
    qg_player* p = player;
    qg_publisher* b = publisher;
    // The lambdas capture by reference, so the handles and strings above must outlive the loop
    // that runs them.
    const std::function<qg_call_id()> starts[] = {
        [&] { return qg_player_read_start(nullptr, p, nullptr); },
        [&] { return qg_player_membership_start(nullptr, p, nullptr); },
        [&] { return qg_player_beta_start(nullptr, p, nullptr); },
        [&] { return qg_publisher_read_start(nullptr, b, "p-1", nullptr); },
        [&] { return qg_player_friends_start(nullptr, p, nullptr, nullptr); },
        [&] { return qg_publisher_friends_start(nullptr, b, "p-1", nullptr, nullptr); },
        [&] { return qg_player_rankings_start(nullptr, p, nullptr); },
        [&] { return qg_player_standings_start(nullptr, p, "high_score", nullptr, 0, nullptr); },
        [&] { return qg_player_playtime_start(nullptr, p, kUuid, QG_PLAY_START, 0, nullptr); },
        [&] { return qg_publisher_redeem_start(nullptr, b, "ticket", nullptr); },
        [&] { return qg_publisher_ban_player_start(nullptr, b, kUuid, "p-1", "x", nullptr, nullptr, nullptr); },
        [&] { return qg_publisher_player_ban_start(nullptr, b, "p-1", nullptr); },
        [&] { return qg_player_report_player_start(nullptr, p, kUuid, "p-2", 0, nullptr, nullptr); },
        [&] {
            return qg_publisher_report_player_start(nullptr, b, kUuid, "p-2", 0, nullptr, nullptr, nullptr, nullptr);
        },
        [&] { return qg_publisher_report_status_start(nullptr, b, "rp_0123456789abcdef0123456789abcdef", nullptr); },
        [&] { return qg_publisher_submit_score_start(nullptr, b, "p-1", "c", 1, kUuid, nullptr); },
        [&] { return qg_publisher_unlock_start(nullptr, b, 7, "p-1", "c", nullptr); },
        [&] { return qg_reporter_report_start(nullptr, reporter.get(), 1, 0, 0, 0, -1, nullptr); },
        [&] { return qg_login_finish_start(nullptr, login.get(), "http://localhost:8080/cb?code=c&state=s", nullptr); },
        [&] { return qg_refresh_start(nullptr, base.c_str(), "client", "rt", nullptr); },
        [&] { return qg_revoke_start(nullptr, base.c_str(), "client", "rt", 1, nullptr); },
        [&] { return qg_session_sign_out_start(nullptr, nullptr, nullptr); },
    };
    // 0 is never the id of a started call, so it can stand for a start that left nothing on a
    // queue.
    for (const auto& start : starts) EXPECT_EQ(start(), 0u);
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(QueueMisuse, BadArgumentsOfAQueueAreRefused) {
    EXPECT_EQ(qg_queue_run(queue.get(), -1), QG_INVALID_REQUEST);
    for (int field = 0; field < 4; ++field) {
        // Made anew for each field, so that a single negative value is the sole fault in the
        // policy.
        qg_retry_policy policy{};
        (&policy.max_attempts)[field] = -1;
        EXPECT_EQ(qg_queue_set_retry(queue.get(), &policy), QG_INVALID_REQUEST) << field;
    }
    // A NULL policy is accepted, unlike a NULL queue.
    EXPECT_EQ(qg_queue_set_retry(queue.get(), nullptr), QG_OK);
}

TEST_F(QueueMisuse, AResultIsTakenOnceAndCallZeroIsNoCall) {
    // An id this queue never gave out gets a different detail from one whose result has been
    // collected, which is "taken already" further down.
    const result_ptr zero(qg_queue_take(queue.get(), 0));
    expect_refusal(zero.get(), "not on this queue");
    const result_ptr unknown(qg_queue_take(queue.get(), 12345));
    expect_refusal(unknown.get(), "not on this queue");
    // Cancelling an id that names no call is not an error.
    EXPECT_EQ(qg_queue_cancel(queue.get(), 0), QG_OK);

    reply_with(kMembership);
    const qg_call_id first = qg_player_membership_start(queue.get(), player, nullptr);
    const qg_call_id second = qg_player_membership_start(queue.get(), player, nullptr);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, first);
    // Running until the first call is done may finish the second as well, so the loop below looks
    // for a result before it runs the queue again.
    const result_ptr once = run_until_done(first);
    ASSERT_NE(once, nullptr);
    EXPECT_EQ(qg_result_error(once.get()), QG_OK);
    const result_ptr twice(qg_queue_take(queue.get(), first));
    expect_refusal(twice.get(), "taken already");

    // Taken by qg_queue_next, the same: gone from the queue.
    for (int pass = 0; pass < 100 && qg_queue_pending(queue.get()) > 0; ++pass) {
        // Cleared on each pass, so the id compared below can only have come from this
        // qg_queue_next.
        qg_call_id done = 0;
        if (const result_ptr r{qg_queue_next(queue.get(), &done)}) {
            EXPECT_EQ(done, second);
            break;
        }
        qg_queue_run(queue.get(), 50);
    }
    EXPECT_EQ(qg_queue_pending(queue.get()), 0u);
    qg_call_id none = 7;
    EXPECT_EQ(qg_queue_next(queue.get(), &none), nullptr);
    EXPECT_EQ(none, 0u);
    const result_ptr after_next(qg_queue_take(queue.get(), second));
    expect_refusal(after_next.get(), "taken already");
}

TEST_F(QueueMisuse, ASecondThreadIsRefusedWhileOneRunsTheQueue) {
    // The silent store keeps the call open, so the runner stays inside qg_queue_run while this
    // thread tries the other functions.
    qg_test::raw_server store(silent(), 2);
    qg_player* raw = nullptr;
    ASSERT_EQ(qg_player_open(store.base_url().c_str(), kGame, kToken, &raw), QG_OK);
    const qg_test::player_ptr slow_player(raw);
    // Started before the runner exists, because a start is refused while another thread runs the
    // queue.
    const qg_call_id call = qg_player_membership_start(queue.get(), slow_player.get(), nullptr);
    ASSERT_NE(call, 0u);

    std::atomic<int> ran{-1};
    // The runner waits until the call ends; it is itself refused while this
    // thread's pass below holds the queue, and tries again.
    std::thread runner([&] {
        // Set to the refusal so that the loop makes its first run.
        int rc = QG_INVALID_REQUEST;
        while (rc == QG_INVALID_REQUEST) rc = qg_queue_run(queue.get(), 20000);
        ran = rc;
    });
    // Until the runner holds the queue: a pass of this thread is refused.
    bool refused = false;
    for (int i = 0; i < 2000 && !refused; ++i) {
        // If the runner does not hold the queue yet, this pass succeeds and is tried again a
        // millisecond later, up to 2000 times.
        refused = qg_queue_run(queue.get(), 0) == QG_INVALID_REQUEST;
        if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Not fatal on purpose: returning here would destroy a thread that is still joinable, which
    // ends the whole program. The cancel and the join below must be reached.
    EXPECT_TRUE(refused);
    if (refused) {
        // Uses the fixture's player, so a start that slipped through could show up as a request on
        // the other server, which is checked at the end.
        EXPECT_EQ(qg_player_membership_start(queue.get(), player, nullptr), 0u);
        const qg_retry_policy policy{};
        EXPECT_EQ(qg_queue_set_retry(queue.get(), &policy), QG_INVALID_REQUEST);
        EXPECT_EQ(qg_queue_next(queue.get(), nullptr), nullptr);
        const result_ptr taken(qg_queue_take(queue.get(), call));
        expect_refusal(taken.get(), "in use on another thread");
    }
    // The count may be read while the other thread runs the queue. It is still 1, so the refused
    // start added no call.
    EXPECT_EQ(qg_queue_pending(queue.get()), 1u);
    // Cancel and wake are for any thread: the runner's wait ends with the call.
    for (int i = 0; i < 2000 && store.requests() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The wait above lets the request reach the store first, so the cancel hits a call that is
    // already under way.
    EXPECT_EQ(qg_queue_cancel(queue.get(), call), QG_OK);
    // The join comes before the take: the result can be collected here only once the runner has
    // let go of the queue.
    runner.join();
    // A cancelled call is no failure of the run; the cancellation shows in the call's own result.
    EXPECT_EQ(ran.load(), QG_OK);
    const result_ptr r(qg_queue_take(queue.get(), call));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(qg_result_error(r.get()), QG_CANCELLED);
    EXPECT_EQ(store.requests(), 1u);
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(QueueMisuse, AQueueFreedWithCallsInEveryStateFreesThemAtOnce) {
    qg_test::raw_server store(silent(), 4);
    qg_player* raw = nullptr;
    ASSERT_EQ(qg_player_open(store.base_url().c_str(), kGame, kToken, &raw), QG_OK);
    const qg_test::player_ptr slow_player(raw);
    reply_with(kMembership);
    qg_test::scripted_reply unavailable;
    unavailable.status = 503;
    unavailable.body = R"({"succeeded":false})";
    unavailable.headers = {{"Retry-After", "30"}};
    // Goes to the first request ahead of the standing reply set above, so the first call gets the
    // 503 and the later one to this server is answered.
    server.enqueue(unavailable);

    // Two attempts are allowed, so after the 503 the first call is not finished but waits to be
    // repeated.
    const qg_retry_policy policy{2, 0, 0, 0};
    ASSERT_EQ(qg_queue_set_retry(queue.get(), &policy), QG_OK);
    qg_player_membership_start(queue.get(), player, nullptr);  // 503, then pausing 30 s
    // The 503 must be used up before another call to this server starts, or the wrong call could
    // receive it.
    for (int pass = 0; pass < 100 && server.request_count() == 0; ++pass) qg_queue_run(queue.get(), 20);
    ASSERT_EQ(server.request_count(), 1u);
    for (int i = 0; i < 3; ++i) qg_player_membership_start(queue.get(), slow_player.get(), nullptr);  // sending
    qg_player_membership_start(queue.get(), player, nullptr);                                         // answered
    qg_player_standings_start(queue.get(), player, "Bad Code", nullptr, 0, nullptr);                  // refused at once
    // With the three already sending, these exceed the 256 exchanges that a queue has under way at
    // once, so a few stay unsent.
    for (int i = 0; i < 256; ++i)
        qg_player_membership_start(queue.get(), slow_player.get(), nullptr);  // some wait their turn
    for (int pass = 0; pass < 100 && store.requests() < 3; ++pass) qg_queue_run(queue.get(), 20);
    // Until the answered call has its reply read (it is left to the free).
    run_for_a_while_after_the_request(2);
    // One request from the pausing call and one from the answered call. The 30 s pause has not run
    // out, and the call with the bad code was never sent.
    EXPECT_EQ(server.request_count(), 2u);
    EXPECT_GE(store.requests(), 3u);
    // 1 pausing, 3 sending, 1 answered, 1 refused and 256 more make 262. A call counts as pending
    // until its result is taken, even when it has finished.
    EXPECT_EQ(qg_queue_pending(queue.get()), 262u);

    const auto before = clock_type::now();
    queue.reset();
    // Freeing must wait neither for the 30 s pause nor for the silent store, so a second is ample.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - before).count(), 1000);
}

TEST_F(QueueMisuse, ACancelAfterTheEndChangesNothing) {
    reply_with(kMembership);
    const qg_call_id call = qg_player_membership_start(queue.get(), player, nullptr);
    // A bad argument on a usable queue still yields an id, and the refusal is collected like any
    // other result. Only a start that the queue itself cannot accept returns 0.
    const qg_call_id refused = qg_player_standings_start(queue.get(), player, "Bad Code", nullptr, 0, nullptr);
    run_for_a_while_after_the_request();  // the reply read: finished, not taken
    EXPECT_EQ(qg_queue_cancel(queue.get(), call), QG_OK);
    EXPECT_EQ(qg_queue_cancel(queue.get(), refused), QG_OK);
    EXPECT_EQ(qg_queue_cancel_all(queue.get()), QG_OK);
    // Gives the late cancels a run in which they could take effect, before the results are
    // examined.
    EXPECT_EQ(qg_queue_run(queue.get(), 0), QG_OK);
    const result_ptr r(qg_queue_take(queue.get(), call));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(qg_result_error(r.get()), QG_OK) << qg_result_detail(r.get());
    EXPECT_NE(qg_result_membership(r.get()), nullptr);
    const result_ptr refusal(qg_queue_take(queue.get(), refused));
    // Still the original refusal, not QG_CANCELLED.
    EXPECT_EQ(qg_result_error(refusal.get()), QG_INVALID_REQUEST);
    // Cancelled after it was taken: nothing is left to change.
    EXPECT_EQ(qg_queue_cancel(queue.get(), call), QG_OK);
    EXPECT_EQ(qg_queue_run(queue.get(), 0), QG_OK);
    EXPECT_EQ(qg_queue_pending(queue.get()), 0u);
    // The membership call was sent once; the refused call and the runs after the cancels added
    // nothing.
    EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(QueueMisuse, AHandleClosedWhileItsCallWaitsLeavesTheCallWhole) {
    qg_reporter* raw_reporter = nullptr;
    ASSERT_EQ(qg_reporter_open(server.base_url().c_str(), kGame, 7, kApiKey, &raw_reporter), QG_OK);
    // The player's token, the publisher's key and the reporter's key are the
    // queue's own copies once the call has started.
    const qg_call_id read = qg_player_membership_start(queue.get(), player, nullptr);
    const qg_call_id ban = qg_publisher_player_ban_start(queue.get(), publisher, "p-1", nullptr);
    const qg_call_id report = qg_reporter_report_start(queue.get(), raw_reporter, 1, 0, 0, 0, -1, nullptr);
    // No run has taken place yet, so the requests are still unsent when the three handles close.
    // They have to be made from what the queue copied at the start.
    qg_player_close(player);
    // Cleared so that the fixture is not left holding a handle that is already closed.
    player = nullptr;
    qg_publisher_close(publisher);
    publisher = nullptr;
    qg_reporter_close(raw_reporter);

    reply_with(kMembership, 503);  // any reply: what matters is what was sent
    // The value is a std::string because the bearer text is joined on the spot; a plain pointer to
    // that temporary would dangle.
    const struct {
        qg_call_id call;
        const char* target;
        const char* header;
        std::string value;
    } cases[] = {
        {read, "/api/store/game-runtime/v1/4021/me/membership", "Authorization", std::string("Bearer ") + kToken},
        {ban, "/api/store/game-access/v1/4021/players/p-1/ban", "X-Api-Key", kApiKey},
        {report, "/api/store/server-reports/v1/4021/7", "X-Api-Key", kApiKey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const result_ptr r = run_until_done(c.call);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(qg_http_status(r.get()), 503) << qg_result_detail(r.get());
    }
    // Three calls make three requests: this queue has had no retry policy set, and the 503 is not
    // repeated.
    ASSERT_EQ(server.request_count(), 3u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        size_t seen = 0;
        for (const auto& sent : server.requests()) {
            // Requests are matched by target, as their order of arrival is not relied on.
            if (sent.target != c.target) continue;
            ++seen;
            EXPECT_EQ(sent.header(c.header), c.value);
        }
        // Without this count, a target that was never requested would pass with no header
        // compared.
        EXPECT_EQ(seen, 1u);
    }
}

}  // namespace
