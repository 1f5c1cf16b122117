// One event of a play session: the game owns the session id and the
// sequence numbers; the client only checks and sends them.
#include <cstdint>
#include <string>

#include "core/client_handle.h"
#include "queue/start.h"
#include "transport/call_plan.h"
#include "transport/checks.h"
#include "transport/readers.h"
#include "transport/url.h"

namespace {

// Indexed by qg_play_event.
struct play_event_form {
    const char* wire;
    bool starts;  // only a start carries sequence 0
};
constexpr play_event_form kPlayEvents[] = {
    {"start", true},
    {"heartbeat", false},
    {"end", false},
};
// Follows the table, so a new row also widens the range of kinds accepted below. Rows must stay in
// the order of the enum values.
constexpr uint32_t kPlayEventCount = sizeof kPlayEvents / sizeof kPlayEvents[0];

constexpr qg::member_read kPlaySessionMembers[] = {
    {"sessionId"}, {"gameId"}, {"totalSeconds"}, {"active"}, {"preview"},
};
constexpr qg::reply_shape kPlaySessionReads = qg::record_of(kPlaySessionMembers);

qg::call_plan player_playtime(qg_player* player, const char* session_id, int kind, uint64_t sequence) {
    // The order of the checks decides which argument is reported: with both pointers NULL, the
    // refusal names session_id and not player.
    qg::check_present(session_id, "session_id");
    if (player == nullptr) qg::refuse("player", "is NULL");
    std::string lowered = qg::check_uuid(session_id, "session_id");
    // The cast turns a negative kind into a huge index, -1 into 4294967295, so the one comparison
    // below refuses both ends of the range.
    const auto kind_index = static_cast<uint32_t>(kind);
    if (kind_index >= kPlayEventCount) qg::refuse("kind", "is not a qg_play_event");
    // Up to 2^53 - 1 a double holds every integer exactly, so a JSON reader that uses doubles
    // still sees the number sent.
    if (sequence > static_cast<uint64_t>(qg::kMaxSafeInteger)) qg::refuse("sequence", "is above 2^53 - 1");
    const play_event_form& event = kPlayEvents[kind_index];
    // Refuses both mismatches: a start with sequence 3 gives false != true, a heartbeat with
    // sequence 0 gives true != false. A start with 0 and a heartbeat with 3 pass.
    if ((sequence == 0) != event.starts) {
        qg::refuse("sequence", event.starts ? "is not 0 for a start" : "is 0 for an event other than a start");
    }

    nlohmann::json body = {{"kind", event.wire}, {"sequence", sequence}};
    // The id goes out as the caller wrote it; the service answers in lower case.
    std::string path = qg::runtime_path(player->game_id) + "/playtime/" + session_id + "/events";
    qg::call_plan plan =
        qg::service_plan(*player, std::move(path), qg::kBearerPrefix, qg::repeat_class::keyed_write, &body);
    plan.reads = &kPlaySessionReads;
    // The game id and the lowered id are captured by value because the reader runs after this
    // function has returned. The path was built from session_id, so lowered is free to be moved.
    plan.read = [game = player->game_id, lowered = std::move(lowered)](qg_result& r, qg::owned_json& data) {
        // Compared with the lowered copy, because a caller's upper-case id would otherwise fail to
        // match the service's lower-case answer.
        if (qg::read_string(data, "sessionId") != lowered) qg::reject_member("sessionId", "is not the session of the call");
        qg_play_session& play = r.play;
        play.game_id = qg::read_game_id(data, game);
        play.session_id = qg::keep_string(r, lowered);
        // A negative total is refused as out of range; 0 is valid.
        play.total_seconds = qg::read_int(data, "totalSeconds", 0, qg::kMaxInt64);
        play.active = qg::read_bool(data, "active") ? 1 : 0;
        play.preview = qg::read_bool(data, "preview") ? 1 : 0;
        // Set after the reads, so a refused reply does not count as a play session.
        r.kind = qg::result_kind::play;
    };
    return plan;
}

}  // namespace

extern "C" {

QG_API qg_result* QG_CALL qg_player_playtime(qg_player* player, const char* session_id, int kind, uint64_t sequence,
                                             const qg_call_options* options) {
    return qg::run_blocking(options, [&](qg_result&) { return player_playtime(player, session_id, kind, sequence); });
}
QG_API qg_call_id QG_CALL qg_player_playtime_start(qg_queue* queue, qg_player* player, const char* session_id,
                                                   int kind, uint64_t sequence, const qg_call_options* options) {
    return qg::start_call(queue, options,
                          [&](qg_result&) { return player_playtime(player, session_id, kind, sequence); });
}

}  // extern "C"
