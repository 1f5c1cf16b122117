// Score submissions to the handle's game's rankings.
#include <cstdint>
#include <string>

#include "core/call_frame.h"
#include "core/client_handle.h"
#include "transport/call_service.h"
#include "transport/checks.h"
#include "transport/readers.h"

extern "C" {

// Checks a score and its labels, posts them for the publisher's game, and fills the result from
// the reply. The checks run in the order written and the first that fails ends the call before
// anything is sent. The reply must name the handle's game, and its numbers are held to the same
// range as the argument.
QG_API qg_result* QG_CALL qg_publisher_submit_score(qg_publisher* publisher, const char* subject,
                                                    const char* category, int64_t score,
                                                    const char* request_id,
                                                    const qg_call_options* options) {
    return qg::run_service_call([&](qg_result& r) {
        if (publisher == nullptr) qg::refuse("publisher", "is NULL");
        // Scores travel as JSON numbers; beyond 2^53 - 1 readers may lose digits.
        if (score < -qg::kMaxSafeInteger || score > qg::kMaxSafeInteger) qg::refuse("score", "is beyond +-(2^53 - 1)");
        qg::owned_json body = nlohmann::json::object();
        body["gameId"] = publisher->game_id;
        body["category"] = std::string(qg::check_slug(category, "category"));
        body["subject"] = std::string(qg::check_text(subject, "subject"));
        body["score"] = score;
        // The id comes from the caller and is not generated here, so a caller repeating a
        // submission must pass the same one for the two to carry equal ids.
        body["requestId"] = qg::check_uuid(request_id, "request_id");

        const qg::owned_json data = qg::call_service(r, *publisher, "/api/store/rankings/v1/scores",
                                                     qg::kApiKeyPrefix, options, &body);
        qg_score& view = r.score;
        view.game_id = qg::read_game_id(data, publisher->game_id);
        view.category = qg::keep_string_member(r, data, "category");
        // Taken from the reply, not copied from the argument, so the view shows what the store
        // answered.
        view.score = qg::read_int(data, "score", -qg::kMaxSafeInteger, qg::kMaxSafeInteger);
        view.best_score = qg::read_int(data, "bestScore", -qg::kMaxSafeInteger, qg::kMaxSafeInteger);
        view.improved = qg::read_bool(data, "improved") ? 1 : 0;
        view.submitted_at_utc = qg::keep_string_member(r, data, "submittedAtUtc");
        // Set last: a member that fails to read leaves the lambda earlier, so this kind goes with
        // a fully filled view.
        r.kind = qg::result_kind::score;
    });
}

}  // extern "C"
