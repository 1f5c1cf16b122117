// The store's ban record, as both the ban command and the ban state query
// answer with it.
#pragma once

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "transport/reply_shape.h"

namespace qg {

// What read_ban_record reads.
extern const reply_shape kBanRecordReads;

// Reads "banId", "gameId" (must be `expected_game_id`), "reasonCode", "state",
// "issuedAtUtc", "removedAtUtc" and "revision" into `record`, keeping every
// text in the result; any broken rule is protocol.
void read_ban_record(qg_result& result, const nlohmann::json& value, int expected_game_id,
                     qg_ban_record& record);

}  // namespace qg
