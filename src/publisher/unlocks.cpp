// Achievement unlocks. The game comes from the caller, not the handle: one
// publisher key may serve several of its games.
#include <string>

#include "core/call_frame.h"
#include "core/client_handle.h"
#include "transport/call_service.h"
#include "transport/checks.h"
#include "transport/readers.h"

extern "C" {

QG_API qg_result* QG_CALL qg_publisher_unlock(qg_publisher* publisher, int game_id,
                                              const char* subject, const char* code,
                                              const qg_call_options* options) {
    return qg::run_service_call([&](qg_result& r) {
        if (publisher == nullptr) qg::refuse("publisher", "is NULL");
        if (game_id <= 0) qg::refuse("game_id", "is not positive");
        qg::owned_json body = nlohmann::json::object();
        body["gameId"] = game_id;
        // Only required to be present; the body's UTF-8 check is the rest of their rule.
        body["subject"] = qg::check_present(subject, "subject");
        body["code"] = qg::check_present(code, "code");

        const qg::owned_json data = qg::call_service(
            r, *publisher, "/api/store/achievements/v1/unlocks", qg::kApiKeyPrefix, options, &body);
        qg_award& view = r.award;
        view.game_id = qg::read_game_id(data, game_id);
        view.code = qg::keep_string_member(r, data, "code");
        view.unlocked_at_utc = qg::keep_string_member(r, data, "unlockedAtUtc");
        r.kind = qg::result_kind::award;
    });
}

}  // extern "C"
