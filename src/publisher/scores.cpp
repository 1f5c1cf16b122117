// Score submissions to the handle's game's rankings.
#include <cstdint>
#include <string>

#include "core/client_handle.h"
#include "queue/start.h"
#include "transport/call_plan.h"
#include "transport/checks.h"
#include "transport/readers.h"

namespace {

// Submits one player's score to the rankings of the handle's game and reads back the stored
// outcome. submit_score checks every argument before it makes a plan, and both the blocking and
// the queued export go through it. The reader in the plan later checks the reply against the same
// game id and copies its members into the result's score view.
constexpr qg::member_read kScoreMembers[] = {
    {"gameId"}, {"category"}, {"score"}, {"bestScore"}, {"improved"}, {"submittedAtUtc"},
};
constexpr qg::reply_shape kScoreReads = qg::record_of(kScoreMembers);

// Refuses a score outside the range JSON readers keep exactly: 9007199254740991 is accepted and
// 9007199254740992 is refused, and the same limit holds below zero. The bounds are checked before
// any body is built.
qg::call_plan submit_score(qg_publisher* publisher, const char* subject, const char* category, int64_t score,
                           const char* request_id) {
    if (publisher == nullptr) qg::refuse("publisher", "is NULL");
    // Scores travel as JSON numbers; beyond 2^53 - 1 readers may lose digits.
    if (score < -qg::kMaxSafeInteger || score > qg::kMaxSafeInteger) qg::refuse("score", "is beyond +-(2^53 - 1)");
    nlohmann::json body = nlohmann::json::object();
    body["gameId"] = publisher->game_id;
    body["category"] = std::string(qg::check_slug(category, "category"));
    body["subject"] = std::string(qg::check_text(subject, "subject"));
    body["score"] = score;
    // The caller's UUID travels in the body, and it is what lets the plan below be a keyed_write.
    body["requestId"] = qg::check_uuid(request_id, "request_id");

    qg::call_plan plan = qg::service_plan(*publisher, "/api/store/rankings/v1/scores", qg::kApiKeyPrefix,
                                          qg::repeat_class::keyed_write, &body);
    plan.reads = &kScoreReads;
    // Copies the game id, because the publisher pointer must not be needed once the reply arrives.
    plan.read = [game = publisher->game_id](qg_result& r, qg::owned_json& data) {
        qg_score& view = r.score;
        view.game_id = qg::read_game_id(data, game);
        view.category = qg::keep_string_member(r, data, "category");
        // The reply is held to the same symmetric range as the request, so negative scores come
        // back unharmed. bestScore gets the same bounds.
        view.score = qg::read_int(data, "score", -qg::kMaxSafeInteger, qg::kMaxSafeInteger);
        view.best_score = qg::read_int(data, "bestScore", -qg::kMaxSafeInteger, qg::kMaxSafeInteger);
        view.improved = qg::read_bool(data, "improved") ? 1 : 0;
        view.submitted_at_utc = qg::keep_string_member(r, data, "submittedAtUtc");
        // Set after all the reads, so a malformed reply does not leave a result of kind score.
        r.kind = qg::result_kind::score;
    };
    return plan;
}

}  // namespace

extern "C" {

QG_API qg_result* QG_CALL qg_publisher_submit_score(qg_publisher* publisher, const char* subject,
                                                    const char* category, int64_t score,
                                                    const char* request_id,
                                                    const qg_call_options* options) {
    return qg::run_blocking(options,
                            [&](qg_result&) { return submit_score(publisher, subject, category, score, request_id); });
}
QG_API qg_call_id QG_CALL qg_publisher_submit_score_start(qg_queue* queue, qg_publisher* publisher,
                                                          const char* subject, const char* category, int64_t score,
                                                          const char* request_id, const qg_call_options* options) {
    return qg::start_call(queue, options,
                          [&](qg_result&) { return submit_score(publisher, subject, category, score, request_id); });
}

}  // extern "C"
