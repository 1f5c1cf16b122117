// Readers of the records the store keeps about a player and the game: the
// access record, membership, beta access and game id lists. Shared by the
// player reads and by ticket redemption.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "transport/reply_shape.h"

namespace qg {

// Which of the result's two game id list stores a list goes to.
using game_id_store = std::vector<int> qg_result::*;

// What each reader below reads of its record.
extern const reply_shape kMembershipReads;
extern const reply_shape kBetaAccessReads;
extern const reply_shape kPlayerRecordReads;

// "offerId", "active", "asOf", "validUntil"; texts kept in the result.
qg_membership read_membership(qg_result& result, const nlohmann::json& object);

// "gameId" (must be `expected_game_id`), "programId" (null gives 0), "state",
// "expiresAtUtc".
qg_beta_access read_beta_access(qg_result& result, const nlohmann::json& object,
                                int expected_game_id);

// The array under `key` appended to `store`; every element a game id. The
// view is taken after the last element, so it never points at a moved buffer.
qg_game_id_list read_game_id_list(qg_result& result, const nlohmann::json& object,
                                  const char* key, game_id_store store);

// A whole access record into result.player, the ban flag into result.banned;
// the kind becomes player.
void read_player_record(qg_result& result, const nlohmann::json& data, int expected_game_id);

}  // namespace qg
