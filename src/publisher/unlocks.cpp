// Achievement unlocks. The game comes from the caller, not the handle: one
// publisher key may serve several of its games.
#include <string>

#include "core/client_handle.h"
#include "queue/start.h"
#include "transport/call_plan.h"
#include "transport/checks.h"
#include "transport/readers.h"

namespace {

// Records that a player unlocked an achievement in a game the caller names. unlock checks the
// handle and arguments and builds the plan for both exports. The reader compares the reply's game
// with the one asked for and fills the result's award view.
constexpr qg::member_read kAwardMembers[] = {{"gameId"}, {"code"}, {"unlockedAtUtc"}};
constexpr qg::reply_shape kAwardReads = qg::record_of(kAwardMembers);

// Uses the publisher only for the connection and key; publisher->game_id is not consulted, so the
// reply is checked against the game_id argument instead.
qg::call_plan unlock(qg_publisher* publisher, int game_id, const char* subject, const char* code) {
    if (publisher == nullptr) qg::refuse("publisher", "is NULL");
    // Zero and negative ids stop here, before a body exists; 1 is the smallest accepted.
    if (game_id <= 0) qg::refuse("game_id", "is not positive");
    nlohmann::json body = nlohmann::json::object();
    body["gameId"] = game_id;
    // Only required to be present; the body's UTF-8 check is the rest of their rule.
    body["subject"] = qg::check_present(subject, "subject");
    body["code"] = qg::check_present(code, "code");
    // No request id is sent, hence unkeyed_write, unlike score submissions.
    qg::call_plan plan = qg::service_plan(*publisher, "/api/store/achievements/v1/unlocks", qg::kApiKeyPrefix,
                                          qg::repeat_class::unkeyed_write, &body);
    plan.reads = &kAwardReads;
    // game_id is captured by value, since the parameter is gone when the reader runs.
    plan.read = [game_id](qg_result& r, qg::owned_json& data) {
        qg_award& view = r.award;
        view.game_id = qg::read_game_id(data, game_id);
        view.code = qg::keep_string_member(r, data, "code");
        view.unlocked_at_utc = qg::keep_string_member(r, data, "unlockedAtUtc");
        // Reached only when every member above was read.
        r.kind = qg::result_kind::award;
    };
    return plan;
}

}  // namespace

extern "C" {

QG_API qg_result* QG_CALL qg_publisher_unlock(qg_publisher* publisher, int game_id,
                                              const char* subject, const char* code,
                                              const qg_call_options* options) {
    return qg::run_blocking(options, [&](qg_result&) { return unlock(publisher, game_id, subject, code); });
}
QG_API qg_call_id QG_CALL qg_publisher_unlock_start(qg_queue* queue, qg_publisher* publisher, int game_id,
                                                    const char* subject, const char* code,
                                                    const qg_call_options* options) {
    return qg::start_call(queue, options, [&](qg_result&) { return unlock(publisher, game_id, subject, code); });
}

}  // extern "C"
