// The library against the store simulator: a fresh simulator with the demo
// data, in-process on a free loopback port, for every test; handles and
// results that release themselves; and the simulator's admin API (journal,
// faults) to see what went over the wire.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "owners.h"
#include "quorvel_game.h"
#include "sim_instance.h"

namespace e2e {

using json = nlohmann::json;

inline constexpr int kGame = 4201;
inline constexpr const char* kClient = "lanternfall-desktop";
inline constexpr const char* kApiKey = "demo-publisher-key";
inline constexpr const char* kAdaToken = "demo-token-ada";

using qg_test::login_ptr;
using qg_test::player_ptr;
using qg_test::publisher_ptr;
using qg_test::reporter_ptr;
using qg_test::result_ptr;

// What a failed call reported, in one comparable line.
inline std::string outcome(const qg_result* r) {
    const char* code = qg_error_code(r);
    return std::string(qg_error_name(qg_result_error(r))) + " " + std::to_string(qg_http_status(r)) + " " +
           (code != nullptr ? code : "-");
}

// The helpers are public so that the lambdas of case tables can use them.
class StoreSim : public ::testing::Test {
public:
    void SetUp() override { use_store([](json&) {}); }

    // A fresh simulator on the demo data as `edit_seed` changes it.
    void use_store(const std::function<void(json&)>& edit_seed) {
        sim_.reset();
        sim_ = std::make_unique<qg_test::sim_instance>(edit_seed);
        ASSERT_GT(sim_->port(), 0);
        base_url = sim_->base_url();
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
        auto res = sim_->client().Get("/_sim/journal");
        if (!res || res->status != 200) {
            ADD_FAILURE() << "cannot read the journal";
            return json::array();
        }
        return json::parse(res->body).at("data");
    }
    void clear_journal() {
        auto res = sim_->client().Delete("/_sim/journal");
        ASSERT_TRUE(res && res->status == 200);
    }
    void add_fault(const json& fault) {
        auto res = sim_->client().Post("/_sim/faults", fault.dump(), "application/json");
        ASSERT_TRUE(res && res->status == 201) << (res ? res->body : std::string("no reply"));
    }
    // Every access token the store issued expires now (the seeded ones never do).
    void expire_tokens() {
        auto res = sim_->client().Post("/_sim/tokens/expire", "{}", "application/json");
        ASSERT_TRUE(res && res->status == 200) << (res ? res->body : std::string("no reply"));
    }
    // A browser's first step: GET the authorization URL, the redirect's Location.
    std::string authorize(const std::string& url) {
        const std::string target = url.substr(base_url.size());
        auto res = sim_->client().Get(target.c_str());
        if (!res || res->status != 302) {
            ADD_FAILURE() << "no redirect from " << target;
            return {};
        }
        return res->get_header_value("Location");
    }

    std::string base_url;

private:
    std::unique_ptr<qg_test::sim_instance> sim_;
};

// "METHOD path status" of a journal entry.
inline std::string wire(const json& entry) {
    return entry.at("method").get<std::string>() + " " + entry.at("path").get<std::string>() + " " +
           std::to_string(entry.at("status").get<int>());
}

}  // namespace e2e
