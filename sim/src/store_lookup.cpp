/*
 * Turns a failed or conflicting lookup into a refusal, so that the routes can go on with the
 * result.
 */
#include "store_lookup.h"

namespace sim {

player_record& require_known_player(store_state& state, const std::string& subject) {
    player_record* player = state.find_player(subject);
    if (player == nullptr) refuse(404, "player_not_found", "the store knows no player with this subject");
    return *player;
}

const sim_reply* replay(const std::map<std::string, stored_reply>& replies, const std::string& key,
                        const std::string& fingerprint, const char* code) {
    const auto it = replies.find(key);
    if (it == replies.end()) return nullptr;
    if (it->second.fingerprint != fingerprint) refuse(409, code, "this id was used before with other content");
    // Points into the map, so it is good only while the entry stays; NULL above leaves the caller
    // to do the work.
    return &it->second.reply;
}

}  // namespace sim
