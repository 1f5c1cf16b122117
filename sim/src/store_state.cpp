/*
 * Builds the whole store from the JSON seed and checks it on the way, so that a wrong data file
 * fails at load with the path of the bad value. Small readers such as text() and integer() fetch
 * one member and throw through bad(); the load functions use them to fill one store_state. Their
 * order is fixed: players, games, publishers, tokens, tickets, as later steps check their
 * references against what is already loaded. The store keeps the seed, and reset() runs the same
 * load again.
 */
#include "store_state.h"

#include <limits>
#include <stdexcept>

#include "field_rules.h"
#include "sim_crypto.h"

namespace sim {
namespace {

using json = nlohmann::json;

// Ids are held as int, so this bound keeps the casts from int64_t below free of loss.
constexpr int64_t kMaxId = std::numeric_limits<int32_t>::max();
// Equal to 2^53 - 1, up to which a double holds each integer exactly; load_game() allows scores
// down to its negative.
constexpr int64_t kMaxScore = 9007199254740991;

// The callers build up the path in where as they descend: a fourth player without a subject gives
// "data file: players[3].subject: must be a non-empty string".
[[noreturn]] void bad(const std::string& where, const std::string& what) {
    throw std::runtime_error("data file: " + where + ": " + what);
}

// A missing member and an explicit null both give NULL, so the readers below treat them alike.
// Otherwise the pointer leads into the seed and is good as long as the seed is.
const json* find(const json& object, const char* name, const std::string& where) {
    if (!object.is_object()) bad(where, "must be an object");
    const auto it = object.find(name);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::string text(const json& object, const char* name, const std::string& where) {
    const json* value = find(object, name, where);
    if (value == nullptr || !value->is_string() || value->get_ref<const std::string&>().empty()) {
        bad(where + "." + name, "must be a non-empty string");
    }
    return value->get<std::string>();
}

// Absent or null gives no value, but an empty string is still an error, as text() refuses it.
std::optional<std::string> optional_text(const json& object, const char* name, const std::string& where) {
    if (find(object, name, where) == nullptr) return std::nullopt;
    return text(object, name, where);
}

// A missing value takes the fallback, which is not held against min and max; without a fallback it
// is an error. A number written as 3.0 is floating-point to the parser and is refused.
int64_t integer(const json& object, const char* name, const std::string& where, int64_t min, int64_t max,
                std::optional<int64_t> fallback = std::nullopt) {
    const json* value = find(object, name, where);
    if (value == nullptr && fallback) return *fallback;
    if (value == nullptr || !value->is_number_integer()) bad(where + "." + name, "must be an integer");
    // Large unsigned values have to be caught before the signed read: 18446744073709551615 would
    // come out as -1 there and pass as a score.
    if (value->is_number_unsigned() && value->get<uint64_t>() > static_cast<uint64_t>(max)) {
        bad(where + "." + name, "out of range");
    }
    const auto number = value->get<int64_t>();
    if (number < min || number > max) bad(where + "." + name, "out of range");
    return number;
}

bool flag(const json& object, const char* name, const std::string& where, bool fallback) {
    const json* value = find(object, name, where);
    if (value == nullptr) return fallback;
    if (!value->is_boolean()) bad(where + "." + name, "must be true or false");
    return value->get<bool>();
}

// Returns a reference into the seed or to one shared empty array, so the callers can loop without
// a case for a missing list.
const json& list(const json& object, const char* name, const std::string& where) {
    static const json empty = json::array();
    const json* value = find(object, name, where);
    if (value == nullptr) return empty;
    if (!value->is_array()) bad(where + "." + name, "must be an array");
    return *value;
}

std::string at(const std::string& where, size_t index) { return where + "[" + std::to_string(index) + "]"; }

// Checks the form of the ids, not that the games exist: when players are read no game is loaded
// yet, and load_publishers() looks its games up itself.
std::vector<int> game_ids(const json& object, const char* name, const std::string& where) {
    std::vector<int> ids;
    const json& values = list(object, name, where);
    for (size_t i = 0; i < values.size(); ++i) {
        // An unsigned value beyond int64_t turns negative in get<int64_t>() and fails the lower
        // bound, so only values that fit an int get past this test.
        if (!values[i].is_number_integer() || values[i].get<int64_t>() < 1 || values[i].get<int64_t>() > kMaxId) {
            bad(at(where + "." + name, i), "must be a game id");
        }
        ids.push_back(values[i].get<int>());
    }
    return ids;
}

void load_settings(const json& seed, sim_settings& settings) {
    // Without a settings object the settings keep the values they were built with; the fallbacks
    // below count only for members missing from an object that is there.
    const json* object = find(seed, "settings", "settings");
    if (object == nullptr) return;
    const std::string where = "settings";
    settings.access_token_seconds = integer(*object, "accessTokenSeconds", where, 1, kMaxId, 3600);
    settings.authorization_code_seconds = integer(*object, "authorizationCodeSeconds", where, 1, 3600, 300);
    settings.heartbeat_seconds = integer(*object, "heartbeatSeconds", where, 0, 86400, 60);
    settings.friends_page_size = static_cast<size_t>(integer(*object, "friendsPageSize", where, 1, 50, 50));
    settings.standings_page_size = static_cast<size_t>(integer(*object, "standingsPageSize", where, 1, 50, 10));
}

// Runs first, as games, tokens and tickets refer to players. A player's accessTokens are left to
// load_tokens(), since they name clients that only load_game() adds.
void load_players(const json& seed, store_state& state) {
    const json& players = list(seed, "players", "");
    for (size_t i = 0; i < players.size(); ++i) {
        const std::string where = at("players", i);
        player_record player;
        player.subject = text(players[i], "subject", where);
        if (!is_short_text(player.subject)) bad(where, "subject must be 1 to 128 bytes without control bytes");
        player.display_name = optional_text(players[i], "displayName", where);
        player.handle = optional_text(players[i], "handle", where);
        const json& friends = list(players[i], "friends", where);
        for (size_t k = 0; k < friends.size(); ++k) {
            if (!friends[k].is_string()) bad(at(where + ".friends", k), "must be a string");
            player.friends.push_back(friends[k].get<std::string>());
        }
        const json& games = list(players[i], "games", where);
        for (size_t k = 0; k < games.size(); ++k) {
            const std::string game_where = at(where + ".games", k);
            const int game_id = static_cast<int>(integer(games[k], "gameId", game_where, 1, kMaxId));
            player_game record;
            // Listing a game is enough to be entitled to it; the file has to say false to give a
            // player play time or a membership without that.
            record.entitled = flag(games[k], "entitled", game_where, true);
            record.content_game_ids = game_ids(games[k], "contentGameIds", game_where);
            record.expansion_game_ids = game_ids(games[k], "expansionGameIds", game_where);
            record.total_seconds =
                integer(games[k], "totalSeconds", game_where, 0, std::numeric_limits<int64_t>::max(), 0);
            if (const json* membership = find(games[k], "membership", game_where)) {
                const std::string m_where = game_where + ".membership";
                membership_record m;
                m.offer_id = optional_text(*membership, "offerId", m_where);
                m.active = flag(*membership, "active", m_where, false);
                m.valid_until = optional_text(*membership, "validUntil", m_where);
                record.membership = m;
            }
            if (!player.games.emplace(game_id, std::move(record)).second) bad(game_where, "game listed twice");
        }
        // The key is copied out before the record is moved, so that it never refers to a
        // moved-from object; the tables below do the same. On a duplicate, emplace() keeps the
        // first entry and reports it only through its result, hence the check.
        const std::string subject = player.subject;
        if (!state.players.emplace(subject, std::move(player)).second) bad(where, "subject listed twice");
    }
}

void require_player(const store_state& state, const std::string& subject, const std::string& where) {
    if (state.players.count(subject) == 0) bad(where, "unknown player '" + subject + "'");
}

// Fills a local game and adds it to the state last. Clients go straight into the state, so a
// client id must be unique over all games, while a ranking code must be unique only within its
// game. A throw half-way leaves nothing behind, as load_store_state() then drops its unfinished
// state.
void load_game(const json& object, const std::string& where, store_state& state) {
    game_record game;
    game.game_id = static_cast<int>(integer(object, "gameId", where, 1, kMaxId));
    game.title = text(object, "title", where);

    const json& clients = list(object, "clients", where);
    for (size_t i = 0; i < clients.size(); ++i) {
        const std::string c_where = at(where + ".clients", i);
        client_app client;
        client.client_id = text(clients[i], "clientId", c_where);
        client.game_id = game.game_id;
        client.default_subject = text(clients[i], "defaultSubject", c_where);
        require_player(state, client.default_subject, c_where + ".defaultSubject");
        const json& uris = list(clients[i], "redirectUris", c_where);
        for (size_t k = 0; k < uris.size(); ++k) {
            if (!uris[k].is_string() || uris[k].get_ref<const std::string&>().empty()) {
                bad(at(c_where + ".redirectUris", k), "must be a non-empty string");
            }
            client.redirect_uris.push_back(uris[k].get<std::string>());
        }
        const std::string id = client.client_id;
        if (!state.clients.emplace(id, std::move(client)).second) bad(c_where, "client id listed twice");
    }

    const json& rankings = list(object, "rankings", where);
    for (size_t i = 0; i < rankings.size(); ++i) {
        const std::string r_where = at(where + ".rankings", i);
        ranking_board board;
        board.code = text(rankings[i], "code", r_where);
        if (!is_slug(board.code)) bad(r_where + ".code", "must be a slug");
        if (game.find_ranking(board.code) != nullptr) bad(r_where, "ranking code listed twice");
        board.title = text(rankings[i], "title", r_where);
        board.order = text(rankings[i], "order", r_where);
        if (board.order != "descending" && board.order != "ascending") {
            bad(r_where + ".order", "must be descending or ascending");
        }
        board.unit = optional_text(rankings[i], "unit", r_where);
        const json& scores = list(rankings[i], "scores", r_where);
        for (size_t k = 0; k < scores.size(); ++k) {
            const std::string s_where = at(r_where + ".scores", k);
            ranking_score score;
            // Not checked against the players: a score can belong to a subject outside the file
            // and can carry its own display name and handle.
            score.subject = text(scores[k], "subject", s_where);
            score.score = integer(scores[k], "score", s_where, -kMaxScore, kMaxScore);
            score.submitted_at = optional_text(scores[k], "submittedAtUtc", s_where).value_or("2025-01-01T00:00:00Z");
            score.display_name = optional_text(scores[k], "displayName", s_where);
            score.handle = optional_text(scores[k], "handle", s_where);
            // One counter runs over all boards and games, so scores are numbered in file order:
            // two boards with three scores each take six numbers in a row.
            score.arrival = state.next_arrival++;
            const std::string subject = score.subject;
            if (!board.scores.emplace(subject, std::move(score)).second) bad(s_where, "subject listed twice");
        }
        game.rankings.push_back(std::move(board));
    }

    const json& achievements = list(object, "achievements", where);
    for (size_t i = 0; i < achievements.size(); ++i) {
        if (!achievements[i].is_string() || achievements[i].get_ref<const std::string&>().empty()) {
            bad(at(where + ".achievements", i), "must be a non-empty string");
        }
        game.achievements.insert(achievements[i].get<std::string>());
    }

    const json& programmes = list(object, "betaPrograms", where);
    for (size_t i = 0; i < programmes.size(); ++i) {
        const std::string p_where = at(where + ".betaPrograms", i);
        const int program_id = static_cast<int>(integer(programmes[i], "programId", p_where, 1, kMaxId));
        const json& members = list(programmes[i], "members", p_where);
        for (size_t k = 0; k < members.size(); ++k) {
            const std::string m_where = at(p_where + ".members", k);
            beta_membership member;
            member.program_id = program_id;
            const std::string subject = text(members[k], "subject", m_where);
            require_player(state, subject, m_where);
            member.state = text(members[k], "state", m_where);
            member.expires_at = optional_text(members[k], "expiresAtUtc", m_where);
            // The table is keyed by player across all programmes of the game, so a player listed
            // in a second programme, or twice in the same one, fails here.
            if (!game.beta.emplace(subject, std::move(member)).second) bad(m_where, "player in two programmes");
        }
    }

    const json& reports = list(object, "reports", where);
    for (size_t i = 0; i < reports.size(); ++i) {
        const std::string r_where = at(where + ".reports", i);
        conduct_report report;
        // A generated id is random and so changes with each reset(); a seed whose reports are to
        // be addressed by id has to give it. Both kinds go through the check below.
        report.report_id = optional_text(reports[i], "reportId", r_where).value_or(random_prefixed_id("rp_"));
        if (!is_prefixed_id(report.report_id, "rp_")) bad(r_where + ".reportId", "must be rp_ and 32 hex digits");
        report.subject = text(reports[i], "subject", r_where);
        require_player(state, report.subject, r_where);
        report.reason_code = text(reports[i], "reasonCode", r_where);
        report.state = text(reports[i], "state", r_where);
        report.outcome = optional_text(reports[i], "outcome", r_where);
        report.filed_at = optional_text(reports[i], "filedAtUtc", r_where).value_or("2025-01-01T00:00:00Z");
        report.filed_by = "server";
        const std::string id = report.report_id;
        if (!game.reports.emplace(id, std::move(report)).second) bad(r_where, "report id listed twice");
    }

    const json& bans = list(object, "bans", where);
    for (size_t i = 0; i < bans.size(); ++i) {
        const std::string b_where = at(where + ".bans", i);
        ban_record ban;
        ban.ban_id = optional_text(bans[i], "banId", b_where).value_or(random_prefixed_id("gb_"));
        if (!is_prefixed_id(ban.ban_id, "gb_")) bad(b_where + ".banId", "must be gb_ and 32 hex digits");
        ban.subject = text(bans[i], "subject", b_where);
        require_player(state, ban.subject, b_where);
        ban.reason_code = text(bans[i], "reasonCode", b_where);
        // With the defaults, a ban with only a subject and a reasonCode is in force, as banned()
        // looks for exactly "active".
        ban.state = optional_text(bans[i], "state", b_where).value_or("active");
        ban.issued_at = optional_text(bans[i], "issuedAtUtc", b_where).value_or("2025-01-01T00:00:00Z");
        ban.removed_at = optional_text(bans[i], "removedAtUtc", b_where);
        ban.explanation = optional_text(bans[i], "explanation", b_where);
        ban.revision = static_cast<int>(integer(bans[i], "revision", b_where, 0, kMaxId, 1));
        const std::string subject = ban.subject;
        // Keyed by player, so a game loads at most one ban per player, whatever its state.
        if (!game.bans.emplace(subject, std::move(ban)).second) bad(b_where, "player banned twice");
    }

    const int id = game.game_id;
    if (!state.games.emplace(id, std::move(game)).second) bad(where, "game id listed twice");
}

void load_publishers(const json& seed, store_state& state) {
    const json& publishers = list(seed, "publishers", "");
    for (size_t i = 0; i < publishers.size(); ++i) {
        const std::string where = at("publishers", i);
        publisher_account account;
        account.name = text(publishers[i], "name", where);
        for (int game_id : game_ids(publishers[i], "gameIds", where)) {
            if (state.find_game(game_id) == nullptr) bad(where, "unknown game " + std::to_string(game_id));
            account.game_ids.insert(game_id);
        }
        const json& keys = list(publishers[i], "apiKeys", where);
        for (size_t k = 0; k < keys.size(); ++k) {
            if (!keys[k].is_string() || keys[k].get_ref<const std::string&>().empty()) {
                bad(at(where + ".apiKeys", k), "must be a non-empty string");
            }
            // The value is the index that push_back() below gives this account: the keys of the
            // third publisher map to 2. Adding the account first would put each of them one too
            // high. A key must be unique over all publishers, and the message gives its position,
            // not its text.
            if (!state.api_keys.emplace(secret_key(keys[k].get<std::string>()), state.publishers.size()).second) {
                bad(at(where + ".apiKeys", k), "key listed twice");
            }
        }
        state.publishers.push_back(std::move(account));
    }
}

void load_tokens(const json& seed, store_state& state) {
    const json& players = list(seed, "players", "");
    for (size_t i = 0; i < players.size(); ++i) {
        const std::string where = at("players", i);
        const json& tokens = list(players[i], "accessTokens", where);
        for (size_t k = 0; k < tokens.size(); ++k) {
            const std::string t_where = at(where + ".accessTokens", k);
            access_token token;
            token.subject = text(players[i], "subject", where);
            token.client_id = text(tokens[k], "clientId", t_where);
            if (state.clients.count(token.client_id) == 0) bad(t_where, "unknown client id");
            // Numbered by player and token, so each seeded token has a grant of its own: the
            // second token of the first player gets "seed-0-1".
            token.grant_id = "seed-" + std::to_string(i) + "-" + std::to_string(k);
            if (!state.access_tokens.emplace(secret_key(text(tokens[k], "token", t_where)), token).second) {
                bad(t_where, "token listed twice");
            }
        }
    }
}

void load_tickets(const json& seed, store_state& state) {
    const json& tickets = list(seed, "tickets", "");
    for (size_t i = 0; i < tickets.size(); ++i) {
        const std::string where = at("tickets", i);
        ticket_record ticket;
        ticket.game_id = static_cast<int>(integer(tickets[i], "gameId", where, 1, kMaxId));
        if (state.find_game(ticket.game_id) == nullptr) bad(where, "unknown game");
        ticket.build_id = static_cast<int>(integer(tickets[i], "buildId", where, 1, kMaxId));
        ticket.subject = text(tickets[i], "subject", where);
        require_player(state, ticket.subject, where);
        ticket.purpose = text(tickets[i], "purpose", where);
        ticket.preview = flag(tickets[i], "preview", where, false);
        ticket.single_use = flag(tickets[i], "singleUse", where, false);
        if (!state.tickets.emplace(secret_key(text(tickets[i], "ticket", where)), ticket).second) {
            bad(where, "ticket listed twice");
        }
    }
}

}  // namespace

ranking_board* game_record::find_ranking(const std::string& code) {
    for (auto& board : rankings) {
        if (board.code == code) return &board;
    }
    return nullptr;
}

// An entry in another state does not count, so a ban that was removed can stay in the table.
bool game_record::banned(const std::string& subject) const {
    const auto it = bans.find(subject);
    return it != bans.end() && it->second.state == "active";
}

// Points at the stored record, so writes through it change the store. reset() replaces the whole
// state, so no such pointer may be kept across it.
game_record* store_state::find_game(int game_id) {
    const auto it = games.find(game_id);
    return it == games.end() ? nullptr : &it->second;
}

player_record* store_state::find_player(const std::string& subject) {
    const auto it = players.find(subject);
    return it == players.end() ? nullptr : &it->second;
}

store_state load_store_state(const json& seed) {
    if (!seed.is_object()) bad("top level", "must be an object");
    store_state state;
    load_settings(seed, state.settings);
    load_players(seed, state);
    const json& games = list(seed, "games", "");
    for (size_t i = 0; i < games.size(); ++i) load_game(games[i], at("games", i), state);
    load_publishers(seed, state);
    load_tokens(seed, state);
    load_tickets(seed, state);
    return state;
}

// Relies on state being initialised before seed_, that is, declared before it in the class: the
// other way round, the load would read a moved-from seed.
store::store(json seed) : state(load_store_state(seed)), seed_(std::move(seed)) {}

// The new state is complete before it is assigned, so a throw during the load leaves the old one
// as it was. Changes made since the last load are lost.
void store::reset() { state = load_store_state(seed_); }

}  // namespace sim
