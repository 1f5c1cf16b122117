// Owners for everything the C interface hands out, so that a failed
// assertion never leaks a result, a handle, a sign-in, a receiver or a queue.
#pragma once

#include <memory>

#include "quorvel_game.h"

namespace qg_test {

struct owner_release {
    void operator()(qg_result* r) const { qg_result_free(r); }
    void operator()(qg_player* p) const { qg_player_close(p); }
    void operator()(qg_publisher* p) const { qg_publisher_close(p); }
    void operator()(qg_reporter* r) const { qg_reporter_close(r); }
    void operator()(qg_login* l) const { qg_login_close(l); }
    void operator()(qg_cancel* c) const { qg_cancel_free(c); }
    void operator()(qg_receiver* r) const { qg_receiver_close(r); }
    void operator()(qg_session* s) const { qg_session_close(s); }
    void operator()(qg_queue* q) const { qg_queue_free(q); }
};

using result_ptr = std::unique_ptr<qg_result, owner_release>;
using player_ptr = std::unique_ptr<qg_player, owner_release>;
using publisher_ptr = std::unique_ptr<qg_publisher, owner_release>;
using reporter_ptr = std::unique_ptr<qg_reporter, owner_release>;
using login_ptr = std::unique_ptr<qg_login, owner_release>;
using cancel_ptr = std::unique_ptr<qg_cancel, owner_release>;
using receiver_ptr = std::unique_ptr<qg_receiver, owner_release>;
using session_ptr = std::unique_ptr<qg_session, owner_release>;
using queue_ptr = std::unique_ptr<qg_queue, owner_release>;

inline result_ptr own(qg_result* result) { return result_ptr(result); }

}  // namespace qg_test
