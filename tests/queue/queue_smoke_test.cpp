// The call queue's own rules: taking results, refusals at the start, cancels,
// waking a run.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "queue_wait.h"
#include "service_fixture.h"

namespace {

using qg_test::result_ptr;
using json = nlohmann::json;

// Each test gets its own queue beside the base fixture's server. The queue is created after the
// base is set up and freed before the base is torn down, so it does not outlive the handles its
// calls were started with.
class QueueBasics : public qg_test::service_test {
protected:
    QueueBasics() : service_test({4021, "player-token-1", "publisher-key-1"}) {}
    void SetUp() override {
        service_test::SetUp();
        ASSERT_EQ(qg_queue_create(&queue), QG_OK);
    }
    void TearDown() override {
        qg_queue_free(queue);
        service_test::TearDown();
    }
    result_ptr wait_for(qg_call_id call) { return qg_test::run_until_done(queue, call); }
    qg_queue* queue = nullptr;
};

TEST_F(QueueBasics, AQueuedReadGivesTheBlockingResult) {
    reply_with(json::parse(R"({"offerId":null,"active":false,"asOf":"2026-01-01T00:00:00Z","validUntil":null})"));
    const qg_call_id call = qg_player_membership_start(queue, player, nullptr);
    ASSERT_NE(call, 0u);
    const result_ptr r = wait_for(call);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(qg_result_error(r.get()), QG_OK) << qg_result_detail(r.get());
    ASSERT_NE(qg_result_membership(r.get()), nullptr);
    EXPECT_EQ(qg_result_attempts(r.get()), 1);
    expect_player_get("/api/store/game-runtime/v1/4021/me/membership");
    EXPECT_EQ(qg_queue_pending(queue), 0u);
}

TEST_F(QueueBasics, ARefusedCallFinishesAtOnceAndSendsNothing) {
    // The space in the code makes the arguments unfit to send. The start still gives a nonzero id,
    // so a caller learns of the refusal from the result, in the same way as any other outcome.
    const qg_call_id call = qg_player_standings_start(queue, player, "Bad Code", nullptr, 10, nullptr);
    ASSERT_NE(call, 0u);
    // A limit of 0 leaves no time to wait, which is enough here because the refusal needs no reply
    // from the server.
    EXPECT_EQ(qg_queue_run(queue, 0), QG_OK);
    qg_call_id done = 0;
    const result_ptr r(qg_queue_next(queue, &done));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(done, call);
    EXPECT_EQ(qg_result_error(r.get()), QG_INVALID_REQUEST);
    EXPECT_EQ(qg_result_attempts(r.get()), 0);
    EXPECT_EQ(server.request_count(), 0u);
    const result_ptr again(qg_queue_take(queue, call));
    EXPECT_EQ(qg_result_error(again.get()), QG_INVALID_REQUEST);
}

TEST_F(QueueBasics, ACancelledCallEndsCancelled) {
    qg_test::scripted_reply slow;
    slow.status = 200;
    slow.body = R"({"succeeded":true,"data":[]})";
    // Far longer than the 100 ms run below, so the call is still waiting for its reply when it is
    // cancelled.
    slow.delay_ms = 3000;
    server.set_reply(slow);
    const qg_call_id call = qg_player_rankings_start(queue, player, nullptr);
    EXPECT_EQ(qg_queue_run(queue, 100), QG_OK);
    EXPECT_EQ(qg_queue_cancel(queue, call), QG_OK);
    // The cancel reports only that it was accepted; the call's own result still has to be
    // collected from the queue.
    const result_ptr r = wait_for(call);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(qg_result_error(r.get()), QG_CANCELLED);
}

TEST_F(QueueBasics, AWakeEndsARunsWaitAtOnceFromAnyThread) {
    const auto run_took_ms = [&](int limit_ms) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(qg_queue_run(queue, limit_ms), QG_OK);
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    };
    // Woken before: the next run returns at once, and only that one.
    qg_queue_wake(queue);
    // A wake that finds no run waiting is kept for the next one. The second run then waits out its
    // 200 ms; 190 leaves room for timer rounding.
    EXPECT_LT(run_took_ms(20000), 1000);
    EXPECT_GE(run_took_ms(200), 190);

    // Woken from another thread while the run waits with nothing to do.
    std::thread waker([&] {
        // Gives the run below time to begin its wait. Should the wake come first all the same, it
        // is kept and the run still ends early.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        qg_queue_wake(queue);
    });
    EXPECT_LT(run_took_ms(20000), 5000);
    // The thread uses the queue and this frame by reference, so it must end before either goes.
    waker.join();
    EXPECT_EQ(qg_queue_pending(queue), 0u);
}

}  // namespace
