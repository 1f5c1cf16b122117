// The player's access record, membership and beta access, read with the
// player's token; and any player's access record, read with the API key.
#include <string>
#include <string_view>

#include "core/client_handle.h"
#include "queue/start.h"
#include "records/access_records.h"
#include "transport/call_plan.h"
#include "transport/readers.h"
#include "transport/url.h"

namespace {

// NULL handle first, then one GET of `suffix` under the game's runtime root.
qg::call_plan read_me(qg_player* player, const char* suffix) {
    // This check has to stay ahead of the next statement, which dereferences player twice: for the
    // service plan and for its game id.
    if (player == nullptr) qg::refuse("player", "is NULL");
    return qg::service_plan(*player, qg::runtime_path(player->game_id) + suffix, qg::kBearerPrefix,
                            qg::repeat_class::read);
}

// Builds the plan in two steps: read_me checks the handle and sets up the GET, then the reads
// table and the reader for its answer are attached. The capture of player->game_id has no NULL
// check of its own and relies on read_me having run first.
qg::call_plan player_read(qg_player* player) {
    qg::call_plan plan = read_me(player, "/me");
    plan.reads = &qg::kPlayerRecordReads;
    // The reader takes its own game value at this point, so it does not go back to the player
    // handle when the answer is read.
    plan.read = [game = player->game_id](qg_result& r, qg::owned_json& data) {
        qg::read_player_record(r, data, game);
    };
    return plan;
}

qg::call_plan player_membership(qg_player* player) {
    qg::call_plan plan = read_me(player, "/me/membership");
    plan.reads = &qg::kMembershipReads;
    // Captures nothing, since read_membership takes no game to compare with, unlike the readers of
    // the access record and beta access.
    plan.read = [](qg_result& r, qg::owned_json& data) {
        r.membership = qg::read_membership(r, data);
        r.kind = qg::result_kind::membership;
    };
    return plan;
}

qg::call_plan player_beta(qg_player* player) {
    qg::call_plan plan = read_me(player, "/me/beta");
    plan.reads = &qg::kBetaAccessReads;
    // The kind is set after the record is read, so a read left by an exception does not mark the
    // result as beta.
    plan.read = [game = player->game_id](qg_result& r, qg::owned_json& data) {
        r.beta = qg::read_beta_access(r, data, game);
        r.kind = qg::result_kind::beta;
    };
    return plan;
}

qg::call_plan publisher_read(qg_publisher* publisher, const char* subject) {
    if (publisher == nullptr) qg::refuse("publisher", "is NULL");
    qg::call_plan plan = qg::service_plan(*publisher, qg::game_access_player_path(publisher->game_id, subject),
                                          qg::kApiKeyPrefix, qg::repeat_class::read);
    plan.reads = &qg::kPlayerRecordReads;
    // The subject is copied into a string, so the comparison does not depend on the caller's
    // buffer still being there. An answer for "ab1" to a call for "Ab1" is rejected.
    plan.read = [game = publisher->game_id, asked = std::string(subject)](qg_result& r, qg::owned_json& data) {
        // The record must be the one asked for: same bytes, no case folding.
        if (qg::read_string(data, "subject") != asked) qg::reject_member("subject", "is not the player of the call");
        // Comes after the subject comparison, so that r is not filled from another player's record
        // before the mismatch is found.
        qg::read_player_record(r, data, game);
    };
    return plan;
}

}  // namespace

extern "C" {

QG_API qg_result* QG_CALL qg_player_read(qg_player* player, const qg_call_options* options) {
    return qg::run_blocking(options, [&](qg_result&) { return player_read(player); });
}
QG_API qg_call_id QG_CALL qg_player_read_start(qg_queue* queue, qg_player* player, const qg_call_options* options) {
    // The lambda refers to this function's parameters, so start_call must run it before returning.
    // The plan's own reader holds no reference to them.
    return qg::start_call(queue, options, [&](qg_result&) { return player_read(player); });
}

QG_API qg_result* QG_CALL qg_player_membership(qg_player* player, const qg_call_options* options) {
    return qg::run_blocking(options, [&](qg_result&) { return player_membership(player); });
}
QG_API qg_call_id QG_CALL qg_player_membership_start(qg_queue* queue, qg_player* player,
                                                     const qg_call_options* options) {
    return qg::start_call(queue, options, [&](qg_result&) { return player_membership(player); });
}

QG_API qg_result* QG_CALL qg_player_beta(qg_player* player, const qg_call_options* options) {
    return qg::run_blocking(options, [&](qg_result&) { return player_beta(player); });
}
QG_API qg_call_id QG_CALL qg_player_beta_start(qg_queue* queue, qg_player* player, const qg_call_options* options) {
    return qg::start_call(queue, options, [&](qg_result&) { return player_beta(player); });
}

QG_API qg_result* QG_CALL qg_publisher_read(qg_publisher* publisher, const char* subject,
                                            const qg_call_options* options) {
    return qg::run_blocking(options, [&](qg_result&) { return publisher_read(publisher, subject); });
}
QG_API qg_call_id QG_CALL qg_publisher_read_start(qg_queue* queue, qg_publisher* publisher, const char* subject,
                                                  const qg_call_options* options) {
    // As with the player calls, both forms share one plan builder, so a change to publisher_read
    // reaches the blocking and the queued call alike.
    return qg::start_call(queue, options, [&](qg_result&) { return publisher_read(publisher, subject); });
}

}  // extern "C"
