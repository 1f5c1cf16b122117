// The client handle: base URL, game id and credential, checked once when it
// is opened (transport/handle_rules.h) and never changed afterwards, so any
// number of threads may use it.
#pragma once

#include <string>

#include "core/wipe.h"
#include "quorvel_game.h"

namespace qg {

struct client_handle {
    client_handle() = default;
    client_handle(const client_handle&) = delete;
    client_handle& operator=(const client_handle&) = delete;
    ~client_handle() { wipe(credential); }

    std::string base_url;  // normalised, no trailing '/'
    int game_id = 0;       // at least 1
    std::string credential;
};

}  // namespace qg

// The public handle types are one object; only the functions that take them
// (and so the credential header they send) differ.
struct qg_player : qg::client_handle {};
struct qg_publisher : qg::client_handle {};
