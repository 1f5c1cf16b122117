// The one fixture of the service suites (player, publisher, reporter): a
// scripted loopback store, a player and a publisher handle on it, faults
// applied to a well-formed reply, and the checks of what went over the wire.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "call_form.h"
#include "owners.h"
#include "quorvel_game.h"
#include "test_server.h"

namespace qg_test {

using json = nlohmann::json;

// One change to a well-formed reply "data": the member at the JSON pointer
// gets `value`, or is removed when there is none. The name is what a failing
// case reports; without one it is written from the change.
struct reply_fault {
    reply_fault(std::string pointer_, std::optional<json> value_)
        : pointer(std::move(pointer_)), value(std::move(value_)) {}
    reply_fault(std::string name_, std::string pointer_, std::optional<json> value_)
        : name(std::move(name_)), pointer(std::move(pointer_)), value(std::move(value_)) {}

    std::string name;
    std::string pointer;
    std::optional<json> value;
};

inline json with_fault(json data, const reply_fault& fault) {
    const json::json_pointer at(fault.pointer);
    if (fault.value) {
        data[at] = *fault.value;
    } else {
        data[at.parent_pointer()].erase(at.back());
    }
    return data;
}

// The same faults applied to a record nested under `prefix`.
inline std::vector<reply_fault> nested(const std::string& prefix, const std::vector<reply_fault>& faults) {
    std::vector<reply_fault> out;
    for (const auto& f : faults) out.emplace_back(f.name, prefix + f.pointer, f.value);
    return out;
}

inline std::string describe(const reply_fault& fault) {
    if (!fault.name.empty()) return fault.name;
    return fault.pointer + (fault.value ? " = " + fault.value->dump() : std::string(" removed"));
}

// A string holding an escaped NUL.
inline json with_nul() { return json(std::string("a\0b", 3)); }

// An argument fault: the call that must be refused before sending.
struct argument_fault {
    const char* name;
    std::function<qg_result*()> call;
};

// The credentials and game of a suite's handles.
struct service_identity {
    int game;
    const char* token;    // the player handle's access token
    const char* api_key;  // the publisher handle's key
};

// Parametrised on the form of the calls (blocking or queued): a suite's
// calls go through in_form (QG_IN_FORM), and QG_IN_BOTH_FORMS runs it both ways.
class service_test : public call_form_test {
protected:
    explicit service_test(service_identity identity) : id_(identity) {}

    void SetUp() override {
        ASSERT_EQ(qg_player_open(server.base_url().c_str(), id_.game, id_.token, &player), QG_OK);
        ASSERT_EQ(qg_publisher_open(server.base_url().c_str(), id_.game, id_.api_key, &publisher), QG_OK);
    }
    void TearDown() override {
        qg_player_close(player);
        qg_publisher_close(publisher);
    }

    // Serves `data` in the envelope with `status`.
    void reply_with(const json& data, int status = 200) {
        server.set_reply(status, envelope(data.dump()));
    }

    // Serves `data` in the envelope and makes one call.
    template <typename Call>
    result_ptr answer(const json& data, Call&& call) {
        reply_with(data);
        server.clear_requests();
        return result_ptr(call());
    }

    // A call refused before anything was sent (on a queue: finished at once).
    template <typename Call>
    void expect_refused(Call&& call) {
        server.clear_requests();
        forget_last_call();
        const result_ptr r(call());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(qg_result_error(r.get()), QG_INVALID_REQUEST);
        EXPECT_EQ(qg_http_status(r.get()), 0);
        EXPECT_EQ(qg_result_attempts(r.get()), 0);
        EXPECT_TRUE(finished_at_once());
        EXPECT_EQ(server.request_count(), 0u);
    }

