// The admin API under "/_sim/" for game developers' tests: health, the
// request journal, fault injection, a reset to the seed, a view of the
// state the calls changed, moving a conduct report along, and expiring
// the access tokens issued so far.
#include <chrono>

#include <httplib.h>

#include "faults.h"
#include "journal.h"
#include "json_body.h"
#include "router.h"
#include "store_records.h"
#include "store_state.h"

namespace sim {
namespace {

// Touches neither the store nor the journal, so the reply does not wait for the store's mutex even
// while another handler holds it.
sim_reply health(request_context&) { return envelope_reply({{"status", "ok"}}); }

// Without a since parameter the bound stays 0. Otherwise the journal returns the entries numbered
// above it, so a test passes the last sequence number it has seen and gets what came later.
sim_reply read_journal(request_context& ctx) {
    const form_fields query = query_fields(ctx, {"since"});
    uint64_t since = 0;
    if (const auto it = query.find("since"); it != query.end()) {
        // Eighteen digits give at most 999999999999999999, which fits in 64 bits, so std::stoull
        // below cannot throw for overflow. The digit check also rules out a sign or a leading
        // space, which stoull would accept.
        if (it->second.empty() || it->second.size() > 18 || it->second.find_first_not_of("0123456789") != std::string::npos) {
            refuse(400, "invalid_since", "since must be a journal sequence number");
        }
        since = std::stoull(it->second);
    }
    return envelope_reply(ctx.services.journal.to_json(since));
}

sim_reply clear_journal(request_context& ctx) {
    ctx.services.journal.clear();
    return envelope_reply(json::object());
}

sim_reply list_faults(request_context& ctx) { return envelope_reply(ctx.services.faults.to_json()); }

// Replies with the rule as it was stored, including the id that add() gave it and the defaults it
// filled in.
sim_reply add_fault(request_context& ctx) {
    return envelope_reply(fault_json(ctx.services.faults.add(read_json_object(ctx.http))), 201);
}

sim_reply clear_faults(request_context& ctx) {
    ctx.services.faults.clear();
    return envelope_reply(json::object());
}

// Takes the store's mutex by hand and holds it for the whole reset, so a handler that needs the
// same mutex sees the data before or after, not halfway. The journal and the fault rules are
// separate services with clear routes of their own.
sim_reply reset_state(request_context& ctx) {
    std::lock_guard<std::mutex> lock(ctx.services.data.mutex);
    ctx.services.data.reset();
    return envelope_reply(json::object());
}

// Builds one game's part of the state view. It takes no lock itself: read_state calls it while
// holding the store's lock, and it must stay that way because it walks the live maps.
json game_state_json(const game_record& game) {
    json servers = json::array();
    for (const auto& [id, server] : game.servers) {
        // A server without receipts is left out, so the list shows just the servers for which a
        // receipt has been recorded.
        if (server.receipts.empty()) continue;
        servers.push_back({{"serverId", id},
                           {"generation", server.generation},
                           {"sequence", server.sequence},
                           {"online", server.online},
                           {"players", server.players},
                           {"capacity", server.capacity ? json(*server.capacity) : json(nullptr)},
                           {"receivedAtUtc", server.received_at}});
    }
    json bans = json::array();
    for (const auto& [subject, ban] : game.bans) {
        json record = ban_record_json(game.game_id, ban);
        // The subject is the key of the bans map and is not passed to ban_record_json, so it is
        // added here.
        record["subject"] = subject;
        bans.push_back(std::move(record));
    }
    json reports = json::array();
    for (const auto& [id, report] : game.reports) reports.push_back(conduct_report_json(report));
    json unlocks = json::object();
    for (const auto& [subject, codes] : game.unlocks) unlocks[subject] = codes;
    return json{{"gameId", game.game_id},
                {"servers", std::move(servers)},
                {"bans", std::move(bans)},
                {"reports", std::move(reports)},
                {"unlocks", std::move(unlocks)}};
}

// The lock is held until the function returns, so games, playtime and sessions all describe the
// same moment.
sim_reply read_state(request_context& ctx) {
    auto [lock, state] = ctx.services.data.open();
    json games = json::array();
    for (const auto& [id, game] : state.games) games.push_back(game_state_json(game));
    json playtime = json::array();
    for (const auto& [subject, player] : state.players) {
        // Gives one flat row per player and game: a player with two games yields two rows, and a
        // player with none does not appear under playtime.
        for (const auto& [game_id, record] : player.games) {
            playtime.push_back({{"subject", subject}, {"gameId", game_id}, {"totalSeconds", record.total_seconds}});
        }
    }
    json sessions = json::array();
    for (const auto& [id, session] : state.sessions) {
        sessions.push_back({{"sessionId", id},
                            {"subject", session.subject},
                            {"gameId", session.game_id},
                            {"active", session.active},
                            {"preview", session.preview},
                            {"lastSequence", session.last_sequence}});
    }
    return envelope_reply({{"games", std::move(games)}, {"playtime", std::move(playtime)}, {"sessions", std::move(sessions)}});
}

// Ends the lifetime of every access token the token endpoint issued, so
// that a game can see how it handles an expired token without waiting.
sim_reply expire_tokens(request_context& ctx) {
    auto [lock, state] = ctx.services.data.open();
    const auto now = std::chrono::steady_clock::now();
    int expired = 0;
    for (auto& [key, token] : state.access_tokens) {
        // Tokens without an expiry and tokens already past it are neither changed nor counted.
        // With one of each and one token that still has time left, the reply says 1, and a
        // repeated call says 0.
        if (!token.expires_at || *token.expires_at <= now) continue;
        // Setting the expiry to the present is enough, because live_access_token refuses a token
        // as soon as the clock reaches that time.
        token.expires_at = now;
        ++expired;
    }
    return envelope_reply({{"expired", expired}});
}

// Checks the whole body before taking the lock, so a refused body changes nothing. The state may
// be any text that is not empty; no order of states is enforced here.
sim_reply update_report(request_context& ctx) {
    json body = read_json_object(ctx.http);
    check_members(body, {"state", "outcome"}, {"state"});
    const std::string new_state = member_string(body, "state");
    if (new_state.empty()) refuse_member("state", "must not be empty");
    const auto outcome = member_nullable_string(body, "outcome");
    if (outcome && outcome->empty()) refuse_member("outcome", "must be null or not empty");
    auto [lock, state] = ctx.services.data.open();
    // The path carries a report id but no game, so each game is searched in turn and the first one
    // holding the id is updated.
    for (auto& [id, game] : state.games) {
        const auto it = game.reports.find(ctx.captures[0]);
        if (it == game.reports.end()) continue;
        it->second.state = new_state;
        // Assigned even when there is no value, so an update without an outcome removes one set
        // earlier.
        it->second.outcome = outcome;
        return envelope_reply(conduct_report_json(it->second));
    }
    refuse(404, "report_not_found", "no game has a conduct report with this id");
}

// The "{}" in a path supplies ctx.captures[0] to the handler. Clearing the faults is offered both
// as a DELETE and as a POST, with the same handler behind both.
const route_row kAdminRoutes[] = {
    {"GET", "/_sim/health", health},
    {"GET", "/_sim/journal", read_journal},
    {"DELETE", "/_sim/journal", clear_journal},
    {"GET", "/_sim/faults", list_faults},
    {"POST", "/_sim/faults", add_fault},
    {"DELETE", "/_sim/faults", clear_faults},
    {"POST", "/_sim/faults/clear", clear_faults},
    {"POST", "/_sim/reset", reset_state},
    {"GET", "/_sim/state", read_state},
    {"POST", "/_sim/reports/{}", update_report},
    {"POST", "/_sim/tokens/expire", expire_tokens},
};

}  // namespace

void add_admin_routes(router& routes) { routes.add(kAdminRoutes, reply_style::rest); }

}  // namespace sim
