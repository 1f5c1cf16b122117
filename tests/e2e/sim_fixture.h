// The library against the store simulator: a fresh simulator with the demo
// data, in-process on a free loopback port, for every test; handles and
// results that release themselves; and the simulator's admin API (journal,
// faults) to see what went over the wire.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <csignal>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "quorvel_game.h"
#include "sim_server.h"

namespace e2e {

using json = nlohmann::json;

inline constexpr int kGame = 4201;
inline constexpr const char* kClient = "lanternfall-desktop";
inline constexpr const char* kApiKey = "demo-publisher-key";
inline constexpr const char* kAdaToken = "demo-token-ada";

struct result_deleter {
    void operator()(qg_result* r) const { qg_result_free(r); }
};
struct player_deleter {
    void operator()(qg_player* p) const { qg_player_close(p); }
};
struct publisher_deleter {
    void operator()(qg_publisher* p) const { qg_publisher_close(p); }
};
struct reporter_deleter {
    void operator()(qg_reporter* r) const { qg_reporter_close(r); }
};
struct login_deleter {
    void operator()(qg_login* l) const { qg_login_close(l); }
};
using result_ptr = std::unique_ptr<qg_result, result_deleter>;
using player_ptr = std::unique_ptr<qg_player, player_deleter>;
using publisher_ptr = std::unique_ptr<qg_publisher, publisher_deleter>;
using reporter_ptr = std::unique_ptr<qg_reporter, reporter_deleter>;
using login_ptr = std::unique_ptr<qg_login, login_deleter>;

// What a failed call reported, in one comparable line.
inline std::string outcome(const qg_result* r) {
    const char* code = qg_error_code(r);
    return std::string(qg_error_name(qg_result_error(r))) + " " + std::to_string(qg_http_status(r)) + " " +
           (code != nullptr ? code : "-");
}

// The helpers are public so that the lambdas of case tables can use them.
class StoreSim : public ::testing::Test {
public:
    static void SetUpTestSuite() {
#ifdef SIGPIPE
        std::signal(SIGPIPE, SIG_IGN);
#endif
    }

    void SetUp() override {
        sim::sim_options options;
        options.log = false;
        server_ = std::make_unique<sim::sim_server>(sim::load_seed_file(QG_SIM_DEMO_DATA), options);
        const int port = server_->start();
        ASSERT_GT(port, 0);
        base_url = "http://127.0.0.1:" + std::to_string(port);
        admin_ = std::make_unique<httplib::Client>("127.0.0.1", port);
        admin_->set_read_timeout(10, 0);
    }

    player_ptr player(const char* token = kAdaToken, int game = kGame) {
        qg_player* handle = nullptr;
        EXPECT_EQ(qg_player_open(base_url.c_str(), game, token, &handle), QG_OK);
        return player_ptr(handle);
    }
    publisher_ptr publisher(const char* key = kApiKey, int game = kGame) {
        qg_publisher* handle = nullptr;
        EXPECT_EQ(qg_publisher_open(base_url.c_str(), game, key, &handle), QG_OK);
        return publisher_ptr(handle);
    }

    // The store requests the simulator received, oldest first.
    json journal() {
        auto res = admin_->Get("/_sim/journal");
        if (!res || res->status != 200) {
            ADD_FAILURE() << "cannot read the journal";
            return json::array();
        }
        return json::parse(res->body).at("data");
    }
    void clear_journal() {
        auto res = admin_->Delete("/_sim/journal");
        ASSERT_TRUE(res && res->status == 200);
    }
    void add_fault(const json& fault) {
        auto res = admin_->Post("/_sim/faults", fault.dump(), "application/json");
        ASSERT_TRUE(res && res->status == 201) << (res ? res->body : std::string("no reply"));
    }
    // A browser's first step: GET the authorization URL, the redirect's Location.
    std::string authorize(const std::string& url) {
        const std::string target = url.substr(base_url.size());
        auto res = admin_->Get(target.c_str());
        if (!res || res->status != 302) {
            ADD_FAILURE() << "no redirect from " << target;
            return {};
        }
        return res->get_header_value("Location");
    }

    std::string base_url;

private:
    std::unique_ptr<sim::sim_server> server_;
    std::unique_ptr<httplib::Client> admin_;
};

// "METHOD path status" of a journal entry.
inline std::string wire(const json& entry) {
    return entry.at("method").get<std::string>() + " " + entry.at("path").get<std::string>() + " " +
           std::to_string(entry.at("status").get<int>());
}

}  // namespace e2e
