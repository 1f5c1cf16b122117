/*
 * Turns the credential in a request into references to records in the store. A player call takes
 * one step: require_player follows the token to its client, player and game and compares that game
 * with the path. A publisher call takes two: require_publisher finds the account, then
 * require_publisher_game checks the game against it. What these functions return points into the
 * store, so use it only while the store's lock is held.
 */
#include "credentials.h"

#include <httplib.h>

#include "field_rules.h"
#include "sim_crypto.h"

namespace sim {

access_token* live_access_token(store_state& state, const std::string& token) {
    const auto it = state.access_tokens.find(secret_key(token));
    if (it == state.access_tokens.end()) return nullptr;
    access_token& found = it->second;
    // Revoking a grant ends every token that carries its id, without a change to the tokens
    // themselves.
    if (found.revoked || state.revoked_grants.count(found.grant_id) != 0) return nullptr;
    // The moment of expiry already counts as expired. A token without an expiry skips this check.
    if (found.expires_at && std::chrono::steady_clock::now() >= *found.expires_at) return nullptr;
    return &found;
}

player_caller require_player(request_context& ctx, store_state& state, const std::string& game_segment) {
    const std::string header = ctx.http.get_header_value("Authorization");
    const size_t space = header.find(' ');
    if (header.empty() || space == std::string::npos || lower_ascii(header.substr(0, space)) != "bearer") {
        refuse(401, "missing_token", "a player call needs an Authorization: Bearer header");
    }
    // Skips extra spaces after the scheme, so "Bearer   abc" yields "abc".
    const size_t start = header.find_first_not_of(' ', space);
    if (start == std::string::npos) refuse(401, "missing_token", "the bearer token is empty");
    access_token* token = live_access_token(state, header.substr(start));
    if (token == nullptr) refuse(401, "invalid_token", "the access token is unknown, revoked or expired");
    const auto client = state.clients.find(token->client_id);
    player_record* player = state.find_player(token->subject);
    if (client == state.clients.end() || player == nullptr) {
        refuse(401, "invalid_token", "the access token no longer names a player");
    }
    // Set before the game check, so a call refused with 403 still names its player.
    ctx.caller = "player:" + player->subject;
    game_record* game = state.find_game(client->second.game_id);
    // Compared as text, so for game 7 the segment "7" matches and "07" does not.
    if (game == nullptr || game_segment != std::to_string(client->second.game_id)) {
        refuse(403, "wrong_game", "the access token was issued for another game");
    }
    return player_caller{*player, *game};
}

const publisher_account& require_publisher(request_context& ctx, store_state& state) {
    const std::string key = ctx.http.get_header_value("X-Api-Key");
    if (key.empty()) refuse(401, "missing_api_key", "a publisher call needs an X-Api-Key header");
    const auto it = state.api_keys.find(secret_key(key));
    if (it == state.api_keys.end()) refuse(401, "invalid_api_key", "the API key is unknown");
    const publisher_account& publisher = state.publishers[it->second];
    ctx.caller = "publisher:" + publisher.name;
    return publisher;
}

game_record& require_publisher_game(const publisher_account& publisher, store_state& state, int game_id) {
    game_record* game = state.find_game(game_id);
    // An unknown game and a game outside the account get the same 403, so the reply does not tell
    // them apart.
    if (game == nullptr || publisher.game_ids.count(game_id) == 0) {
        refuse(403, "wrong_game", "the API key does not cover this game");
    }
    return *game;
}

}  // namespace sim
