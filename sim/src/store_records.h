// The store's reply records, built once and used by every route that
// returns them (player and publisher reads, redemption, bans, reports).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "store_state.h"

namespace sim {

using json = nlohmann::json;

json optional_json(const std::optional<std::string>& text);
// The player's membership for the game; an inactive record without offer
// when the player has none.
json membership_json(const player_record& player, int game_id);
// The player's beta access for the game; programme null and state "none"
// when the player is in no programme.
json beta_json(const game_record& game, const std::string& subject);
// The access record of "/me" and of a publisher's player read.
json access_record_json(const game_record& game, const player_record& player);
json ban_record_json(int game_id, const ban_record& ban);
json conduct_report_json(const conduct_report& report);
json ranking_json(const ranking_board& board);
// One page of the player's friends from the cursor on.
json friends_page_json(const player_record& player, const std::optional<std::string>& cursor, size_t page_size);

// The player's record for a game, or an empty one when the store has none.
const player_game& player_game_of(const player_record& player, int game_id);

}  // namespace sim
