// The few socket calls that differ between Winsock and POSIX, for the test
// support's raw server and raw client. Header-only, so that any test program
// can use them (on Windows it links ws2_32).
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <cstdint>

namespace qg_test::sockets {

#ifdef _WIN32
using handle = std::uintptr_t;  // a Winsock SOCKET
inline const handle kNone = INVALID_SOCKET;
// Winsock needs starting once per process; it is never stopped, as other
// users (libcurl) may still hold it.
inline bool start() {
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}
inline void close_socket(handle fd) { ::closesocket(fd); }
inline long receive(handle fd, char* buffer, size_t size) { return ::recv(fd, buffer, static_cast<int>(size), 0); }
inline long send_some(handle fd, const char* data, size_t size) {
    return ::send(fd, data, static_cast<int>(size), 0);
}
inline void set_timeouts(handle fd, int seconds) {
    const DWORD ms = static_cast<DWORD>(seconds) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
}
// What a look at one socket finds, without waiting.
inline short poll_now(handle fd, short events) {
    WSAPOLLFD polled{fd, events, 0};
    return ::WSAPoll(&polled, 1, 0) > 0 ? polled.revents : 0;
}
constexpr short kReadable = POLLRDNORM;  // WSAPoll refuses POLLIN's priority band
constexpr short kWritable = POLLWRNORM;
#else
using handle = int;
inline const handle kNone = -1;
inline bool start() { return true; }
inline void close_socket(handle fd) { ::close(fd); }
inline long receive(handle fd, char* buffer, size_t size) { return ::recv(fd, buffer, size, 0); }
// MSG_NOSIGNAL: a peer that went away fails the send instead of raising SIGPIPE.
inline long send_some(handle fd, const char* data, size_t size) { return ::send(fd, data, size, MSG_NOSIGNAL); }
inline void set_timeouts(handle fd, int seconds) {
    timeval limit{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}
inline short poll_now(handle fd, short events) {
    pollfd polled{fd, events, 0};
    return ::poll(&polled, 1, 0) > 0 ? polled.revents : 0;
}
constexpr short kReadable = POLLIN;
constexpr short kWritable = POLLOUT;
#endif

// Whether a read would not block now: data, the peer's end, or an error.
inline bool readable_now(handle fd) { return poll_now(fd, kReadable) != 0; }
// Whether a connection begun without waiting is established now.
inline bool writable_now(handle fd) { return (poll_now(fd, kWritable) & kWritable) != 0; }

// A connection to 127.0.0.1 at `port` begun without waiting for it to be
// accepted (non-blocking): kNone when no socket could be had.
inline handle connect_without_waiting(int port) {
    start();
    const handle fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd == kNone) return kNone;
#ifdef _WIN32
    u_long on = 1;
    ::ioctlsocket(fd, FIONBIO, &on);
#else
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
#endif
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);  // in progress, or done
    return fd;
}

// Closes with a reset instead of the orderly end: SO_LINGER on, 0 seconds.
inline void reset_socket(handle fd) {
    linger abort_now{};
    abort_now.l_onoff = 1;
    abort_now.l_linger = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort_now), sizeof abort_now);
    close_socket(fd);
}

}  // namespace qg_test::sockets
