// A loopback TCP server that speaks only as much HTTP as a test scripts: it
// can answer properly, stop in the middle of a reply, send something that is
// not HTTP, or say nothing at all. Plain sockets and standard threads only,
// so that it runs cleanly under every sanitizer (ThreadSanitizer included).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "sockets.h"

namespace qg_test {

using socket_handle = sockets::handle;

struct raw_request {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of a header (case-insensitive name); empty when absent.
    std::string header(std::string_view name) const;
};

// One accepted connection, handed to the script on a worker thread and
// closed when the script returns.
class raw_connection {
public:
    raw_connection(socket_handle fd, const std::atomic<bool>& stopping, std::atomic<size_t>& requests)
        : fd_(fd), stopping_(stopping), requests_(requests) {}

    // Reads one request: the head, then a Content-Length body. False when the
    // peer closed first, the request is malformed, or the server is stopping.
    bool read_request(raw_request& out);
    // Sends every byte; false when the peer has gone.
    bool send(std::string_view bytes);
    // Waits until the client closes its side or the server stops.
    void wait_for_close();
    // Sleeps up to `ms`; false when the server began stopping meanwhile.
    bool pause(int ms);

private:
    bool wait_readable();  // false on stop
    socket_handle fd_;
    const std::atomic<bool>& stopping_;
    std::atomic<size_t>& requests_;
    std::string pending_;  // bytes read beyond the last request
};

using connection_script = std::function<void(raw_connection&)>;

// "HTTP/1.1 <status> Reply" with Content-Length, Connection: close and the
// given extra header lines (each without CR LF), then the body.
std::string http_reply(int status, std::string_view body,
                       const std::vector<std::string>& extra_headers = {});

class raw_server {
public:
    // `workers` threads accept connections concurrently, each running `script`.
    explicit raw_server(connection_script script, int workers = 1);
    ~raw_server();
    raw_server(const raw_server&) = delete;
    raw_server& operator=(const raw_server&) = delete;

    int port() const { return port_; }
    std::string base_url() const;  // "http://127.0.0.1:<port>"
    size_t connections() const { return accepted_.load(); }
    size_t requests() const { return requests_.load(); }  // read by read_request

    // Stops accepting, wakes every waiting script and joins the workers.
    void stop();

private:
    void work();

    connection_script script_;
    socket_handle listen_fd_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<size_t> accepted_{0};
    std::atomic<size_t> requests_{0};
    std::vector<std::thread> workers_;
};

// The base URL of a loopback port that was listening a moment ago and is
// closed again: connecting to it is refused.
std::string closed_port_url();

// A loopback listener that never accepts and whose backlog is already full
// with connections of its own: a further connect waits unanswered (its SYN
// is dropped) until the client gives up.
class full_listener {
public:
    full_listener();
    ~full_listener();
    full_listener(const full_listener&) = delete;
    full_listener& operator=(const full_listener&) = delete;

    std::string base_url(const char* scheme = "http") const;

private:
    socket_handle listen_fd_;
    std::vector<socket_handle> fillers_;
    int port_ = 0;
};

}  // namespace qg_test
