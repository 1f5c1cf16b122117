// The game runtime resources a signed-in player reaches with a bearer
// token: the access record, membership, beta, friends, rankings and
// standings, and playtime events.
#include <algorithm>

#include <httplib.h>

#include "credentials.h"
#include "field_rules.h"
#include "json_body.h"
#include "paging.h"
#include "router.h"
#include "store_records.h"
#include "store_state.h"

namespace sim {
namespace {

constexpr int64_t kMaxSequence = 9007199254740991;

// The play event kinds, indexed as the client numbers them.
const char* const kPlayKinds[] = {"start", "heartbeat", "end"};


// What open returns stays in scope until the reply is built, so the caller's game and player are
// read while it is held. The caller is checked before the query, so a request wrong in both fails
// at require_player first; the other handlers here keep this order.
sim_reply read_me(request_context& ctx) {
    auto [lock, state] = ctx.services.data.open();
    const player_caller caller = require_player(ctx, state, ctx.captures[0]);
    // An empty list of allowed names means that any query parameter at all is refused with 400.
    query_fields(ctx, {});
    return envelope_reply(access_record_json(caller.game, caller.player));
}

sim_reply read_membership(request_context& ctx) {
    auto [lock, state] = ctx.services.data.open();
    const player_caller caller = require_player(ctx, state, ctx.captures[0]);
    query_fields(ctx, {});
    return envelope_reply(membership_json(caller.player, caller.game.game_id));
}

sim_reply read_beta(request_context& ctx) {
    auto [lock, state] = ctx.services.data.open();
    const player_caller caller = require_player(ctx, state, ctx.captures[0]);
    query_fields(ctx, {});
    return envelope_reply(beta_json(caller.game, caller.player.subject));
}

sim_reply read_friends(request_context& ctx) {
    auto [lock, state] = ctx.services.data.open();
    const player_caller caller = require_player(ctx, state, ctx.captures[0]);
    const form_fields query = query_fields(ctx, {"cursor"});
    return envelope_reply(
        friends_page_json(caller.player, optional_field(query, "cursor"), state.settings.friends_page_size));
}

sim_reply read_rankings(request_context& ctx) {
    auto [lock, state] = ctx.services.data.open();
    const player_caller caller = require_player(ctx, state, ctx.captures[0]);
    query_fields(ctx, {});
    // Starts as an array so that a game without rankings yields [] rather than null.
    json list = json::array();
    for (const auto& board : caller.game.rankings) list.push_back(ranking_json(board));
    return envelope_reply(list);
}

// The board's best scores, best first; the earlier submission wins a tie.
std::vector<const ranking_score*> ordered_scores(const ranking_board& board) {
    // Holds pointers into board.scores, so the result is usable only while the board lives and its
    // scores are left unchanged.
    std::vector<const ranking_score*> ordered;
    for (const auto& entry : board.scores) ordered.push_back(&entry.second);
    std::sort(ordered.begin(), ordered.end(), [&board](const ranking_score* a, const ranking_score* b) {
        if (a->score != b->score) return board.better(a->score, b->score);
        return a->arrival < b->arrival;
    });
    return ordered;
}

size_t page_size_of(const form_fields& query, size_t fallback) {
    const auto text = optional_field(query, "pageSize");
    if (!text) return fallback;
    // At most two digits reach stoi, so it can neither throw nor overflow. "05" reads as 5, "100"
    // fails on length, and "00" passes here but fails the range check below.
    if (text->empty() || text->size() > 2 || text->find_first_not_of("0123456789") != std::string::npos) {
        refuse(400, "invalid_page_size", "pageSize must be a number from 1 to 50");
    }
    const size_t size = static_cast<size_t>(std::stoi(*text));
    if (size < 1 || size > 50) refuse(400, "invalid_page_size", "pageSize must be a number from 1 to 50");
    return size;
}

sim_reply read_standings(request_context& ctx) {
    auto [lock, state] = ctx.services.data.open();
    const player_caller caller = require_player(ctx, state, ctx.captures[0]);
    const form_fields query = query_fields(ctx, {"cursor", "pageSize"});
    const ranking_board* board = caller.game.find_ranking(ctx.captures[1]);
    if (board == nullptr) refuse(404, "ranking_not_found", "the game has no ranking with this code");
    const size_t page_size = page_size_of(query, state.settings.standings_page_size);
    const auto ordered = ordered_scores(*board);
    // The same list name goes into cursor_offset and make_cursor, so the two calls must stay in
    // step. It carries the board's code, which gives boards with different codes different names.
    const std::string list = "standings-" + board->code;
    const size_t offset = cursor_offset(optional_field(query, "cursor"), list, ordered.size());
    // With 25 scores, offset 20 and page size 10, end is min(25, 30) = 25: the page holds ranks 21
    // to 25, and nextCursor is null because end has reached the size.
    const size_t end = std::min(ordered.size(), offset + page_size);

    json entries = json::array();
    for (size_t i = offset; i < end; ++i) {
        const ranking_score& score = *ordered[i];
        const player_record* player = state.find_player(score.subject);
        // Name and handle are chosen separately: the player's current record wins where it has a
        // value, otherwise the copy kept with the score is shown.
        const auto display_name = player != nullptr && player->display_name ? player->display_name : score.display_name;
        const auto handle = player != nullptr && player->handle ? player->handle : score.handle;
        entries.push_back({{"rank", static_cast<int64_t>(i + 1)},
                           {"displayName", optional_json(display_name)},
                           {"handle", optional_json(handle)},
                           {"score", score.score},
                           {"isViewer", score.subject == caller.player.subject}});
    }
    // The viewer is looked up in the whole ordering, not in the page, so the rank is reported even
    // when it lies on another page. Without a score the nulls set here remain.
    json viewer{{"state", "unranked"}, {"rank", nullptr}, {"score", nullptr}};
    for (size_t i = 0; i < ordered.size(); ++i) {
        if (ordered[i]->subject == caller.player.subject) {
            viewer = {{"state", "ranked"}, {"rank", static_cast<int64_t>(i + 1)}, {"score", ordered[i]->score}};
        }
    }
    return envelope_reply({{"gameId", caller.game.game_id},
                           {"category", ranking_json(*board)},
                           {"entries", std::move(entries)},
                           {"nextCursor", end < ordered.size() ? json(make_cursor(list, end)) : json(nullptr)},
                           {"viewer", std::move(viewer)}});
}

sim_reply play_reply(const play_session& session, const std::string& session_id, const player_game& record) {
    return envelope_reply({{"sessionId", session_id},
                           {"gameId", session.game_id},
                           {"totalSeconds", record.total_seconds},
                           {"active", session.active},
                           {"preview", session.preview}});
}

// A player may play when entitled, or as a preview while enrolled in the
// game's beta; a banned player may not play at all.
bool may_play(const game_record& game, const player_record& player, bool& preview) {
    // A ban throws instead of returning false, so the caller sees player_banned and not the more
    // general not_entitled. It comes first because it outweighs both entitlement and beta.
    if (game.banned(player.subject)) refuse(403, "player_banned", "the player is banned from this game");
    if (player_game_of(player, game.game_id).entitled) {
        preview = false;
        return true;
    }
    // Reached only without entitlement, so a player who is both entitled and enrolled does not
    // count as a preview.
    const auto beta = game.beta.find(player.subject);
    preview = beta != game.beta.end() && beta->second.state == "enrolled";
    return preview;
}

// Works in stages: check the input, answer a known sequence from the stored reply, check the right
// to play, change the session, then store the new reply. The replay must stay ahead of the later
// checks, since a repeated event would fail them.
sim_reply post_play_event(request_context& ctx) {
    auto [lock, state] = ctx.services.data.open();
    const player_caller caller = require_player(ctx, state, ctx.captures[0]);
    query_fields(ctx, {});
    if (!is_uuid(ctx.captures[1])) refuse(400, "invalid_session_id", "the session id must be a UUID");
    // Session ids are keyed in lower case, so the same UUID sent in capitals finds the same
    // session.
    const std::string session_id = lower_ascii(ctx.captures[1]);
    const json body = read_json_object(ctx.http);
    require_members(body, {"kind", "sequence"});
    const std::string kind = member_string(body, "kind");
    if (std::find_if(std::begin(kPlayKinds), std::end(kPlayKinds), [&](const char* k) { return kind == k; }) ==
        std::end(kPlayKinds)) {
        refuse_member("kind", "must be start, heartbeat or end");
    }
    const auto sequence = static_cast<uint64_t>(member_int(body, "sequence", 0, kMaxSequence));
    // Both sides must agree: start with 3 and heartbeat with 0 are each refused, while start with
    // 0 and end with 4 pass.
    if ((kind == "start") != (sequence == 0)) refuse_member("sequence", "is 0 for start and only for start");

    const std::string fingerprint = caller.player.subject + "|" + kind + "|" + std::to_string(sequence);
    auto existing = state.sessions.find(session_id);
    if (existing != state.sessions.end()) {
        play_session& session = existing->second;
        // Checked before the event lookup, so a stored reply is not handed to another player or
        // for another game.
        if (session.subject != caller.player.subject || session.game_id != caller.game.game_id) {
            refuse(409, "session_conflict", "the session id belongs to another player or game");
        }
        const auto event = session.events.find(sequence);
        if (event != session.events.end()) {
            if (event->second.fingerprint != fingerprint) {
                refuse(409, "sequence_reused", "this sequence number was sent before with another kind");
            }
            // A repeated event returns here without touching the session, so a heartbeat sent
            // twice adds its seconds once, and a repeated end still gets its reply although the
            // session is no longer active.
            return event->second.reply;
        }
    } else if (kind != "start") {
        refuse(404, "session_not_found", "no session was started with this id");
    }

    bool preview = false;
    if (!may_play(caller.game, caller.player, preview)) {
        refuse(403, "not_entitled", "the player is neither entitled to the game nor enrolled in its beta");
    }
    // Creates the record if the player has none for this game, as may happen with a beta preview.
    // It is a reference, so the seconds added below stay in the store.
    player_game& record = caller.player.games[caller.game.game_id];
    if (kind == "start") {
        play_session session;
        session.subject = caller.player.subject;
        session.game_id = caller.game.game_id;
        // Fixed at the start: later events run may_play again but do not write its preview result
        // to the session, so a player who becomes entitled midway keeps a preview session.
        session.preview = preview;
        // The id is new here, because a repeated start finds its stored sequence 0 above and
        // returns. Assigning existing lets the code after both branches use one iterator.
        existing = state.sessions.emplace(session_id, std::move(session)).first;
    } else {
        play_session& session = existing->second;
        if (!session.active) refuse(409, "session_ended", "the session has ended");
        // Gaps are allowed, going back is not: after 3, a 7 is accepted, and a 5 arriving later is
        // refused because it is neither stored nor above 7.
        if (sequence <= session.last_sequence) {
            refuse(409, "sequence_out_of_order", "the sequence is not above the last one received");
        }
        session.last_sequence = sequence;
        if (kind == "heartbeat") {
            // Each heartbeat adds a fixed amount, whatever time has really passed, and start and
            // end add nothing. With heartbeat_seconds at 60, a start, two heartbeats and an end
            // add 120.
            record.total_seconds += state.settings.heartbeat_seconds;
        } else {
            session.active = false;
        }
    }
    play_session& session = existing->second;
    sim_reply reply = play_reply(session, session_id, record);
    // Stored after the changes, so a replay shows the total and active flag as they stood right
    // after this event, not as they are now.
    session.events[sequence] = stored_reply{fingerprint, reply};
    return reply;
}

// The handlers index captures by position: the first "{}" is the value given to require_player,
// and the second is the ranking code or the session id. Moving a placeholder means changing the
// handler too.
const route_row kRuntimeRoutes[] = {
    {"GET", "/api/store/game-runtime/v1/{}/me", read_me},
    {"GET", "/api/store/game-runtime/v1/{}/me/membership", read_membership},
    {"GET", "/api/store/game-runtime/v1/{}/me/beta", read_beta},
    {"GET", "/api/store/game-runtime/v1/{}/me/friends", read_friends},
    {"GET", "/api/store/game-runtime/v1/{}/rankings", read_rankings},
    {"GET", "/api/store/game-runtime/v1/{}/rankings/{}/standings", read_standings},
    {"POST", "/api/store/game-runtime/v1/{}/playtime/{}/events", post_play_event},
};

}  // namespace

void add_runtime_routes(router& routes) { routes.add(kRuntimeRoutes, reply_style::rest); }

}  // namespace sim
