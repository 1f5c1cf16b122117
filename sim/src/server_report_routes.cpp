// Status reports of a game's servers, acknowledged with a receipt. Within a
// generation sequence numbers only grow; a report repeated with the same
// numbers and content gets its first receipt again.
#include <httplib.h>

#include "credentials.h"
#include "json_body.h"
#include "router.h"
#include "store_lookup.h"
#include "store_state.h"
#include "utc_time.h"

namespace sim {
namespace {

constexpr int64_t kMaxSequence = 9007199254740991;
constexpr int64_t kMaxPlayers = 1000000;

// Reuses the game id rules but swaps the refusal, so a bad server segment is not reported as a
// missing game. The catch must name refusal, which is not a std::exception.
int path_server_id(const std::string& segment) {
    try {
        return path_game_id(segment);
    } catch (const refusal&) {
        refuse(404, "server_not_found", "the server id must be a number from 1 to 2147483647");
    }
}

sim_reply report_server_status(request_context& ctx) {
    auto [lock, state] = ctx.services.data.open();
    const publisher_account& publisher = require_publisher(ctx, state);
    game_record& game = require_publisher_game(publisher, state, path_game_id(ctx.captures[0]));
    const int server_id = path_server_id(ctx.captures[1]);
    query_fields(ctx, {});
    const json body = read_json_object(ctx.http);
    require_members(body, {"capacity", "generation", "online", "players", "sequence"});
    const auto generation = static_cast<uint64_t>(member_int(body, "generation", 1, kMaxSequence));
    const auto sequence = static_cast<uint64_t>(member_int(body, "sequence", 0, kMaxSequence));
    const bool online = member_bool(body, "online");
    const auto players = static_cast<int>(member_int(body, "players", 0, kMaxPlayers));
    const auto capacity = member_nullable_int(body, "capacity", 0, kMaxPlayers);
    // An offline server must report 0 players. A null capacity skips the next check; capacity 5
    // with 5 players passes, and 4 with 5 is refused.
    if (!online && players != 0) refuse_member("players", "must be 0 while the server is offline");
    if (capacity && *capacity < players) refuse_member("capacity", "must not be below players");

    server_status& server = game.servers[server_id];
    // The slash keeps number pairs apart: generation 1 with sequence 23 gives "1/23", and 12 with
    // 3 gives "12/3".
    const std::string key = std::to_string(generation) + "/" + std::to_string(sequence);
    // Built from the parsed body, whose members the library keeps sorted by name, so a repeat that
    // differs only in spacing or member order has the same fingerprint.
    const std::string fingerprint = publisher.name + "|" + dump_json(body);
    // Must come before the stale check: a repeat of the latest report has a sequence equal to the
    // stored one and would be refused there.
    if (const sim_reply* earlier = replay(server.receipts, key, fingerprint, "sequence_reused")) return *earlier;
    // Without receipts there is nothing to compare with, so a first report may carry any valid
    // numbers. After generation 3, sequence 7, both 3/8 and 4/0 are accepted, while 3/6 and 2/99
    // are stale.
    if (!server.receipts.empty() &&
        (generation < server.generation || (generation == server.generation && sequence <= server.sequence))) {
        refuse(409, "stale_report", "a later report of this server was already received");
    }
    server.generation = generation;
    server.sequence = sequence;
    server.online = online;
    server.players = players;
    server.capacity = capacity ? std::optional<int>(static_cast<int>(*capacity)) : std::nullopt;
    server.received_at = utc_now_text();
    sim_reply reply = envelope_reply({{"gameId", game.game_id},
                                      {"serverId", server_id},
                                      {"generation", generation},
                                      {"sequence", sequence},
                                      {"online", online},
                                      {"players", players},
                                      {"capacity", capacity ? json(*capacity) : json(nullptr)},
                                      {"receivedAtUtc", server.received_at}});
    // Kept under the same key that replay looks up, with the receipt time inside the reply, so a
    // repeat shows when the report first arrived.
    server.receipts[key] = stored_reply{fingerprint, reply};
    return reply;
}

const route_row kServerReportRoutes[] = {
    {"POST", "/api/store/server-reports/v1/{}/{}", report_server_status},
};

}  // namespace

void add_server_report_routes(router& routes) { routes.add(kServerReportRoutes, reply_style::rest); }

}  // namespace sim
