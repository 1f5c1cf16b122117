/*
 * Runs qg::run_service_call with small lambdas that fill a qg_result or throw, then reads the
 * outcome back through the C accessors. A normal return reads as QG_OK and opens the view picked
 * by the kind the lambda set. A thrown qg::failure brings its own category, other exceptions
 * become QG_PROTOCOL, and std::bad_alloc gives no result at all. Each non-null result belongs to
 * the test, which ends it with qg_result_free after the last read.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "core/call_frame.h"

namespace {

TEST(ResultAccessors, AcceptNull) {
    // Null is what run_service_call returns when memory runs out, so it has to read as a failed
    // call and not as QG_OK.
    EXPECT_EQ(qg_result_error(nullptr), QG_TRANSPORT);
    EXPECT_EQ(qg_http_status(nullptr), 0);
    EXPECT_EQ(qg_retry_after(nullptr), -1);
    EXPECT_EQ(qg_error_code(nullptr), nullptr);
    // -1 keeps "no player record" apart from a real flag, which reads 1 for a banned player.
    EXPECT_EQ(qg_result_player_banned(nullptr), -1);
    EXPECT_EQ(qg_result_tokens(nullptr), nullptr);
    EXPECT_EQ(qg_result_player(nullptr), nullptr);
    EXPECT_EQ(qg_result_membership(nullptr), nullptr);
    EXPECT_EQ(qg_result_beta(nullptr), nullptr);
    EXPECT_EQ(qg_result_play(nullptr), nullptr);
    EXPECT_EQ(qg_result_award(nullptr), nullptr);
    EXPECT_EQ(qg_result_redemption(nullptr), nullptr);
    EXPECT_EQ(qg_result_server(nullptr), nullptr);
    EXPECT_EQ(qg_result_friends(nullptr), nullptr);
    EXPECT_EQ(qg_result_rankings(nullptr), nullptr);
    EXPECT_EQ(qg_result_standings(nullptr), nullptr);
    EXPECT_EQ(qg_result_score(nullptr), nullptr);
    EXPECT_EQ(qg_result_conduct_report(nullptr), nullptr);
    EXPECT_EQ(qg_result_ban(nullptr), nullptr);
    EXPECT_EQ(qg_result_player_ban(nullptr), nullptr);
    qg_result_free(nullptr);
}

TEST(CallFrame, SuccessHandsOutOnlyTheViewOfItsKind) {
    qg_result* r = qg::run_service_call([](qg_result& result) {
        result.player.game_id = 7;
        result.banned = true;
        result.kind = qg::result_kind::player;
    });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(qg_result_error(r), QG_OK);
    ASSERT_NE(qg_result_player(r), nullptr);
    EXPECT_EQ(qg_result_player(r)->game_id, 7);
    EXPECT_EQ(qg_result_player_banned(r), 1);
    EXPECT_EQ(qg_result_membership(r), nullptr);
    EXPECT_EQ(qg_result_beta(r), nullptr);
    EXPECT_EQ(qg_error_code(r), nullptr);
    qg_result_free(r);
}

TEST(CallFrame, FailureKeepsTheRecordedStatusWhenItCarriesNone) {
    qg_result* r = qg::run_service_call([](qg_result& result) {
        result.http_status = 200;
        // The kind is already set when the call fails, so the membership view has to stay closed
        // because of the error, not because the kind is missing.
        result.kind = qg::result_kind::membership;  // reached before the fault
        qg::fail(QG_PROTOCOL);
    });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(qg_result_error(r), QG_PROTOCOL);
    EXPECT_EQ(qg_http_status(r), 200);
    EXPECT_EQ(qg_retry_after(r), -1);
    EXPECT_EQ(qg_result_membership(r), nullptr);
    EXPECT_EQ(qg_result_player_banned(r), -1);
    qg_result_free(r);
}

TEST(CallFrame, FailureFromAResponseCarriesStatusAndRetryAfter) {
    qg_result* r = qg::run_service_call([](qg_result&) { throw qg::failure{QG_RATE_LIMITED, 429, 30}; });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(qg_result_error(r), QG_RATE_LIMITED);
    EXPECT_EQ(qg_http_status(r), 429);
    EXPECT_EQ(qg_retry_after(r), 30);
    qg_result_free(r);
}

TEST(CallFrame, OtherExceptionsBecomeProtocolAndOutOfMemoryNull) {
    qg_result* r = qg::run_service_call([](qg_result&) { throw std::runtime_error("reader"); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(qg_result_error(r), QG_PROTOCOL);
    qg_result_free(r);
    // An int does not derive from std::exception, so only a catch-all handler keeps it from
    // leaving the call.
    r = qg::run_service_call([](qg_result&) { throw 42; });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(qg_result_error(r), QG_PROTOCOL);
    qg_result_free(r);
    EXPECT_EQ(qg::run_service_call([](qg_result&) { throw std::bad_alloc(); }), nullptr);
}

}  // namespace
