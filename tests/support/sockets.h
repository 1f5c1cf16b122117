// The few socket calls that differ between Winsock and POSIX, for the test
// support's raw server and raw client. Header-only, so that any test program
// can use them (on Windows it links ws2_32).
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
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
#endif

}  // namespace qg_test::sockets
