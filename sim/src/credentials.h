// The one place where a request's credential is looked up: the player's
// bearer token and the publisher's API key, with the game each may reach.
#pragma once

#include "request_context.h"
#include "store_state.h"

namespace sim {

struct player_caller {
    player_record& player;
    game_record& game;
};

// The bearer token of a player call to the game named by the path segment:
// 401 when it is missing, unknown, revoked or expired; 403 when it was
// issued for another game. Call with the store locked.
player_caller require_player(request_context& ctx, store_state& state, const std::string& game_segment);

// The API key of a publisher call: 401 when it is missing or unknown.
const publisher_account& require_publisher(request_context& ctx, store_state& state);

// A game the publisher's key covers: 403 otherwise.
game_record& require_publisher_game(const publisher_account& publisher, store_state& state, int game_id);

// A token as the store accepts it at this moment (not revoked, not
// expired, its grant not revoked); NULL otherwise.
access_token* live_access_token(store_state& state, const std::string& token);

}  // namespace sim
