/*
 * Answers HTTP requests on a loopback port with responses built in advance. The constructor binds
 * the port, routes are added next, and start() launches workers that all block in accept on the
 * one listening socket. Each worker takes a connection through the optional TLS handshake, reads
 * one request, replies and closes it. Workers read the routes and settings without a lock, so
 * these must be in place before start(). Destruction stops and joins the workers.
 */
#include "loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace qg_bench {
namespace {

std::string http_response(const char* status_line, const std::string& body) {
    std::string response = status_line;
    response += "\r\nContent-Type: application/json\r\nContent-Length: ";
    response += std::to_string(body.size());
    response += "\r\nConnection: close\r\n\r\n";
    response += body;
    return response;
}

// Content-Length of a request head, 0 when absent; names are case-insensitive.
size_t content_length(const std::string& head) {
    // The leading line break lets the name match only at the start of a header line, not inside
    // another header's value.
    static constexpr char kName[] = "\r\ncontent-length:";
    const size_t name_size = sizeof kName - 1;
    for (size_t at = 0; at + name_size <= head.size(); ++at) {
        if (strncasecmp(head.c_str() + at, kName, name_size) == 0) {
            return std::strtoul(head.c_str() + at + name_size, nullptr, 10);
        }
    }
    return 0;
}

void send_all(int connection, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would by default end the whole process.
        const ssize_t n = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

}  // namespace

loopback_server::loopback_server() : not_found_(http_response("HTTP/1.1 404 Not Found", "{}")) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("loopback server: socket");
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The port stays zero, so the kernel picks a free one; getsockname then writes it into the
    // same structure for base_url().
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 1024) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(listener_);
        throw std::runtime_error("loopback server: bind");
    }
    port_ = ntohs(address.sin_port);
}

loopback_server::~loopback_server() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);  // wakes every thread blocked in accept
    // Joining comes before close, so no worker can call accept on a descriptor number that has
    // already been released and perhaps reused.
    for (auto& thread : threads_) thread.join();
    ::close(listener_);
}

void loopback_server::add_route(std::string path, const std::string& body) {
    routes_.push_back(route{std::move(path), http_response("HTTP/1.1 200 OK", body)});
}

void loopback_server::start(int workers) {
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { serve(); });
}

std::string loopback_server::base_url() const {
    return (tls_ != nullptr ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

std::string loopback_server::last_group() const {
    // Loaded once, so the null test and the returned name use the same value even if a handshake
    // stores another meanwhile.
    const char* name = last_group_.load();
    return name != nullptr ? name : "none";
}

void loopback_server::serve() {
    while (!stopping_) {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            // These errors concern one interrupted or abandoned accept; any other, including the
            // one after the destructor's shutdown, ends the worker.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        answer(connection);
        ::close(connection);
    }
}

// Reads the whole request (head and body) before answering, so that closing
// the connection afterwards never resets it.
void loopback_server::answer(int connection) const {
    SSL* tls = nullptr;
    if (tls_ != nullptr) {
        tls = SSL_new(tls_);
        if (tls == nullptr) return;
        // SSL_free leaves a descriptor set this way open, so closing it remains serve()'s job on
        // every path.
        SSL_set_fd(tls, connection);
        if (SSL_accept(tls) != 1) {
            SSL_free(tls);
            return;
        }
        last_group_ = SSL_group_to_name(tls, SSL_get_negotiated_group(tls));
    }
    const auto receive = [&](char* buffer, size_t size) -> ssize_t {
        if (tls != nullptr) return SSL_read(tls, buffer, static_cast<int>(size));
        return ::recv(connection, buffer, size, 0);
    };
    const auto reply = [&](const std::string& bytes) {
        if (tls == nullptr) return send_all(connection, bytes);
        size_t sent = 0;
        while (sent < bytes.size()) {
            const int n = SSL_write(tls, bytes.data() + sent, static_cast<int>(bytes.size() - sent));
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
    };
    respond(receive, reply);
    if (tls != nullptr) {
        SSL_shutdown(tls);
        SSL_free(tls);
    }
}

template <typename Receive, typename Reply>
void loopback_server::respond(const Receive& receive, const Reply& reply) const {
    std::string request;
    char chunk[8192];
    size_t head_end = std::string::npos;
    size_t wanted = 0;
    for (;;) {
        // Tested before receiving, because the client may now be waiting for its reply and another
        // read would block.
        if (head_end != std::string::npos && request.size() >= wanted) break;
        const ssize_t n = receive(chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        request.append(chunk, static_cast<size_t>(n));
        if (head_end == std::string::npos) {
            // Searches everything received so far, so a blank line split between two reads is
            // still found.
            head_end = request.find("\r\n\r\n");
            if (head_end != std::string::npos) {
                // With "POST /x HTTP/1.1" and "Content-Length: 5" as the whole head, head_end is
                // 35 and wanted is 35 + 4 + 5 = 44 bytes.
                wanted = head_end + 4 + content_length(request.substr(0, head_end + 2));
            }
        }
    }
    // The sleep occupies this worker, so at most as many replies are held back at once as there
    // are workers.
    if (delay_ms_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms_));
    // "METHOD SP target SP version": route on the target's path.
    const size_t target = request.find(' ') + 1;
    const size_t target_end = request.find(' ', target);
    const size_t path_end = request.find('?', target);
    // For "GET /a?b=1 HTTP/1.1" target is 4, path_end 6 and target_end 10, giving the two bytes
    // "/a". Without a query, path_end is npos or lies beyond target_end, so the space ends the
    // path.
    const size_t path_size = (path_end < target_end ? path_end : target_end) - target;
    for (const auto& candidate : routes_) {
        if (request.compare(target, path_size, candidate.path) == 0) {
            reply(candidate.response);
            return;
        }
    }
    reply(not_found_);
}

}  // namespace qg_bench
