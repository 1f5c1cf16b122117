// The player's access record, membership and beta access, read with the
// player's token; and any player's access record, read with the API key.
#include <string>
#include <string_view>

#include "core/call_frame.h"
#include "core/client_handle.h"
#include "transport/call_service.h"
#include "transport/readers.h"
#include "transport/url.h"
#include "records/access_records.h"

namespace {

// NULL handle first, then one GET of `suffix` under the game's runtime root.
qg::owned_json read_me(qg_result& r, qg_player* player, const char* suffix,
                       const qg_call_options* options) {
    if (player == nullptr) qg::refuse("player", "is NULL");
    return qg::call_service(r, *player, qg::runtime_path(player->game_id) + suffix,
                            qg::kBearerPrefix, options);
}

}  // namespace

extern "C" {

QG_API qg_result* QG_CALL qg_player_read(qg_player* player, const qg_call_options* options) {
    return qg::run_service_call([&](qg_result& r) {
        const auto data = read_me(r, player, "/me", options);
        qg::read_player_record(r, data, player->game_id);
    });
}

QG_API qg_result* QG_CALL qg_player_membership(qg_player* player,
                                               const qg_call_options* options) {
    return qg::run_service_call([&](qg_result& r) {
        const auto data = read_me(r, player, "/me/membership", options);
        r.membership = qg::read_membership(r, data);
        r.kind = qg::result_kind::membership;
    });
}

QG_API qg_result* QG_CALL qg_player_beta(qg_player* player, const qg_call_options* options) {
    return qg::run_service_call([&](qg_result& r) {
        const auto data = read_me(r, player, "/me/beta", options);
        r.beta = qg::read_beta_access(r, data, player->game_id);
        r.kind = qg::result_kind::beta;
    });
}

QG_API qg_result* QG_CALL qg_publisher_read(qg_publisher* publisher, const char* subject,
                                            const qg_call_options* options) {
    return qg::run_service_call([&](qg_result& r) {
        if (publisher == nullptr) qg::refuse("publisher", "is NULL");
        const std::string path = qg::game_access_player_path(publisher->game_id, subject);
        const auto data = qg::call_service(r, *publisher, path, qg::kApiKeyPrefix, options);
        // The record must be the one asked for: same bytes, no case folding.
        if (qg::read_string(data, "subject") != std::string_view(subject)) {
            qg::reject_member("subject", "is not the player of the call");
        }
        qg::read_player_record(r, data, publisher->game_id);
    });
}

}  // extern "C"
