#include "tls_front.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace qg_test {
namespace {

constexpr int kTickMs = 10;  // how often a waiting thread looks at the stop flag

bool send_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int connect_loopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

tls_front::tls_front(X509* cert, EVP_PKEY* key, int backend_port, int workers) : backend_port_(backend_port) {
    // OpenSSL writes with write(): a client that gave up (an untrusted
    // certificate, no CA file) has closed its side, and that must not kill
    // the test process.
    std::signal(SIGPIPE, SIG_IGN);
    context_ = SSL_CTX_new(TLS_server_method());
    if (context_ == nullptr || SSL_CTX_use_certificate(context_, cert) != 1 ||
        SSL_CTX_use_PrivateKey(context_, key) != 1) {
        SSL_CTX_free(context_);
        throw std::runtime_error("tls front: certificate");
    }
    // Non-blocking: every worker polls it, and a worker that lost the race
    // for a connection must not sit in accept() when the front stops.
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listen_fd_, 256) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (listen_fd_ >= 0) ::close(listen_fd_);
        SSL_CTX_free(context_);
        throw std::runtime_error("tls front: bind");
    }
    port_ = ntohs(address.sin_port);
    for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

tls_front::~tls_front() {
    stopping_ = true;
    for (auto& worker : workers_) worker.join();
    ::close(listen_fd_);
    SSL_CTX_free(context_);
}

std::string tls_front::base_url() const { return "https://localhost:" + std::to_string(port_); }

void tls_front::work() {
    pollfd entry{listen_fd_, POLLIN, 0};
    while (!stopping_.load()) {
        if (::poll(&entry, 1, kTickMs) <= 0) continue;
        const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) continue;  // another worker took it
        relay(client);
        ::close(client);
    }
}

// Handshake, then bytes both ways until either side closes. The client
// socket is non-blocking so that a handshake that never completes (a client
// that refused the certificate) cannot hold the worker.
void tls_front::relay(int client) {
    SSL* tls = SSL_new(context_);
    if (tls == nullptr) return;
    SSL_set_fd(tls, client);
    for (;;) {
        const int done = SSL_accept(tls);
        if (done == 1) break;
        const int error = SSL_get_error(tls, done);
        pollfd entry{client, static_cast<short>(error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
        if ((error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) || stopping_.load()) {
            SSL_free(tls);
            return;
        }
        ::poll(&entry, 1, kTickMs);
    }
    handshakes_.fetch_add(1);
    if (SSL_session_reused(tls) == 1) resumptions_.fetch_add(1);
    const int backend = connect_loopback(backend_port_);
    bool client_open = true;
    char buffer[16384];
    while (backend >= 0 && !stopping_.load()) {
        pollfd entries[2] = {{client, POLLIN, 0}, {backend, POLLIN, 0}};
        const bool pending = client_open && SSL_pending(tls) > 0;
        if (!pending && ::poll(entries + (client_open ? 0 : 1), client_open ? 2 : 1, kTickMs) <= 0) continue;
        if (client_open && (pending || entries[0].revents != 0)) {
            const int n = SSL_read(tls, buffer, sizeof buffer);
            if (n > 0) {
                if (!send_all(backend, buffer, static_cast<size_t>(n))) break;
            } else {
                const int error = SSL_get_error(tls, n);
                if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
                    client_open = false;  // the client is done sending
                    ::shutdown(backend, SHUT_WR);
                }
            }
        }
        if (entries[1].revents != 0) {
            const ssize_t n = ::recv(backend, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // the reply is complete
            size_t sent = 0;
            while (sent < static_cast<size_t>(n)) {
                const int w = SSL_write(tls, buffer + sent, static_cast<int>(static_cast<size_t>(n) - sent));
                if (w > 0) {
                    sent += static_cast<size_t>(w);
                    continue;
                }
                const int error = SSL_get_error(tls, w);
                if (error != SSL_ERROR_WANT_WRITE && error != SSL_ERROR_WANT_READ) break;
                pollfd out{client, POLLOUT, 0};
                ::poll(&out, 1, kTickMs);
            }
            if (sent < static_cast<size_t>(n)) break;
        }
    }
    if (backend >= 0) ::close(backend);
    SSL_shutdown(tls);
    SSL_free(tls);
}

}  // namespace qg_test
