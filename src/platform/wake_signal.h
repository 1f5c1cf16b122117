// A wake-up for a wait_readable on another thread, raised from any thread
// (as curl's socketpair.h does for its own waits): a non-blocking pipe on
// POSIX, a loopback datagram socket connected to itself on Windows, where a
// wait takes sockets only. Neither end is inherited by a child process.
#pragma once

#include "platform/loopback_socket.h"

namespace qg::platform {

class wake_signal {
public:
    // False when the system gives no descriptor or socket for it.
    bool open() noexcept;
    // Safe from any thread, and from a signal handler, while the signal
    // lives; no lock, no allocation. The signal stays readable until drained;
    // raising twice wakes once.
    void raise() noexcept;
    // Takes every raise back, after the wait that saw it.
    void drain() noexcept;
    // What a wait watches.
    socket_handle handle() const noexcept { return read_end_.get(); }

private:
    socket_owner read_end_;
    socket_owner write_end_;  // POSIX only: the pipe's other end
};

}  // namespace qg::platform
