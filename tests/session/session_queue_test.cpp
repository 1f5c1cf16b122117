// Calls on a queue with a session's player handle renew the token themselves:
// when it is due before they are sent, and once after a 401, with one refresh
// for every call that meets it.
#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "session_fixture.h"

namespace session_test {
namespace {

using Strings = std::vector<std::string>;

using qg_test::queue_ptr;

queue_ptr new_queue() {
    qg_queue* queue = nullptr;
    EXPECT_EQ(qg_queue_create(&queue), QG_OK);
    return queue_ptr(queue);
}

// Runs the queue until every call has finished; the results in start order.
std::vector<result_ptr> run_all(qg_queue* queue, const std::vector<qg_call_id>& calls) {
    std::vector<result_ptr> results(calls.size());
    for (int round = 0; round < 400; ++round) {
        bool all = true;
        for (size_t i = 0; i < calls.size(); ++i) {
            if (!results[i]) results[i].reset(qg_queue_take(queue, calls[i]));
            all = all && results[i] != nullptr;
        }
        if (all) return results;
        EXPECT_EQ(qg_queue_run(queue, 50), QG_OK);
    }
    ADD_FAILURE() << "the calls did not finish";
    return results;
}

TEST_F(PlayerSession, QueuedCallsMeetingAnExpiredTokenShareOneRefreshAfterTheir401s) {
    const session_ptr session = started();
    take(session.get());
    const taken handle = player(session.get());
    ASSERT_EQ(handle.error, QG_OK);
    expire_tokens();
    clear_journal();
    const queue_ptr queue = new_queue();
    std::vector<qg_call_id> calls;
    for (int i = 0; i < 4; ++i) calls.push_back(qg_player_read_start(queue.get(), handle.player.get(), nullptr));
    const auto results = run_all(queue.get(), calls);
    for (const auto& r : results) {
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(qg_result_error(r.get()), QG_OK) << qg_result_detail(r.get());
        EXPECT_EQ(qg_result_attempts(r.get()), 2);
    }
    EXPECT_EQ(statuses("POST", kToken), "200");
    // Each call met one 401 and then one 200, in whatever order the replies
    // came: a 401 that arrives after the refresh is sent again with the new
    // token, not refreshed again.
    std::vector<std::string> reads;
    std::istringstream said(statuses("GET", kMe));
    for (std::string status; said >> status;) reads.push_back(status);
    std::sort(reads.begin(), reads.end());
    EXPECT_EQ(reads, (Strings{"200", "200", "200", "200", "401", "401", "401", "401"}));
    EXPECT_FALSE(take(session.get()).empty());  // the rotated token reaches the game
}

TEST_F(PlayerSession, QueuedCallsRefreshADueTokenOnceBeforeTheyAreSent) {
    start_store(6);
    const session_ptr session = started();
    take(session.get());
    const taken handle = player(session.get());
    ASSERT_EQ(handle.error, QG_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(4700));  // due at 4.5 s, expires at 6 s
    clear_journal();
    const queue_ptr queue = new_queue();
    std::vector<qg_call_id> calls;
    for (int i = 0; i < 3; ++i) calls.push_back(qg_player_read_start(queue.get(), handle.player.get(), nullptr));
    for (const auto& r : run_all(queue.get(), calls)) {
        EXPECT_EQ(qg_result_error(r.get()), QG_OK) << qg_result_detail(r.get());
        EXPECT_EQ(qg_result_attempts(r.get()), 1);
    }
    // Never a 401, and one refresh for the three.
    EXPECT_EQ(wire(), (Strings{"POST /connect/token 200", std::string("GET ") + kMe + " 200",
                               std::string("GET ") + kMe + " 200", std::string("GET ") + kMe + " 200"}));
    EXPECT_FALSE(take(session.get()).empty());
}

TEST_F(PlayerSession, AResumedSessionGivesAQueuedHandleAtOnceAndItsFirstCallRefreshes) {
    const result_ptr tokens = sign_in();
    const session_ptr session = resumed(qg_result_tokens(tokens.get())->refresh_token);
    clear_journal();
    qg_player* handle = nullptr;
    ASSERT_EQ(qg_session_queued_player(session.get(), &handle), QG_OK);
    const player_ptr owned(handle);
    EXPECT_TRUE(wire().empty());  // nothing sent to make the handle
    // Without a token yet, a blocking call with it is refused before sending.
    EXPECT_EQ(qg_result_error(result_ptr(qg_player_read(handle, nullptr)).get()), QG_INVALID_REQUEST);
    const queue_ptr queue = new_queue();
    const auto results = run_all(queue.get(), {qg_player_read_start(queue.get(), handle, nullptr),
                                               qg_player_read_start(queue.get(), handle, nullptr)});
    for (const auto& r : results) EXPECT_EQ(qg_result_error(r.get()), QG_OK) << qg_result_detail(r.get());
    EXPECT_EQ(wire(), (Strings{"POST /connect/token 200", std::string("GET ") + kMe + " 200",
                               std::string("GET ") + kMe + " 200"}));
    EXPECT_FALSE(take(session.get()).empty());
    // A session that must sign in again gives no handle.
    const session_ptr refused = resumed("rt_not_a_token_of_this_store");
    ASSERT_EQ(qg_session_queued_player(refused.get(), &handle), QG_OK);
    const player_ptr doomed(handle);
    const auto failed = run_all(queue.get(), {qg_player_read_start(queue.get(), handle, nullptr)});
    EXPECT_NE(qg_result_error(failed[0].get()), QG_OK);
    EXPECT_EQ(qg_session_status(refused.get()), QG_SESSION_SIGN_IN_AGAIN);
    qg_player* none = nullptr;
    EXPECT_EQ(qg_session_queued_player(refused.get(), &none), QG_INVALID_REQUEST);
    EXPECT_EQ(none, nullptr);
}

TEST_F(PlayerSession, ARefreshSentFromAQueueOutlivesItsCallAndTheQueue) {
    const session_ptr session = started();
    take(session.get());
    const taken handle = player(session.get());
    ASSERT_EQ(handle.error, QG_OK);
    expire_tokens();
    add_fault({{"path", kToken}, {"method", "POST"}, {"delayMs", 600}, {"count", 1}});
    clear_journal();
    {
        const queue_ptr queue = new_queue();
        const qg_call_id call = qg_player_read_start(queue.get(), handle.player.get(), nullptr);
        for (int i = 0; i < 10; ++i) qg_queue_run(queue.get(), 20);  // the 401, then the refresh is sent
        qg_queue_cancel(queue.get(), call);
        const auto cancelled = run_all(queue.get(), {call});
        EXPECT_EQ(qg_result_error(cancelled[0].get()), QG_CANCELLED);
    }  // freeing the queue reads the refresh's reply
    EXPECT_EQ(statuses("POST", kToken), "200");
    EXPECT_FALSE(take(session.get()).empty());
    EXPECT_EQ(read_through(session.get()), QG_OK);  // the rotated token serves
    EXPECT_EQ(statuses("POST", kToken), "200");
}

TEST_F(PlayerSession, AQueuedCallOfASignedOutSessionIsRefusedAndAQueuedSignOutRevokes) {
    const session_ptr session = started();
    const taken handle = player(session.get());
    ASSERT_EQ(handle.error, QG_OK);
    const queue_ptr queue = new_queue();
    clear_journal();
    const auto signed_out = run_all(queue.get(), {qg_session_sign_out_start(queue.get(), session.get(), nullptr)});
    EXPECT_EQ(qg_result_error(signed_out[0].get()), QG_OK) << qg_result_detail(signed_out[0].get());
    EXPECT_EQ(wire(), (Strings{"POST /connect/revoke 200", "POST /connect/revoke 200"}));
    const auto refused = run_all(queue.get(), {qg_player_read_start(queue.get(), handle.player.get(), nullptr)});
    EXPECT_EQ(qg_result_error(refused[0].get()), QG_INVALID_REQUEST);
    EXPECT_EQ(wire().size(), 2u);
    // Nothing is left to revoke: a second sign-out sends nothing.
    const auto again = run_all(queue.get(), {qg_session_sign_out_start(queue.get(), session.get(), nullptr)});
    EXPECT_EQ(qg_result_error(again[0].get()), QG_OK);
    EXPECT_EQ(wire().size(), 2u);
}

TEST_F(PlayerSession, ASignOutThatFailedKeepsWhatItDidNotRevokeForTheNextOne) {
    // Blocking and queued alike: a refused revocation leaves its token (and
    // the one after it) in the session, and the next sign-out revokes them.
    const struct {
        const char* name;
        bool queued;
    } forms[] = {{"blocking", false}, {"queued", true}};
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        const session_ptr session = started();
        const queue_ptr queue = new_queue();
        const auto sign_out = [&] {
            if (!form.queued) return result_ptr(qg_session_sign_out(session.get(), nullptr));
            auto results = run_all(queue.get(), {qg_session_sign_out_start(queue.get(), session.get(), nullptr)});
            return std::move(results[0]);
        };
        add_fault({{"path", "/connect/revoke"}, {"method", "POST"}, {"status", 503}, {"count", 1}});
        clear_journal();
        EXPECT_EQ(qg_result_error(sign_out().get()), QG_SERVER);
        EXPECT_EQ(qg_session_status(session.get()), QG_SESSION_SIGNED_OUT);
        EXPECT_EQ(qg_result_error(sign_out().get()), QG_OK);
        EXPECT_EQ(wire(), (Strings{"POST /connect/revoke 503", "POST /connect/revoke 200", "POST /connect/revoke 200"}));
        EXPECT_EQ(qg_result_error(sign_out().get()), QG_OK);  // nothing left: nothing sent
        EXPECT_EQ(wire().size(), 3u);
    }
}

}  // namespace
}  // namespace session_test
