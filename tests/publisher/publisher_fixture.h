// Shared by the publisher suites: a loopback store, a publisher and a player
// handle on it, and helpers to check what went over the wire.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quorvel_game.h"
#include "test_server.h"

namespace publisher_test {

using json = nlohmann::json;
using result_ptr = std::unique_ptr<qg_result, decltype(&qg_result_free)>;

inline result_ptr own(qg_result* result) { return result_ptr(result, &qg_result_free); }

constexpr int kGameId = 42;
constexpr const char* kApiKey = "pk-live-7";
constexpr const char* kAccessToken = "at-player-9";
constexpr const char* kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kUpperUuid = "0F8FAD5B-D9CB-469F-A165-70867728950E";
constexpr const char* kReportId = "rp_0123456789abcdef0123456789abcdef";
constexpr const char* kBanId = "gb_fedcba9876543210fedcba9876543210";

// A change to a good reply "data": the value at a JSON pointer replaced, or,
// without a value, the member removed.
struct reply_fault {
    const char* name;
    const char* pointer;
    std::optional<json> value;
};

inline json with_fault(json data, const reply_fault& fault) {
    const json::json_pointer pointer(fault.pointer);
    if (fault.value) {
        data[pointer] = *fault.value;
    } else {
        data[pointer.parent_pointer()].erase(pointer.back());
    }
    return data;
}

// An argument fault: the call that must be refused before sending.
struct argument_fault {
    const char* name;
    std::function<qg_result*()> call;
};

class publisher_test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qg_publisher_open(server.base_url().c_str(), kGameId, kApiKey, &publisher), QG_OK);
        ASSERT_EQ(qg_player_open(server.base_url().c_str(), kGameId, kAccessToken, &player), QG_OK);
    }
    void TearDown() override {
        qg_publisher_close(publisher);
        qg_player_close(player);
    }

    void reply_with(const json& data, int status = 200) {
        server.set_reply(status, qg_test::envelope(data.dump()));
    }

    // Method, target, credential header and body bytes of the one request sent.
    void expect_request(const char* method, const std::string& target, const std::string& body,
                        bool api_key = true) const {
        ASSERT_EQ(server.request_count(), 1u);
        const qg_test::recorded_request request = server.last_request();
        EXPECT_EQ(request.method, method);
        EXPECT_EQ(request.target, target);
        EXPECT_EQ(request.header("Accept"), "application/json");
        if (api_key) {
            EXPECT_EQ(request.header("X-Api-Key"), kApiKey);
            EXPECT_FALSE(request.has_header("Authorization"));
        } else {
            EXPECT_EQ(request.header("Authorization"), std::string("Bearer ") + kAccessToken);
            EXPECT_FALSE(request.has_header("X-Api-Key"));
        }
        if (body.empty()) {
            EXPECT_FALSE(request.has_header("Content-Type"));
        } else {
            EXPECT_EQ(request.header("Content-Type"), "application/json");
        }
        EXPECT_EQ(request.body, body);
    }

    // Every fault is invalid_request with nothing sent.
    void expect_refused(const argument_fault* faults, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(faults[i].name);
            const result_ptr result = own(faults[i].call());
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(qg_result_error(result.get()), QG_INVALID_REQUEST);
            EXPECT_EQ(qg_http_status(result.get()), 0);
        }
        EXPECT_EQ(server.request_count(), 0u);
    }

    // Every fault of a good reply is protocol, keeping the 2xx status, with
    // no payload; `call` makes one request and `payload` reads its view.
    template <typename Call, typename Payload>
    void expect_protocol(const json& good, const reply_fault* faults, size_t count, Call call,
                         Payload payload) {
        for (size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(faults[i].name);
            reply_with(with_fault(good, faults[i]), 202);
            const result_ptr result = own(call());
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(qg_result_error(result.get()), QG_PROTOCOL);
            EXPECT_EQ(qg_http_status(result.get()), 202);
            EXPECT_EQ(qg_retry_after(result.get()), -1);
            EXPECT_EQ(payload(result.get()), nullptr);
        }
    }

    qg_test::test_server server;
    qg_publisher* publisher = nullptr;
    qg_player* player = nullptr;
};

}  // namespace publisher_test
