// A browser's side of one loopback HTTP exchange, in raw bytes: connect,
// send exactly what the test wrote, read the reply until the server closes.
// For the redirect receiver, whose requests a real browser makes.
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

#include <cstdint>

#include <cstring>
#include <string>
#include <string_view>

namespace qg_test {

// The few socket calls that differ between Winsock and POSIX.
namespace raw_client_os {
#ifdef _WIN32
using handle = SOCKET;
constexpr handle kNone = INVALID_SOCKET;
inline void start() {
    // Once per process and never stopped: other users (libcurl) may hold it.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}
inline void set_timeouts(handle fd, int seconds) {
    const DWORD ms = static_cast<DWORD>(seconds) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
}
inline long send_some(handle fd, const char* data, size_t size) {
    return ::send(fd, data, static_cast<int>(size), 0);
}
inline long receive(handle fd, char* buffer, size_t size) { return ::recv(fd, buffer, static_cast<int>(size), 0); }
inline void close_socket(handle fd) { ::closesocket(fd); }
#else
using handle = int;
constexpr handle kNone = -1;
inline void start() {}
inline void set_timeouts(handle fd, int seconds) {
    timeval limit{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}
inline long send_some(handle fd, const char* data, size_t size) { return ::send(fd, data, size, MSG_NOSIGNAL); }
inline long receive(handle fd, char* buffer, size_t size) { return ::recv(fd, buffer, size, 0); }
inline void close_socket(handle fd) { ::close(fd); }
#endif
}  // namespace raw_client_os

// A connected socket to 127.0.0.1 (or ::1) at `port`, closed when it goes.
class raw_client {
public:
    explicit raw_client(int port, bool ipv6 = false) {
        raw_client_os::start();
        fd_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        if (fd_ == raw_client_os::kNone) return;
        raw_client_os::set_timeouts(fd_, 10);
        int rc = -1;
        if (ipv6) {
            sockaddr_in6 a{};
            a.sin6_family = AF_INET6;
            a.sin6_addr = in6addr_loopback;
            a.sin6_port = htons(static_cast<uint16_t>(port));
            rc = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        } else {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(port));
            rc = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        if (rc != 0) close();
    }
    raw_client(const raw_client&) = delete;
    raw_client& operator=(const raw_client&) = delete;
    ~raw_client() { close(); }

    bool connected() const { return fd_ != raw_client_os::kNone; }

    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const long n = raw_client_os::send_some(fd_, bytes.data(), bytes.size());
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }

    // Everything the server sends until it closes (or 10 s pass).
    std::string read_all() {
        std::string out;
        char chunk[4096];
        for (;;) {
            const long n = raw_client_os::receive(fd_, chunk, sizeof chunk);
            if (n <= 0) break;
            out.append(chunk, static_cast<size_t>(n));
        }
        return out;
    }

    void close() {
        if (fd_ != raw_client_os::kNone) raw_client_os::close_socket(fd_);
        fd_ = raw_client_os::kNone;
    }

private:
    raw_client_os::handle fd_ = raw_client_os::kNone;
};

// Sends `request` on a new connection and returns the whole reply.
inline std::string exchange(int port, std::string_view request, bool ipv6 = false) {
    raw_client client(port, ipv6);
    if (!client.connected() || !client.send(request)) return {};
    return client.read_all();
}

// "GET <target> HTTP/1.1" with the Host header a browser sends.
inline std::string browser_get(int port, std::string_view target) {
    return "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nUser-Agent: test-browser\r\nAccept: text/html\r\n\r\n";
}

// The status line of a reply ("HTTP/1.1 200 OK"), empty when there is none.
inline std::string status_line(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }

}  // namespace qg_test
