// The player suites on the shared service fixture: the game and credentials
// their replies and paths are written for, and their path roots.
#pragma once

#include <string>

#include "service_fixture.h"

namespace player_test {

using json = nlohmann::json;
using qg_test::describe;
using qg_test::nested;
using qg_test::reply_fault;
using qg_test::result_ptr;
using qg_test::with_fault;
using qg_test::with_nul;

inline constexpr int kGame = 4021;
inline constexpr const char* kToken = "player-token-1";
inline constexpr const char* kApiKey = "publisher-key-1";

class PlayerService : public qg_test::service_test {
protected:
    PlayerService() : service_test({kGame, kToken, kApiKey}) {}

    static std::string runtime(const std::string& rest) {
        return "/api/store/game-runtime/v1/" + std::to_string(kGame) + rest;
    }
    static std::string game_access(const std::string& rest) {
        return "/api/store/game-access/v1/" + std::to_string(kGame) + "/players/" + rest;
    }
};

}  // namespace player_test
