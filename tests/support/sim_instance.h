// The store simulator as the tests start it: a fresh simulator with the demo
// data, in-process on a free loopback port, and an HTTP client to it (for its
// own routes and its admin API). Used by the simulator's own tests and by the
// end-to-end tests of the library.
#pragma once

#include <httplib.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>

#include "sim_server.h"

#ifndef QG_SIM_DEMO_DATA
#error "QG_SIM_DEMO_DATA must name the simulator's demo data file"
#endif

namespace qg_test {

class sim_instance {
public:
    // Starts the simulator; port() is 0 when it could not be started.
    sim_instance() : sim_instance([](nlohmann::json&) {}) {}

    // The same, on the demo data as `edit_seed` changes it (for example a
    // shorter lifetime of access tokens).
    explicit sim_instance(const std::function<void(nlohmann::json&)>& edit_seed) {
#ifdef SIGPIPE
        std::signal(SIGPIPE, SIG_IGN);  // a peer that hangs up must not end the test
#endif
        sim::sim_options options;
        options.log = false;
        nlohmann::json seed = sim::load_seed_file(QG_SIM_DEMO_DATA);
        edit_seed(seed);
        server_ = std::make_unique<sim::sim_server>(seed, options);
        const int port = server_->start();
        if (port <= 0) return;
        port_ = port;
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
        client_->set_read_timeout(10, 0);
    }

    int port() const { return port_; }
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    httplib::Client& client() { return *client_; }

private:
    std::unique_ptr<sim::sim_server> server_;
    std::unique_ptr<httplib::Client> client_;
    int port_ = 0;
};

}  // namespace qg_test
