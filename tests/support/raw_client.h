// A browser's side of one loopback HTTP exchange, in raw bytes: connect,
// send exactly what the test wrote, read the reply until the server closes.
// For the redirect receiver, whose requests a real browser makes.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "sockets.h"

namespace qg_test {

// A connected socket to 127.0.0.1 (or ::1) at `port`, closed when it goes.
class raw_client {
public:
    explicit raw_client(int port, bool ipv6 = false) {
        sockets::start();
        fd_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        if (fd_ == sockets::kNone) return;
        sockets::set_timeouts(fd_, 10);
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

    bool connected() const { return fd_ != sockets::kNone; }

    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const long n = sockets::send_some(fd_, bytes.data(), bytes.size());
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
            const long n = sockets::receive(fd_, chunk, sizeof chunk);
            if (n <= 0) break;
            out.append(chunk, static_cast<size_t>(n));
        }
        return out;
    }

    void close() {
        if (fd_ != sockets::kNone) sockets::close_socket(fd_);
        fd_ = sockets::kNone;
    }

    // Ends the connection with a reset (RST), as a browser that gives up may.
    void reset() {
        if (fd_ != sockets::kNone) sockets::reset_socket(fd_);
        fd_ = sockets::kNone;
    }

    // Whether the server has closed this connection (or it failed), without
    // waiting; what it sent before is read and dropped.
    bool closed_by_server() {
        char chunk[512];
        while (sockets::readable_now(fd_)) {
            if (sockets::receive(fd_, chunk, sizeof chunk) <= 0) return true;
        }
        return false;
    }

private:
    sockets::handle fd_ = sockets::kNone;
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
