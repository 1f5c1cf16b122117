/*
 * Implements the loopback sockets with POSIX calls and poll. Descriptors travel as socket_handle
 * values, and a socket_owner holds each new one, so an early return closes it. Where the system
 * can set close-on-exec and non-blocking mode while making a socket, that is done in one call;
 * elsewhere make_private adds them afterwards. Failures come back as empty owners, negative counts
 * or false, never as exceptions.
 */
#ifndef _WIN32

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/loopback_socket.h"
#include "platform/socket_system.h"

namespace qg::platform {
namespace {

int descriptor(socket_handle socket) noexcept { return static_cast<int>(socket); }

// Only negative results mean failure: 0 is a valid descriptor when standard input has been closed.
socket_handle handle_of(int fd) noexcept { return fd < 0 ? kNoSocket : static_cast<socket_handle>(fd); }

socket_owner new_socket(int family, int type) noexcept {
#if defined(SOCK_CLOEXEC) && defined(SOCK_NONBLOCK)
    // Set in the same call: no moment in which another thread's child inherits it.
    return socket_owner(handle_of(::socket(family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)));
#else
    socket_owner socket(handle_of(::socket(family, type, 0)));
    if (socket && !make_private(socket.get())) socket.reset();
    return socket;
#endif
}

#if defined(MSG_NOSIGNAL)
// Without this, sending to a peer that has closed raises SIGPIPE, whose default action ends the
// whole process.
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;  // SO_NOSIGPIPE instead
#endif

}  // namespace

socket_library::socket_library() noexcept : started_(true) {}
socket_library::~socket_library() = default;

void close_socket(socket_handle socket) noexcept { ::close(descriptor(socket)); }

// For systems whose socket(), accept() and pipe() cannot set these at once (macOS).
bool make_private(socket_handle socket) noexcept {
    const int fd = descriptor(socket);
    // Close-on-exec belongs to the descriptor and O_NONBLOCK to the open file, so each set is read
    // and written back separately, keeping the bits already there.
    const int descriptor_flags = ::fcntl(fd, F_GETFD, 0);
    const int status_flags = ::fcntl(fd, F_GETFL, 0);
#if defined(SO_NOSIGPIPE)
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);  // fails harmlessly on a pipe
#endif
    // The reads are checked first because a failed one gives -1, which as a mask would have every
    // bit set.
    return descriptor_flags >= 0 && status_flags >= 0 && ::fcntl(fd, F_SETFD, descriptor_flags | FD_CLOEXEC) == 0 &&
           ::fcntl(fd, F_SETFL, status_flags | O_NONBLOCK) == 0;
}

socket_owner listen_on_loopback(bool ipv6, int backlog, int& port) noexcept {
    socket_owner socket = new_socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM);
    if (!socket) return socket;
    loopback_address address(ipv6);
    const int fd = descriptor(socket.get());
    if (::bind(fd, address.get(), address.size) != 0 || ::listen(fd, backlog) != 0) return socket_owner();
    // getsockname takes the room available in size and writes back the length used, so it is reset
    // to the full storage first.
    address.size = sizeof address.storage;
    if (::getsockname(fd, address.get(), &address.size) != 0) return socket_owner();
    port = port_of(address.storage);
    return socket;
}

socket_owner accept_connection(socket_handle listener) noexcept {
#if defined(SOCK_CLOEXEC) && defined(SOCK_NONBLOCK)
    // The flags are passed again because on Linux an accepted socket does not take them over from
    // its listener. No connection waiting and a real error both give an empty owner.
    return socket_owner(handle_of(::accept4(descriptor(listener), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)));
#else
    socket_owner socket(handle_of(::accept(descriptor(listener), nullptr, nullptr)));
    if (socket && !make_private(socket.get())) socket.reset();
    return socket;
#endif
}

long receive_some(socket_handle socket, char* buffer, size_t size) noexcept {
    // size must be above 0: with no room recv also returns 0, which callers read as the peer
    // having closed.
    const ssize_t got = ::recv(descriptor(socket), buffer, size, 0);
    if (got >= 0) return static_cast<long>(got);
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? kNothingYet : kReceiveFailed;
}

void send_best_effort(socket_handle socket, std::string_view data) noexcept {
    while (!data.empty()) {
        const ssize_t sent = ::send(descriptor(socket), data.data(), data.size(), kSendFlags);
        // A full send buffer ends the loop just as an error does, and the rest of the data is
        // dropped.
        if (sent <= 0) return;
        data.remove_prefix(static_cast<size_t>(sent));
    }
}

bool wait_readable(wait_entry* entries, size_t count, int timeout_ms) noexcept {
    if (count > kMostWaitEntries) return false;
    pollfd polled[kMostWaitEntries] = {};
    for (size_t i = 0; i < count; ++i) {
        // kNoSocket becomes -1 here, which poll skips, so an empty entry is never ready.
        polled[i].fd = descriptor(entries[i].socket);
        polled[i].events = POLLIN;
    }
    const int ready = ::poll(polled, static_cast<nfds_t>(count), timeout_ms);
    if (ready < 0) return errno == EINTR;
    for (size_t i = 0; i < count; ++i) {
        // poll reports hang-ups and errors without being asked, so a failed entry is also ready
        // and the next receive finds out what happened.
        entries[i].ready = polled[i].revents != 0;
        entries[i].failed = (polled[i].revents & (POLLERR | POLLNVAL)) != 0;
    }
    return true;
}

}  // namespace qg::platform

#endif  // !_WIN32
