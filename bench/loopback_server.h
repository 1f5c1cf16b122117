// A minimal loopback HTTP/1.1 server for the benchmarks: canned replies by
// path, one request per connection, nothing parsed beyond what routing and
// reading the whole request need. Kept this small on purpose: the server's
// own cost is paid on the same two cores as the calls being measured, and a
// heavier server would hide the client-side differences the benchmark is
// looking for.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <openssl/ssl.h>

namespace qg_bench {

class loopback_server {
public:
    // Binds a loopback port; nothing is served before start().
    loopback_server();
    ~loopback_server();
    loopback_server(const loopback_server&) = delete;
    loopback_server& operator=(const loopback_server&) = delete;

    // The reply (status 200, application/json) for requests whose path,
    // without its query, equals `path`. Routes are fixed once started.
    void add_route(std::string path, const std::string& body);

    // Serves HTTPS with `context` (owned by the caller, outliving the
    // server) instead of plain HTTP; before start().
    void use_tls(SSL_CTX* context) { tls_ = context; }

    // Holds every reply back this long after the request was read, as a
    // distant store would; before start().
    void delay_replies(int milliseconds) { delay_ms_ = milliseconds; }

    // Starts `workers` threads, each accepting and serving connections.
    void start(int workers);

    // "http://127.0.0.1:<port>", or https with use_tls().
    std::string base_url() const;

    // The key-exchange group of the last TLS handshake ("none" before one,
    // or over plain HTTP): the system's OpenSSL configuration may change it.
    std::string last_group() const;

private:
    struct route {
        std::string path;
        std::string response;  // status line, headers and body, ready to send
    };

    void serve();
    void answer(int connection) const;
    template <typename Receive, typename Reply>
    void respond(const Receive& receive, const Reply& reply) const;

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::vector<route> routes_;
    std::string not_found_;
    SSL_CTX* tls_ = nullptr;
    int delay_ms_ = 0;
    mutable std::atomic<const char*> last_group_{nullptr};  // a name in the context's table
    std::vector<std::thread> threads_;
};

}  // namespace qg_bench
