// The store simulator as one object: the state, the routes, the journal and
// the faults behind a loopback HTTP server. Used by main and, in-process,
// by tests.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
struct Request;
struct Response;
}

namespace sim {

struct sim_options {
    int port = 0;        // 0: any free port
    int latency_ms = 0;  // added before every store reply
    bool log = true;     // one line per request on standard error
};

class sim_server {
public:
    // Throws std::runtime_error when the seed is not usable.
    sim_server(const nlohmann::json& seed, sim_options options);
    ~sim_server();
    sim_server(const sim_server&) = delete;
    sim_server& operator=(const sim_server&) = delete;

    // Binds 127.0.0.1 on the options' port; the bound port, or -1.
    int bind();
    // Serves until stop(); false when serving failed.
    bool run();
    // bind() and run() on a thread of its own; the port, or -1.
    int start();
    void stop();
    int port() const { return port_; }

private:
    struct impl;
    void handle(const httplib::Request& request, httplib::Response& response);

    std::unique_ptr<impl> impl_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = -1;
};

// Reads and parses the data file; throws std::runtime_error on failure.
nlohmann::json load_seed_file(const std::string& path);

}  // namespace sim
