// TCP on the loopback interface, for the sign-in's redirect receiver: a
// listener on 127.0.0.1 or [::1], the connections it accepts, and one wait on
// several sockets. Every socket made here is non-blocking and never inherited
// by a child process. No system header here: each platform's file holds its
// own (loopback_socket_posix.cpp, loopback_socket_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qg::platform {

// A socket of the system: a descriptor on POSIX, a SOCKET on Windows.
using socket_handle = std::uintptr_t;
constexpr socket_handle kNoSocket = ~socket_handle{0};

// The system's socket library, started while this lives (Winsock counts its
// users); nothing to do on POSIX.
class socket_library {
public:
    socket_library() noexcept;
    ~socket_library();
    socket_library(const socket_library&) = delete;
    socket_library& operator=(const socket_library&) = delete;
    bool started() const noexcept { return started_; }

private:
    bool started_ = false;
};

void close_socket(socket_handle socket) noexcept;

// Makes a socket (or, on POSIX, any descriptor) non-blocking and never
// inherited, where the system could not set that when making it. False when
// it could not be done.
bool make_private(socket_handle socket) noexcept;

// One socket, closed when it goes.
class socket_owner {
public:
    socket_owner() noexcept = default;
    explicit socket_owner(socket_handle socket) noexcept : socket_(socket) {}
    socket_owner(socket_owner&& other) noexcept : socket_(other.socket_) { other.socket_ = kNoSocket; }
    socket_owner& operator=(socket_owner&& other) noexcept {
        if (this != &other) {
            reset();
            socket_ = other.socket_;
            other.socket_ = kNoSocket;
        }
        return *this;
    }
    socket_owner(const socket_owner&) = delete;
    socket_owner& operator=(const socket_owner&) = delete;
    ~socket_owner() { reset(); }

    socket_handle get() const noexcept { return socket_; }
    explicit operator bool() const noexcept { return socket_ != kNoSocket; }
    void reset() noexcept {
        if (socket_ != kNoSocket) close_socket(socket_);
        socket_ = kNoSocket;
    }

private:
    socket_handle socket_ = kNoSocket;
};

// Listens on 127.0.0.1 (or [::1]) on a port the system picks, which goes to
// `port`. Empty when the socket cannot be set up.
socket_owner listen_on_loopback(bool ipv6, int backlog, int& port) noexcept;

// The next connection waiting on `listener`; empty when none is.
socket_owner accept_connection(socket_handle listener) noexcept;

// What receive_some returns besides a count of bytes (0: the peer closed).
constexpr long kNothingYet = -1;
constexpr long kReceiveFailed = -2;

long receive_some(socket_handle socket, char* buffer, size_t size) noexcept;

// Sends as much of `data` as the peer takes without blocking; a peer that
// went away raises no signal.
void send_best_effort(socket_handle socket, std::string_view data) noexcept;

// One socket of a wait, and what the wait found: readable (or a connection
// to accept, or the peer's end), or failed.
struct wait_entry {
    socket_handle socket = kNoSocket;
    bool ready = false;
    bool failed = false;
};
constexpr size_t kMostWaitEntries = 40;

// Waits up to timeout_ms (0: only looks) until one of `count` (at most
// kMostWaitEntries) entries is ready. False when the wait itself failed; a
// wait cut short by a signal returns true with nothing ready.
bool wait_readable(wait_entry* entries, size_t count, int timeout_ms) noexcept;

}  // namespace qg::platform
