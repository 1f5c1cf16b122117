// Every kind of refusal the store makes, as the library hands it to the
// caller: category, HTTP status, the store's error code and Retry-After,
// checked against what the simulator's journal says went over the wire.
#include <functional>
#include <string>
#include <vector>

#include "sim_fixture.h"

namespace e2e {
namespace {

// Provokes refusals through the library's C calls and compares what the result reports with what
// the simulator's journal recorded. The table test makes one refused call per row; the other tests
// need state left by an earlier call, an injected fault or a time limit. Each test gets a fresh
// simulator from the fixture, but the rows of one test share it, so the loops clear the journal
// before each case and count entries from there. Results are often read after the temporary handle
// that made them is gone, so the tests rely on a result outliving its handle.
const char kUnknownReport[] = "rp_00000000000000000000000000000000";
// Used for play sessions, bans and reports alike. The table can repeat it because every row with
// this id expects a refusal, and the conflict test begins on a new simulator.
const char kRequestId[] = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";

// The call receives the fixture as an argument, so the lambdas capture nothing and each opens the
// handle it needs. The returned result belongs to the loop, which wraps it in result_ptr.
struct refusal_case {
    const char* name;
    std::function<qg_result*(StoreSim&)> call;
    std::string expected;  // outcome(): category, status, code
    std::string request;   // wire(): what the store received and answered
};

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class Refusals : public StoreSim {};

TEST_F(Refusals, EachRefusalReachesTheCallerWithItsCategoryStatusAndCode) {
    // Handles are opened for game 4201, the fixture's default. A credential of another game is
    // therefore still sent to 4201's path and gets 403 wrong_game, while an unknown credential
    // gets 401.
    const std::vector<refusal_case> cases = {
        {"unknown access token",
         [](StoreSim& s) { return qg_player_read(s.player("no-such-token").get(), nullptr); },
         "unauthenticated 401 invalid_token", "GET /api/store/game-runtime/v1/4201/me 401"},
        {"unknown API key",
         [](StoreSim& s) { return qg_publisher_read(s.publisher("no-such-key").get(), "ada", nullptr); },
         "unauthenticated 401 invalid_api_key", "GET /api/store/game-access/v1/4201/players/ada 401"},
        {"access token of another game",
         [](StoreSim& s) { return qg_player_beta(s.player("demo-token-ada-arena").get(), nullptr); },
         "forbidden 403 wrong_game", "GET /api/store/game-runtime/v1/4201/me/beta 403"},
        {"API key of another game",
         [](StoreSim& s) { return qg_publisher_player_ban(s.publisher("arena-publisher-key").get(), "ada", nullptr); },
         "forbidden 403 wrong_game", "GET /api/store/game-access/v1/4201/players/ada/ban 403"},
        {"ticket of another game",
         [](StoreSim& s) { return qg_publisher_redeem(s.publisher().get(), "demo-ticket-arena", nullptr); },
         "forbidden 403 wrong_game", "POST /api/store/tickets/v1/redeem 403"},
        {"banned player starting to play",
         [](StoreSim& s) {
             // A start with sequence 0 is accepted for ada in the conflict test below, so what is
             // refused here is the player, not the event.
             return qg_player_playtime(s.player("demo-token-mallory").get(), kRequestId, QG_PLAY_START, 0, nullptr);
         },
         "forbidden 403 player_banned", std::string("POST /api/store/game-runtime/v1/4201/playtime/") + kRequestId +
                                            "/events 403"},
        {"unknown player",
         [](StoreSim& s) { return qg_publisher_friends(s.publisher().get(), "nobody", nullptr, nullptr); },
         "not_found 404 player_not_found", "GET /api/store/game-access/v1/4201/players/nobody/friends 404"},
        {"unknown report",
         [](StoreSim& s) { return qg_publisher_report_status(s.publisher().get(), kUnknownReport, nullptr); },
         "not_found 404 report_not_found",
         std::string("GET /api/moderation/game-reports/v1/4201/server/") + kUnknownReport + " 404"},
        {"ban naming an unknown report",
         [](StoreSim& s) {
             // The report id does not show in the journalled path, so only the error code tells
             // that the report, and not the player, was missing.
             return qg_publisher_ban_player(s.publisher().get(), kRequestId, "linus", "cheating", nullptr,
                                            kUnknownReport, nullptr);
         },
         "not_found 404 report_not_found", "POST /api/store/game-bans/v1/4201 404"},
        {"unknown ranking",
         [](StoreSim& s) { return qg_player_standings(s.player().get(), "no-such-board", nullptr, 0, nullptr); },
         "not_found 404 ranking_not_found", "GET /api/store/game-runtime/v1/4201/rankings/no-such-board/standings 404"},
        {"unknown ticket",
         [](StoreSim& s) { return qg_publisher_redeem(s.publisher().get(), "no-such-ticket", nullptr); },
         "not_found 404 ticket_not_found", "POST /api/store/tickets/v1/redeem 404"},
        {"heartbeat of a session never started",
         [](StoreSim& s) {
             // The banned player's start above used the same id but was refused, so there is still
             // no session for this heartbeat to join.
             return qg_player_playtime(s.player().get(), kRequestId, QG_PLAY_HEARTBEAT, 1, nullptr);
         },
         "not_found 404 session_not_found",
         std::string("POST /api/store/game-runtime/v1/4201/playtime/") + kRequestId + "/events 404"},
        {"player reporting themselves",
         [](StoreSim& s) {
             // player() uses ada's token unless told otherwise, so naming ada makes reporter and
             // subject the same person.
             return qg_player_report_player(s.player().get(), kRequestId, "ada", QG_REPORT_REASON_SPAM, nullptr,
                                            nullptr);
         },
         "invalid_request 422 cannot_report_self", "POST /api/moderation/game-reports/v1/4201 422"},
        {"server report with the reporter as subject",
         [](StoreSim& s) {
             // A server is not a player, so the reporter is passed as an argument; linus is given
             // both as the reported player and as the reporter.
             return qg_publisher_report_player(s.publisher().get(), kRequestId, "linus", QG_REPORT_REASON_THREATS,
                                               nullptr, "linus", nullptr, nullptr);
         },
         "invalid_request 422 cannot_report_self", "POST /api/moderation/game-reports/v1/4201/server 422"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear_journal();
        const result_ptr r(c.call(*this));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(outcome(r.get()), c.expected);
        // -1 means the reply had no Retry-After. Zero is a value of its own, as the 500 case in
        // the fault test shows.
        EXPECT_EQ(qg_retry_after(r.get()), -1);
        const json requests = journal();
        // One entry also proves that the library did not repeat the refused call by itself.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(wire(requests[0]), c.request);
        // The refusal came from the store's own rules, not from an injected fault.
        EXPECT_EQ(requests[0].at("fault"), false);
    }
}

TEST_F(Refusals, TicketsNeverAppearInTheJournal) {
    const result_ptr r(qg_publisher_redeem(publisher().get(), "demo-ticket-ada", nullptr));
    ASSERT_EQ(qg_result_error(r.get()), QG_OK);
    const json requests = journal();
    ASSERT_EQ(requests.size(), 1u);
    // Comparing the whole body, not just one field, also rules out a second field that repeats the
    // ticket.
    EXPECT_EQ(requests[0].at("body"), json({{"ticket", "(masked)"}}));
    EXPECT_EQ(requests[0].at("caller"), "publisher:Demo Studio");
}

// A second redemption of a single-use ticket, and a report sent again
// after its session ended, conflict with the state the first call left.
TEST_F(Refusals, StateConflictsAreConflicts) {
    // Both redemptions use one handle, so only the ticket's state differs between them.
    const publisher_ptr server = publisher();
    const result_ptr first(qg_publisher_redeem(server.get(), "demo-ticket-single-use", nullptr));
    ASSERT_EQ(qg_result_error(first.get()), QG_OK);
    const result_ptr again(qg_publisher_redeem(server.get(), "demo-ticket-single-use", nullptr));
    EXPECT_EQ(outcome(again.get()), "conflict 409 ticket_redeemed");

    const player_ptr ada = player();
    for (const auto& [kind, sequence] : {std::pair{QG_PLAY_START, 0}, std::pair{QG_PLAY_END, 1}}) {
        const result_ptr r(qg_player_playtime(ada.get(), kRequestId, kind, sequence, nullptr));
        ASSERT_EQ(qg_result_error(r.get()), QG_OK);
    }
    // Sequence 2 has not been used yet. Sending 0 or 1 again could fail as sequence_reused instead
    // and would not show that the ended session is the cause.
    const result_ptr late(qg_player_playtime(ada.get(), kRequestId, QG_PLAY_HEARTBEAT, 2, nullptr));
    EXPECT_EQ(outcome(late.get()), "conflict 409 session_ended");
}

struct fault_case {
    int status;
    int retry_after;
    std::string expected;
};

TEST_F(Refusals, InjectedFaultsCarryRetryAfterAndPassAfterTheirCount) {
    const fault_case cases[] = {
        {429, 7, "rate_limited 429 rate_limited"},
        {503, 30, "server 503 service_unavailable"},
        {500, 0, "server 500 internal_error"},
    };
    const player_ptr ada = player();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        clear_journal();
        // The wildcard covers me/membership, and a count of 1 lets the fault hit only the first of
        // the two calls below.
        add_fault({{"path", "/api/store/game-runtime/v1/4201/me/*"},
                   {"method", "GET"},
                   {"status", c.status},
                   {"retryAfter", c.retry_after},
                   {"count", 1}});
        const result_ptr faulted(qg_player_membership(ada.get(), nullptr));
        EXPECT_EQ(outcome(faulted.get()), c.expected);
        EXPECT_EQ(qg_retry_after(faulted.get()), c.retry_after);
        EXPECT_EQ(qg_result_membership(faulted.get()), nullptr);

        // Sent at once on the same handle, without waiting out the 7 or 30 seconds: Retry-After is
        // reported to the caller and the fault is already used up.
        const result_ptr next(qg_player_membership(ada.get(), nullptr));
        ASSERT_EQ(qg_result_error(next.get()), QG_OK);
        EXPECT_EQ(qg_retry_after(next.get()), -1);
        ASSERT_NE(qg_result_membership(next.get()), nullptr);
        EXPECT_STREQ(qg_result_membership(next.get())->offer_id, "lanternfall-plus");

        const json requests = journal();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(wire(requests[0]), "GET /api/store/game-runtime/v1/4201/me/membership " + std::to_string(c.status));
        // A faulted request is journalled too, and this flag tells it from a refusal by the
        // store's rules.
        EXPECT_EQ(requests[0].at("fault"), true);
        EXPECT_EQ(wire(requests[1]), "GET /api/store/game-runtime/v1/4201/me/membership 200");
        EXPECT_EQ(requests[1].at("fault"), false);
    }
}

TEST_F(Refusals, ASlowStoreEndsTheCallAtItsTimeLimit) {
    // The delay is five times the call's limit of 300 ms, which leaves 1200 ms of slack on a slow
    // machine.
    add_fault({{"path", "/api/store/game-runtime/v1/4201/rankings"}, {"delayMs", 1500}, {"count", 1}});
    // Value-initialised, so the cancel function and its context are null and only the time limit
    // can end the call.
    qg_call_options options{};
    options.timeout_ms = 300;
    const result_ptr r(qg_player_rankings(player().get(), &options));
    EXPECT_EQ(qg_result_error(r.get()), QG_TIMEOUT);
    // No reply head arrived before the limit, so there is no status to report.
    EXPECT_EQ(qg_http_status(r.get()), 0);
}

}  // namespace
}  // namespace e2e
