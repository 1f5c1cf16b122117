// A scripted loopback HTTP server for tests: each test sets the replies and
// reads back exactly what the library sent.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace qg_test {

struct recorded_request {
    std::string method;
    std::string target;  // path and query exactly as sent
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;  // names as sent
    std::string body;

    // The value of a header (case-insensitive name); empty when absent.
    std::string header(const std::string& name) const;
    bool has_header(const std::string& name) const;
};

struct scripted_reply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    int delay_ms = 0;
};

// The service envelope around a data JSON text.
std::string envelope(const std::string& data_json);

class test_server {
public:
    test_server();
    ~test_server();
    test_server(const test_server&) = delete;
    test_server& operator=(const test_server&) = delete;

    // "http://127.0.0.1:<port>"
    std::string base_url() const;
    int port() const { return port_; }

    // The reply every request gets once the queue is empty.
    void set_reply(scripted_reply reply);
    void set_reply(int status, std::string body);
    // Replies used one per request, in order, before the default.
    void enqueue(scripted_reply reply);

    std::vector<recorded_request> requests() const;
    size_t request_count() const;
    recorded_request last_request() const;  // empty request when none
    void clear_requests();

private:
    void handle(const void* request, void* response);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    scripted_reply default_reply_;
    std::deque<scripted_reply> queue_;
    std::vector<recorded_request> requests_;
};

}  // namespace qg_test
