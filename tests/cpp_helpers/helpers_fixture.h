// The C++ layer's queue and session against the store simulator: the
// simulator of the end-to-end tests, plus the C++ handles, a real sign-in,
// token expiry, readers of the journal and a frame loop for a queued call.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quorvel_game.hpp"
#include "sim_fixture.h"

namespace cpp_helpers {

using json = nlohmann::json;
using clock_type = std::chrono::steady_clock;

inline constexpr const char* kMe = "/api/store/game-runtime/v1/4201/me";
inline constexpr const char* kToken = "/connect/token";

inline std::chrono::milliseconds since(clock_type::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - start);
}

// Runs the queue as a frame loop would, until the call is ready, and takes
// its result; an empty result (and a failure) when it is not ready in time.
inline quorvel::result run_until_ready(quorvel::queue& queue, quorvel::call& call,
                                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto start = clock_type::now();
    while (!call.ready() && since(start) < limit) queue.run(std::chrono::milliseconds(10));
    std::optional<quorvel::result> taken = call.take();
    if (!taken) ADD_FAILURE() << "the call did not finish in " << limit.count() << " ms";
    return taken ? std::move(*taken) : quorvel::result();
}

// A queue that the test's calls share.
inline quorvel::queue new_queue(const std::optional<quorvel::retry_policy>& policy = std::nullopt) {
    auto [error, made] = quorvel::queue::create();
    EXPECT_EQ(error, quorvel::error_category::ok);
    EXPECT_EQ(made.set_retry(policy), quorvel::error_category::ok);
    return std::move(made);
}

class SimCalls : public e2e::StoreSim {
public:
    void SetUp() override {
        e2e::StoreSim::SetUp();
        admin_ = std::make_unique<httplib::Client>(base_url);
        admin_->set_read_timeout(10, 0);
    }

    quorvel::player ada() {
        auto [error, handle] = quorvel::player::open(base_url, e2e::kGame, e2e::kAdaToken);
        EXPECT_EQ(error, quorvel::error_category::ok);
        return std::move(handle);
    }
    quorvel::publisher server() {
        auto [error, handle] = quorvel::publisher::open(base_url, e2e::kGame, e2e::kApiKey);
        EXPECT_EQ(error, quorvel::error_category::ok);
        return std::move(handle);
    }

    // A real sign-in with a refresh token: the token reply.
    quorvel::result sign_in() {
        auto [error, login] = quorvel::login::begin(base_url, e2e::kClient, "http://127.0.0.1:5555/callback", true);
        EXPECT_EQ(error, quorvel::error_category::ok);
        const std::string callback = authorize(std::string(login.url()));
        quorvel::result tokens = login.finish(callback);
        EXPECT_TRUE(tokens.ok()) << quorvel::to_string(tokens.category());
        return tokens;
    }

    json state() {
        auto res = admin_->Get("/_sim/state");
        if (!res || res->status != 200) {
            ADD_FAILURE() << "cannot read the state";
            return json::object();
        }
        return json::parse(res->body).at("data");
    }

    // The journal's entries for one method and path, oldest first.
    std::vector<json> requests(const std::string& method, const std::string& path) {
        std::vector<json> found;
        for (const json& entry : journal()) {
            if (entry.at("method") == method && entry.at("path") == path) found.push_back(entry);
        }
        return found;
    }
    // The statuses of those entries, oldest first.
    std::vector<int> statuses(const std::string& method, const std::string& path) {
        std::vector<int> found;
        for (const json& entry : requests(method, path)) found.push_back(entry.at("status").get<int>());
        return found;
    }

private:
    std::unique_ptr<httplib::Client> admin_;
};

}  // namespace cpp_helpers
