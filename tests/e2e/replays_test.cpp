// Caller-chosen ids against the store: sent again with the same content they
// get the first reply again (the same server-made ids and times), with other
// content a conflict, for every call that carries such an id.
#include <functional>
#include <string>
#include <vector>

#include "sim_fixture.h"

namespace e2e {
namespace {

// Makes each id-carrying call three times, twice with the same content and once with other
// content, and expects the first reply, the same reply and a conflict. Each row supplies the call
// and a function that turns the payload into one string, including ids or times made by the
// server, so equal strings mean a replay and not a second execution. Rows share one simulator;
// this id can serve several of them because scores, bans, player reports and play sessions do not
// share their ids with each other.
const char kId[] = "9b2e3c1a-7d4f-4e8a-b5c6-0123456789ab";
// Player and server reports share the game's request ids.
const char kServerReportId[] = "5d1c0a6e-2b3f-4c7d-8e9f-a0b1c2d3e4f5";

// For each row the order is setup, call with false twice, then call with true. Requests made by
// setup are not counted, because the journal is cleared after it.
struct replay_case {
    const char* name;
    std::function<void(StoreSim&)> setup;                    // may be empty
    std::function<qg_result*(StoreSim&, bool other)> call;  // the same id; other content when `other`
    std::function<std::string(const qg_result*)> reply;     // the payload, server-made parts included
    int status;                                              // of the first reply
    std::string conflict;                                    // outcome() with other content
};

// The time and the improved flag are included because a score recorded a second time could change
// them even though the score is equal. Without a payload the outcome is returned, so a failed
// comparison still says why.
std::string score_reply(const qg_result* r) {
    const qg_score* s = qg_result_score(r);
    if (s == nullptr) return "no score: " + outcome(r);
    return std::string(s->category) + " " + std::to_string(s->score) + " best " + std::to_string(s->best_score) +
           " improved " + std::to_string(s->improved) + " at " + s->submitted_at_utc;
}

// Ban id, revision and issue time would give away a second ban issued for the same command.
std::string ban_reply(const qg_result* r) {
    const qg_ban* b = qg_result_ban(r);
    if (b == nullptr) return "no ban: " + outcome(r);
    return std::string(b->record.ban_id) + " " + b->outcome + " revision " + std::to_string(b->record.revision) +
           " at " + b->record.issued_at_utc;
}

// The report id carries the proof here: a report filed anew would get another one.
std::string report_reply(const qg_result* r) {
    const qg_conduct_report* c = qg_result_conduct_report(r);
    if (c == nullptr) return "no report: " + outcome(r);
    return std::string(c->report_id) + " " + c->state;
}

// The total is included so that a heartbeat counted twice could show up as extra seconds.
std::string play_reply(const qg_result* r) {
    const qg_play_session* p = qg_result_play(r);
    if (p == nullptr) return "no session: " + outcome(r);
    return std::string(p->session_id) + " " + std::to_string(p->total_seconds) + " s, active " +
           std::to_string(p->active);
}

// Generation and sequence are equal in both replies anyway; only the time of receipt can tell a
// replay from a report taken in again.
std::string receipt_reply(const qg_result* r) {
    const qg_server_report* s = qg_result_server(r);
    if (s == nullptr) return "no receipt: " + outcome(r);
    return std::to_string(s->generation) + "/" + std::to_string(s->sequence) + " at " + s->received_at_utc;
}

// Opens a new reporter for each call, so the replay cannot depend on anything kept in a handle.
// Only the player count varies: 3 and then 4 players under the same generation and sequence make
// the conflict.
qg_result* report_status(StoreSim& s, int players) {
    qg_reporter* handle = nullptr;
    EXPECT_EQ(qg_reporter_open(s.base_url.c_str(), kGame, 9, kApiKey, &handle), QG_OK);
    const reporter_ptr reporter(handle);
    return qg_reporter_report(reporter.get(), 3, 1, 1, players, 16, nullptr);
}

TEST_F(StoreSim, ReusedIdsReplayTheFirstReplyAndConflictWithOtherContent) {
    const std::vector<replay_case> cases = {
        {"score request id", nullptr,
         [](StoreSim& s, bool other) {
             // The other score is higher on purpose: 15900 would beat 15800, yet the reused id
             // must still make it a conflict.
             return qg_publisher_submit_score(s.publisher().get(), "ada", "high-score", other ? 15900 : 15800, kId,
                                              nullptr);
         },
         score_reply, 200, "conflict 409 request_id_reused"},
        {"ban command id", nullptr,
         [](StoreSim& s, bool other) {
             return qg_publisher_ban_player(s.publisher().get(), kId, "edsger", other ? "spam" : "cheating", nullptr,
                                            nullptr, nullptr);
         },
         ban_reply, 200, "conflict 409 command_id_reused"},
        {"player report request id", nullptr,
         [](StoreSim& s, bool other) {
             return qg_player_report_player(s.player().get(), kId, "mallory",
                                            other ? QG_REPORT_REASON_SPAM : QG_REPORT_REASON_HARASSMENT, nullptr,
                                            nullptr);
         },
         report_reply, 201, "conflict 409 request_id_reused"},
        {"server report request id", nullptr,
         [](StoreSim& s, bool other) {
             // Only the free text differs, so even a change outside the reason and the players
             // counts as other content.
             return qg_publisher_report_player(s.publisher().get(), kServerReportId, "mallory", QG_REPORT_REASON_CHEATING, nullptr,
                                               "ada", other ? "second look" : "first look", nullptr);
         },
         report_reply, 201, "conflict 409 request_id_reused"},
        {"play event sequence",
         [](StoreSim& s) {
             // Without a started session the heartbeat in the call would be refused with 404
             // session_not_found.
             const result_ptr start(qg_player_playtime(s.player().get(), kId, QG_PLAY_START, 0, nullptr));
             ASSERT_EQ(qg_result_error(start.get()), QG_OK) << outcome(start.get());
         },
         [](StoreSim& s, bool other) {
             // Sequence 1 is first taken by a heartbeat, so an end event under the same number
             // conflicts instead of ending the session.
             return qg_player_playtime(s.player().get(), kId, other ? QG_PLAY_END : QG_PLAY_HEARTBEAT, 1, nullptr);
         },
         play_reply, 200, "conflict 409 sequence_reused"},
        {"server status generation and sequence", nullptr,
         [](StoreSim& s, bool other) { return report_status(s, other ? 4 : 3); }, receipt_reply, 200,
         "conflict 409 sequence_reused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Most rows have no setup, and calling an empty std::function would throw.
        if (c.setup) c.setup(*this);
        clear_journal();
        const result_ptr first(c.call(*this, false));
        ASSERT_EQ(qg_result_error(first.get()), QG_OK) << outcome(first.get());
        const result_ptr replayed(c.call(*this, false));
        ASSERT_EQ(qg_result_error(replayed.get()), QG_OK) << outcome(replayed.get());
        EXPECT_EQ(c.reply(replayed.get()), c.reply(first.get()));
        const result_ptr conflicting(c.call(*this, true));
        EXPECT_EQ(outcome(conflicting.get()), c.conflict);

        const json requests = journal();
        ASSERT_EQ(requests.size(), 3u);
        // Built from the first entry, so the checks below also require that all three calls used
        // the same method and path.
        const std::string request = requests[0].at("method").get<std::string>() + " " +
                                    requests[0].at("path").get<std::string>();
        EXPECT_EQ(wire(requests[0]), request + " " + std::to_string(c.status));
        // A replay repeats the status as well: a report answers 201 both times, not 200 the second
        // time.
        EXPECT_EQ(wire(requests[1]), request + " " + std::to_string(c.status));
        EXPECT_EQ(wire(requests[2]), request + " 409");
        // Equal bodies show that the library adds nothing of its own that varies between calls;
        // the next check shows that the third call really carried other content.
        EXPECT_EQ(requests[0].at("body"), requests[1].at("body"));
        EXPECT_NE(requests[0].at("body"), requests[2].at("body"));
    }
}

}  // namespace
}  // namespace e2e
