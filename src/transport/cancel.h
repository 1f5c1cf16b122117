// The library's own cancel object (qg_cancel): a flag any thread, or a
// signal handler, raises, and a wake-up signal that a waiting call watches
// beside its sockets, so that a fire ends the wait at once instead of being
// polled. Firing takes no lock and allocates nothing.
#pragma once

#include <atomic>

#include "platform/loopback_socket.h"
#include "platform/wake_signal.h"
#include "quorvel_game.h"

struct qg_cancel {
    qg::platform::socket_library network;  // Windows: the signal is a socket; first in, last out
    qg::platform::wake_signal signal;      // readable from a fire until the reset
    std::atomic<bool> fired{false};
    std::atomic<int> firing{0};  // fires under way; the object is not freed before they end
};

namespace qg {

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "firing from a signal handler needs lock-free atomics");

// The cancel object behind a call's cancel function and context, when they
// are the library's own function and a non-NULL object; else NULL.
qg_cancel* own_cancel_object(qg_cancel_fn cancel, void* context) noexcept;

// What a wait watches to see the object fire (with curl_multi_poll's extra
// descriptors, or wait_readable): readable from the moment it fired until it
// is reset. Read the flag with qg_cancel_fired.
platform::socket_handle cancel_socket(const qg_cancel& cancel) noexcept;

// For a wait that found the socket readable but the flag down (a reset that
// raced a fire): takes the stale wake-up back, so the next wait blocks again.
void settle_cancel(qg_cancel& cancel) noexcept;

}  // namespace qg
