#ifndef _WIN32

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/wake_signal.h"

namespace qg::platform {

bool wake_signal::open() noexcept {
    int ends[2] = {-1, -1};
#if defined(__linux__)
    // Set in the same call: no moment in which another thread's child inherits it.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
#else
    if (::pipe(ends) != 0) return false;
#endif
    read_end_ = socket_owner(static_cast<socket_handle>(ends[0]));
    write_end_ = socket_owner(static_cast<socket_handle>(ends[1]));
#if defined(__linux__)
    return true;
#else
    return make_private(read_end_.get()) && make_private(write_end_.get());
#endif
}

// Async-signal-safe, and leaves errno as it found it: a signal handler may
// call it in the middle of the code it interrupted.
void wake_signal::raise() noexcept {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already wakes the wait: a failed write loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(static_cast<int>(write_end_.get()), &byte, 1);
    errno = saved;
}

void wake_signal::drain() noexcept {
    char bytes[64];
    while (::read(static_cast<int>(read_end_.get()), bytes, sizeof bytes) > 0) {
    }
}

}  // namespace qg::platform

#endif  // !_WIN32
