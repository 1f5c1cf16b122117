// Resources a game's server reaches with the publisher's API key: player
// reads, friends and ban state, ticket redemption, ban commands, scores and
// achievement unlocks.
#include <httplib.h>

#include "credentials.h"
#include "field_rules.h"
#include "json_body.h"
#include "router.h"
#include "sim_crypto.h"
#include "store_lookup.h"
#include "store_records.h"
#include "store_state.h"
#include "utc_time.h"

namespace sim {
namespace {

// member_int keeps gameId at or below this value, so the casts to int below do not change it.
constexpr int64_t kMaxId = 2147483647;
// Equal to 2^53 - 1. Up to this size, with either sign, a double holds each integer exactly, so a
// client that reads JSON numbers as doubles gets the score unchanged.
constexpr int64_t kMaxScore = 9007199254740991;

// The three player reads keep one order: the publisher first, then its right to the game, then the
// query, and the player last.
sim_reply read_player(request_context& ctx) {
    auto [lock, state] = ctx.services.data.open();
    const publisher_account& publisher = require_publisher(ctx, state);
    game_record& game = require_publisher_game(publisher, state, path_game_id(ctx.captures[0]));
    query_fields(ctx, {});
    return envelope_reply(access_record_json(game, require_known_player(state, ctx.captures[1])));
}

sim_reply read_player_friends(request_context& ctx) {
    auto [lock, state] = ctx.services.data.open();
    const publisher_account& publisher = require_publisher(ctx, state);
    // Called for its refusal alone; the friends page is built without the game.
    require_publisher_game(publisher, state, path_game_id(ctx.captures[0]));
    const form_fields query = query_fields(ctx, {"cursor"});
    return envelope_reply(friends_page_json(require_known_player(state, ctx.captures[1]),
                                            optional_field(query, "cursor"), state.settings.friends_page_size));
}

sim_reply read_player_ban(request_context& ctx) {
    auto [lock, state] = ctx.services.data.open();
    const publisher_account& publisher = require_publisher(ctx, state);
    game_record& game = require_publisher_game(publisher, state, path_game_id(ctx.captures[0]));
    query_fields(ctx, {});
    const player_record& player = require_known_player(state, ctx.captures[1]);
    // Looked up with find, since operator[] would add an empty ban on a read. A record may be in a
    // state other than active, so the reply gives the banned flag and the record separately.
    const auto ban = game.bans.find(player.subject);
    return envelope_reply({{"gameId", game.game_id},
                           {"subject", player.subject},
                           {"banned", game.banned(player.subject)},
                           {"ban", ban == game.bans.end() ? json(nullptr) : ban_record_json(game.game_id, ban->second)}});
}

// The route has no game id: the game comes from the ticket. The publisher is checked against that
// game before the ticket is marked, so a publisher without the game does not use the ticket up.
sim_reply redeem_ticket(request_context& ctx) {
    auto [lock, state] = ctx.services.data.open();
    const publisher_account& publisher = require_publisher(ctx, state);
    query_fields(ctx, {});
    const json body = read_json_object(ctx.http);
    require_members(body, {"ticket"});
    const std::string ticket_text = member_string(body, "ticket");
    if (ticket_text.empty()) refuse_member("ticket", "must not be empty");
    const auto it = state.tickets.find(secret_key(ticket_text));
    if (it == state.tickets.end()) refuse(404, "ticket_not_found", "the store issued no such ticket");
    ticket_record& ticket = it->second;
    game_record& game = require_publisher_game(publisher, state, ticket.game_id);
    // The redeemed flag is set on both kinds of ticket but blocks only single-use ones; the others
    // can be redeemed again.
    if (ticket.single_use && ticket.redeemed) refuse(409, "ticket_redeemed", "the ticket was already redeemed");
    ticket.redeemed = true;
    const player_record& player = require_known_player(state, ticket.subject);
    const player_game& record = player_game_of(player, game.game_id);
    return envelope_reply({{"gameId", game.game_id},
                           {"buildId", ticket.build_id},
                           {"subject", player.subject},
                           {"purpose", ticket.purpose},
                           {"preview", ticket.preview},
                           {"contentGameIds", record.content_game_ids},
                           {"expansionGameIds", record.expansion_game_ids},
                           {"membership", record.membership ? membership_json(player, game.game_id) : json(nullptr)},
                           {"betaAccess", game.beta.count(player.subject) != 0 ? beta_json(game, player.subject)
                                                                                 : json(nullptr)}});
}

// Issues a ban or changes the active one, once per commandId. The checks go from the form of the
// body to the replay lookup and then to the player and the report. Writing starts after the last
// refusal, so a refused command leaves the bans as they were and its id unused.
sim_reply ban_player(request_context& ctx) {
    auto [lock, state] = ctx.services.data.open();
    const publisher_account& publisher = require_publisher(ctx, state);
    game_record& game = require_publisher_game(publisher, state, path_game_id(ctx.captures[0]));
    query_fields(ctx, {});
    json body = read_json_object(ctx.http);
    require_members(body, {"commandId", "explanation", "reasonCode", "reportId", "subject"});
    const std::string command_id = member_string(body, "commandId");
    if (!is_uuid(command_id)) refuse_member("commandId", "must be a UUID");
    const std::string subject = member_string(body, "subject");
    if (!is_short_text(subject)) refuse_member("subject", "must be 1 to 128 bytes without control characters");
    const std::string reason_code = member_string(body, "reasonCode");
    if (!is_slug(reason_code)) refuse_member("reasonCode", "must be 1 to 64 of a-z, 0-9, '_' and '-'");
    const auto explanation = member_nullable_string(body, "explanation");
    if (explanation && !is_bounded_text(*explanation, 500)) {
        refuse_member("explanation", "must be null or a text of at most 500 characters that is not blank");
    }
    const auto report_id = member_nullable_string(body, "reportId");
    if (report_id && !is_prefixed_id(*report_id, "rp_")) refuse_member("reportId", "must be null or a report id");

    const std::string key = lower_ascii(command_id);
    // The lower-cased id goes into the body before dump_json, so a repeat in another letter case
    // has the same fingerprint. The JSON object keeps its members sorted by name, so their order
    // in the request does not matter either.
    body["commandId"] = key;
    const std::string fingerprint = dump_json(body);
    if (const sim_reply* earlier = replay(game.ban_commands, key, fingerprint, "command_id_reused")) return *earlier;
    const player_record& player = require_known_player(state, subject);
    if (report_id && game.reports.count(*report_id) == 0) {
        refuse(404, "report_not_found", "the game has no conduct report with this id");
    }

    auto existing = game.bans.find(player.subject);
    // Worked out before operator[] adds a missing record, so that it tells a new ban from a change
    // to an active one.
    const bool update = existing != game.bans.end() && existing->second.state == "active";
    ban_record& ban = game.bans[player.subject];
    if (update) {
        // The ban id and the issue time stay: a ban at revision 1 that is changed once has
        // revision 2 and the same id.
        ban.revision += 1;
    } else {
        // A record that is no longer active is reset in full, so nothing of the old ban is carried
        // over and the new one starts at revision 1 with its own id.
        ban = ban_record{};
        ban.ban_id = random_prefixed_id("gb_");
        ban.subject = player.subject;
        ban.state = "active";
        ban.issued_at = utc_now_text();
        ban.revision = 1;
    }
    // These three are replaced in both cases, so an update that sends null clears the earlier
    // explanation or report id.
    ban.reason_code = reason_code;
    ban.explanation = explanation;
    ban.report_id = report_id;
    json data = ban_record_json(game.game_id, ban);
    data["subject"] = player.subject;
    data["outcome"] = update ? "updated" : "created";
    sim_reply reply = envelope_reply(data);
    game.ban_commands[key] = stored_reply{fingerprint, reply};
    return reply;
}

// Keeps each player's best score on a board. A repeated requestId is answered from score_requests
// and does not reach the board again.
sim_reply submit_score(request_context& ctx) {
    auto [lock, state] = ctx.services.data.open();
    const publisher_account& publisher = require_publisher(ctx, state);
    query_fields(ctx, {});
    json body = read_json_object(ctx.http);
    require_members(body, {"category", "gameId", "requestId", "score", "subject"});
    game_record& game = require_publisher_game(publisher, state, static_cast<int>(member_int(body, "gameId", 1, kMaxId)));
    const std::string category = member_string(body, "category");
    if (!is_slug(category)) refuse_member("category", "must be 1 to 64 of a-z, 0-9, '_' and '-'");
    const std::string request_id = member_string(body, "requestId");
    if (!is_uuid(request_id)) refuse_member("requestId", "must be a UUID");
    const int64_t score = member_int(body, "score", -kMaxScore, kMaxScore);
    const std::string subject = member_string(body, "subject");
    if (!is_short_text(subject)) refuse_member("subject", "must be 1 to 128 bytes without control characters");

    const std::string key = lower_ascii(request_id);
    body["requestId"] = key;
    // score_requests is shared by all publishers, unlike ban_commands, which belongs to one game,
    // so the publisher's name is part of the fingerprint.
    const std::string fingerprint = publisher.name + "|" + dump_json(body);
    if (const sim_reply* earlier = replay(state.score_requests, key, fingerprint, "request_id_reused")) return *earlier;
    ranking_board* board = game.find_ranking(category);
    if (board == nullptr) refuse(404, "ranking_not_found", "the game has no ranking with this code");
    const player_record& player = require_known_player(state, subject);

    const std::string now = utc_now_text();
    auto current = board->scores.find(player.subject);
    // The board decides what counts as better. If higher wins and 500 is stored, a score of 400
    // gives improved false and bestScore 500, while 600 replaces the entry and gives bestScore
    // 600.
    const bool improved = current == board->scores.end() || board->better(score, current->second.score);
    if (improved) {
        ranking_score& entry = board->scores[player.subject];
        entry.subject = player.subject;
        entry.score = score;
        entry.submitted_at = now;
        // The counter moves only when a score is kept; a submission that does not improve leaves
        // the player's earlier arrival number and time in place.
        entry.arrival = state.next_arrival++;
    }
    // The player's entry exists by now, from an earlier submission or from the block above, so
    // operator[] does not add an empty one.
    sim_reply reply = envelope_reply({{"gameId", game.game_id},
                                      {"category", board->code},
                                      {"subject", player.subject},
                                      {"score", score},
                                      {"bestScore", board->scores[player.subject].score},
                                      {"improved", improved},
                                      {"submittedAtUtc", now}});
    state.score_requests[key] = stored_reply{fingerprint, reply};
    return reply;
}

// Needs no request id, because a repeat changes nothing: it finds the code already unlocked and
// returns the first unlock time with newlyUnlocked false.
sim_reply unlock_achievement(request_context& ctx) {
    auto [lock, state] = ctx.services.data.open();
    const publisher_account& publisher = require_publisher(ctx, state);
    query_fields(ctx, {});
    const json body = read_json_object(ctx.http);
    require_members(body, {"code", "gameId", "subject"});
    game_record& game = require_publisher_game(publisher, state, static_cast<int>(member_int(body, "gameId", 1, kMaxId)));
    const std::string code = member_string(body, "code");
    if (code.empty()) refuse_member("code", "must not be empty");
    const std::string subject = member_string(body, "subject");
    if (subject.empty()) refuse_member("subject", "must not be empty");
    const player_record& player = require_known_player(state, subject);
    if (game.achievements.count(code) == 0) refuse(404, "achievement_not_found", "the game has no such achievement");
    // Comes after the refusals, as operator[] creates the player's entry when there is none.
    auto& unlocked = game.unlocks[player.subject];
    const bool first = unlocked.count(code) == 0;
    if (first) unlocked[code] = utc_now_text();
    return envelope_reply({{"gameId", game.game_id},
                           {"code", code},
                           {"subject", player.subject},
                           {"unlockedAtUtc", unlocked[code]},
                           {"newlyUnlocked", first}});
}

// The {} parts arrive as ctx.captures in order, the game id before the subject. Routes without one
// take the game from the ticket or from gameId in the body.
const route_row kPublisherRoutes[] = {
    {"GET", "/api/store/game-access/v1/{}/players/{}", read_player},
    {"GET", "/api/store/game-access/v1/{}/players/{}/friends", read_player_friends},
    {"GET", "/api/store/game-access/v1/{}/players/{}/ban", read_player_ban},
    {"POST", "/api/store/tickets/v1/redeem", redeem_ticket},
    {"POST", "/api/store/game-bans/v1/{}", ban_player},
    {"POST", "/api/store/rankings/v1/scores", submit_score},
    {"POST", "/api/store/achievements/v1/unlocks", unlock_achievement},
};

}  // namespace

void add_publisher_routes(router& routes) { routes.add(kPublisherRoutes, reply_style::rest); }

}  // namespace sim
