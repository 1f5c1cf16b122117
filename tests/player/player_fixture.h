// Shared set-up of the player service tests: a loopback server, one player
// and one publisher handle on it, one way to serve a reply and make a call,
// and reply mutations applied to a well-formed reply.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quorvel_game.h"
#include "test_server.h"

namespace player_test {

using json = nlohmann::json;

struct result_deleter {
    void operator()(qg_result* r) const { qg_result_free(r); }
};
using result_ptr = std::unique_ptr<qg_result, result_deleter>;

inline constexpr int kGame = 4021;
inline constexpr const char* kToken = "player-token-1";
inline constexpr const char* kApiKey = "publisher-key-1";

// One change to a well-formed reply: the member at the JSON pointer gets
// `value`, or is removed when there is none.
struct mutation {
    std::string pointer;
    std::optional<json> value;
};

inline json mutated(json data, const mutation& m) {
    const json::json_pointer at(m.pointer);
    if (m.value) {
        data[at] = *m.value;
    } else {
        data[at.parent_pointer()].erase(at.back());
    }
    return data;
}

// The same mutations applied to a record nested under `prefix`.
inline std::vector<mutation> nested(const std::string& prefix, const std::vector<mutation>& list) {
    std::vector<mutation> out;
    for (const auto& m : list) out.push_back({prefix + m.pointer, m.value});
    return out;
}

inline std::string describe(const mutation& m) {
    return m.pointer + (m.value ? " = " + m.value->dump() : std::string(" removed"));
}

// A string holding an escaped NUL.
inline json with_nul() { return json(std::string("a\0b", 3)); }

class PlayerService : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qg_player_open(server.base_url().c_str(), kGame, kToken, &player), QG_OK);
        ASSERT_EQ(qg_publisher_open(server.base_url().c_str(), kGame, kApiKey, &publisher), QG_OK);
    }
    void TearDown() override {
        qg_player_close(player);
        qg_publisher_close(publisher);
    }

    // Serves `data` in the envelope and makes one call.
    template <typename Call>
    result_ptr answer(const json& data, Call&& call) {
        server.set_reply(200, qg_test::envelope(data.dump()));
        server.clear_requests();
        return result_ptr(call());
    }

    // Every mutation of `good` ends the call as protocol, keeping the 2xx status.
    template <typename Call>
    void expect_protocol_for_each(const json& good, const std::vector<mutation>& mutations,
                                  Call&& call) {
        for (const auto& m : mutations) {
            SCOPED_TRACE(describe(m));
            const result_ptr r = answer(mutated(good, m), call);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(qg_result_error(r.get()), QG_PROTOCOL);
            EXPECT_EQ(qg_http_status(r.get()), 200);
            EXPECT_EQ(qg_retry_after(r.get()), -1);
            EXPECT_EQ(server.request_count(), 1u);
        }
    }

    // A call refused before anything was sent.
    template <typename Call>
    void expect_refused(Call&& call) {
        server.clear_requests();
        const result_ptr r(call());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(qg_result_error(r.get()), QG_INVALID_REQUEST);
        EXPECT_EQ(qg_http_status(r.get()), 0);
        EXPECT_EQ(server.request_count(), 0u);
    }

    // The one request of the call: a GET with the player's token.
    void expect_player_get(const std::string& target) const {
        const auto sent = server.last_request();
        EXPECT_EQ(server.request_count(), 1u);
        EXPECT_EQ(sent.method, "GET");
        EXPECT_EQ(sent.target, target);
        EXPECT_EQ(sent.header("Authorization"), std::string("Bearer ") + kToken);
        EXPECT_FALSE(sent.has_header("X-Api-Key"));
        EXPECT_TRUE(sent.body.empty());
    }

    // The one request of the call: a GET with the publisher's API key.
    void expect_publisher_get(const std::string& target) const {
        const auto sent = server.last_request();
        EXPECT_EQ(server.request_count(), 1u);
        EXPECT_EQ(sent.method, "GET");
        EXPECT_EQ(sent.target, target);
        EXPECT_EQ(sent.header("X-Api-Key"), kApiKey);
        EXPECT_FALSE(sent.has_header("Authorization"));
        EXPECT_TRUE(sent.body.empty());
    }

    static std::string runtime(const std::string& rest) {
        return "/api/store/game-runtime/v1/" + std::to_string(kGame) + rest;
    }
    static std::string game_access(const std::string& rest) {
        return "/api/store/game-access/v1/" + std::to_string(kGame) + "/players/" + rest;
    }

    qg_test::test_server server;
    qg_player* player = nullptr;
    qg_publisher* publisher = nullptr;
};

}  // namespace player_test
