// A TLS front for the scripted loopback server: it accepts TLS connections
// on a loopback port with a given certificate and relays each one, in
// plain, to another loopback port, so that the scripted server sees (and
// records) exactly the requests a client sent over TLS. Plain sockets,
// OpenSSL and standard threads only, so that it runs under ThreadSanitizer.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace qg_test {

class tls_front {
public:
    // `workers` threads accept and relay connections concurrently.
    tls_front(X509* cert, EVP_PKEY* key, int backend_port, int workers = 1);
    ~tls_front();
    tls_front(const tls_front&) = delete;
    tls_front& operator=(const tls_front&) = delete;

    // "https://localhost:<port>": the certificate is checked against "localhost".
    std::string base_url() const;
    // Connections whose TLS handshake completed.
    size_t handshakes() const { return handshakes_.load(); }
    // Of those, the handshakes that resumed an earlier session instead of a full one.
    size_t resumptions() const { return resumptions_.load(); }

private:
    void work();
    void relay(int client);

    SSL_CTX* context_ = nullptr;
    int backend_port_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<size_t> handshakes_{0};
    std::atomic<size_t> resumptions_{0};
    std::vector<std::thread> workers_;
};

}  // namespace qg_test
