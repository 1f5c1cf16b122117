// The system's socket headers and what both platforms' socket files build
// from them the same way: a loopback address, the port of a bound one.
// Included only by the platform files (never by a header of another folder).
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#ifndef WSA_FLAG_NO_HANDLE_INHERIT
#define WSA_FLAG_NO_HANDLE_INHERIT 0x80  // older MinGW headers lack it
#endif
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace qg::platform {

// 127.0.0.1 or [::1], port 0: the system picks one when it is bound.
struct loopback_address {
    sockaddr_storage storage{};
    socklen_t size = 0;

    explicit loopback_address(bool ipv6) noexcept {
        if (ipv6) {
            auto& a = reinterpret_cast<sockaddr_in6&>(storage);
            a.sin6_family = AF_INET6;
            a.sin6_addr = in6addr_loopback;
            size = sizeof a;
        } else {
            auto& a = reinterpret_cast<sockaddr_in&>(storage);
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            size = sizeof a;
        }
    }
    sockaddr* get() noexcept { return reinterpret_cast<sockaddr*>(&storage); }
};

inline int port_of(const sockaddr_storage& address) noexcept {
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

}  // namespace qg::platform
