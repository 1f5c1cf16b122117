// The client handle: base URL, game id and credential, checked once when it
// is opened (transport/handle_rules.h) and never changed afterwards, so any
// number of threads may use it.
#pragma once

#include <memory>
#include <string>

#include "core/wipe.h"
#include "quorvel_game.h"

namespace qg {

struct session_link;  // session/queued_renewal.h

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
struct qg_player : qg::client_handle {
    // The session it came from (qg_session_player), whose token a queued call
    // renews; empty for a handle the game opened itself.
    std::shared_ptr<qg::session_link> session;
};
struct qg_publisher : qg::client_handle {};
