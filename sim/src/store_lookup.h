// Lookups in the store that refuse the request when they come back empty
// or conflicting, shared by the routes.
#pragma once

#include <map>
#include <string>

#include "store_state.h"

namespace sim {

// The player with this subject; 404 "player_not_found" otherwise.
player_record& require_known_player(store_state& state, const std::string& subject);

// The reply kept for a reused idempotency key: the same reply for the same
// content, 409 with `code` for other content; NULL when the key is new.
const sim_reply* replay(const std::map<std::string, stored_reply>& replies, const std::string& key,
                        const std::string& fingerprint, const char* code);

}  // namespace sim