    // Every fault is invalid_request with nothing sent (on a queue: finished at once).
    void expect_refused(const argument_fault* faults, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(faults[i].name);
            forget_last_call();
            const result_ptr result = own(faults[i].call());
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(qg_result_error(result.get()), QG_INVALID_REQUEST);
            EXPECT_EQ(qg_http_status(result.get()), 0);
            EXPECT_EQ(qg_result_attempts(result.get()), 0);
            EXPECT_TRUE(finished_at_once());
        }
        EXPECT_EQ(server.request_count(), 0u);
    }

    // Every fault of `good`, served with status 200, ends the call as
    // protocol keeping the status, after exactly one request.
    template <typename Call>
    void expect_protocol_for_each(const json& good, const std::vector<reply_fault>& faults, Call&& call) {
        for (const auto& f : faults) {
            SCOPED_TRACE(describe(f));
            const result_ptr r = answer(with_fault(good, f), call);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(qg_result_error(r.get()), QG_PROTOCOL);
            EXPECT_EQ(qg_http_status(r.get()), 200);
            EXPECT_EQ(qg_retry_after(r.get()), -1);
            EXPECT_EQ(server.request_count(), 1u);
        }
    }

    // Every fault of `good`, served with status 202, is protocol keeping the
    // status, with no payload; `payload` reads the call's view.
    template <typename Call, typename Payload>
    void expect_protocol(const json& good, const reply_fault* faults, size_t count, Call call,
                         Payload payload) {
        for (size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(describe(faults[i]));
            reply_with(with_fault(good, faults[i]), 202);
            const result_ptr result = own(call());
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(qg_result_error(result.get()), QG_PROTOCOL);
            EXPECT_EQ(qg_http_status(result.get()), 202);
            EXPECT_EQ(qg_retry_after(result.get()), -1);
            EXPECT_EQ(payload(result.get()), nullptr);
        }
    }

    // The one request of the call: a GET with the player's token.
    void expect_player_get(const std::string& target) const {
        const auto sent = server.last_request();
        EXPECT_EQ(server.request_count(), 1u);
        EXPECT_EQ(sent.method, "GET");
        EXPECT_EQ(sent.target, target);
        EXPECT_EQ(sent.header("Authorization"), std::string("Bearer ") + id_.token);
        EXPECT_FALSE(sent.has_header("X-Api-Key"));
        EXPECT_TRUE(sent.body.empty());
    }

    // The one request of the call: a GET with the publisher's API key.
    void expect_publisher_get(const std::string& target) const {
        const auto sent = server.last_request();
        EXPECT_EQ(server.request_count(), 1u);
        EXPECT_EQ(sent.method, "GET");
        EXPECT_EQ(sent.target, target);
        EXPECT_EQ(sent.header("X-Api-Key"), id_.api_key);
        EXPECT_FALSE(sent.has_header("Authorization"));
        EXPECT_TRUE(sent.body.empty());
    }

    // Method, target, credential header and body bytes of the one request sent.
    void expect_request(const char* method, const std::string& target, const std::string& body,
                        bool api_key = true) const {
        ASSERT_EQ(server.request_count(), 1u);
        const recorded_request request = server.last_request();
        EXPECT_EQ(request.method, method);
        EXPECT_EQ(request.target, target);
        EXPECT_EQ(request.header("Accept"), "application/json");
        if (api_key) {
            EXPECT_EQ(request.header("X-Api-Key"), id_.api_key);
            EXPECT_FALSE(request.has_header("Authorization"));
        } else {
            EXPECT_EQ(request.header("Authorization"), std::string("Bearer ") + id_.token);
            EXPECT_FALSE(request.has_header("X-Api-Key"));
        }
        if (body.empty()) {
            EXPECT_FALSE(request.has_header("Content-Type"));
        } else {
            EXPECT_EQ(request.header("Content-Type"), "application/json");
        }
        EXPECT_EQ(request.body, body);
    }

    test_server server;
    qg_player* player = nullptr;
    qg_publisher* publisher = nullptr;

private:
    service_identity id_;
};

}  // namespace qg_test
