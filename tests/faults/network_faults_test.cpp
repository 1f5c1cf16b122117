// Network faults: a server that stops mid-way, answers with something that is
// not HTTP, goes silent or never answers. Every fault is tried on each kind of
// exchange (enveloped GET, enveloped POST, token form POST, revocation), and
// each must end in its own category, with the status of the headers when they
// arrived, and without a byte written to standard output or standard error.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "output_capture.h"
#include "owners.h"
#include "pair_name.h"
#include "quorvel_game.h"
#include "raw_server.h"

namespace {

using qg_test::raw_connection;
using qg_test::raw_request;

// PlayerRead's expected target in kCalls spells this id out as 77, so the two must change
// together.
constexpr int kGame = 77;
// In milliseconds. Used by the cases where the server goes silent, which end only when the call's
// own time budget does.
constexpr int kShortBudgetMs = 300;
// Only text here: login_finish appends a query to it to form the callback, and no test connects to
// it.
constexpr const char* kRedirect = "http://127.0.0.1:9/cb";

using qg_test::result_ptr;

// What the fault script saw and did, shared with the test's cancel function.
struct wire_log {
    // Guards request and request_read, which the server's script writes while the test's own
    // thread is busy in the call.
    std::mutex mutex;
    raw_request request;
    bool request_read = false;
    // Atomic rather than under the mutex, because the cancel function polls it during the transfer
    // while the script is still counting.
    std::atomic<int> body_bytes_sent{0};

    // Both fields change under one lock, so whoever sees request_read set also sees the complete
    // request.
    void record(const raw_request& seen) {
        std::lock_guard<std::mutex> lock(mutex);
        request = seen;
        request_read = true;
    }
};

// Reads the request (when the fault lets it arrive) and records it.
bool take_request(raw_connection& connection, wire_log& log) {
    // Read into a local first, so the mutex is not held while waiting on the network. A failed
    // read leaves the log untouched.
    raw_request request;
    if (!connection.read_request(request)) return false;
    log.record(request);
    return true;
}

using fault_script = void (*)(raw_connection&, wire_log&);

struct fault_case {
    const char* name;
    fault_script script;
    qg_error category;
    // 0 when no valid status line arrived; otherwise the status sent, even if the reply broke off
    // later.
    int http_status;      // what the result must report
    int budget_ms;        // 0: the default budget
    bool cancel_on_body;  // the test's cancel function fires once body bytes flowed
    bool request_arrives;
};

// The lambdas capture nothing, so they convert to fault_script, and whatever they share goes
// through the log. The closing cases simply return from the script; the silent ones have to stay
// in wait_for_close to keep the connection open.
const fault_case kFaults[] = {
    {"ClosedBeforeReplying",
     [](raw_connection& c, wire_log& log) { take_request(c, log); },
     QG_TRANSPORT, 0, 0, false, true},
    {"ClosedInStatusLine",
     [](raw_connection& c, wire_log& log) {
         if (take_request(c, log)) c.send("HTTP/1.1 20");
     },
     QG_TRANSPORT, 0, 0, false, true},
    {"ClosedMidHeaders",
     [](raw_connection& c, wire_log& log) {
         if (take_request(c, log)) c.send("HTTP/1.1 200 OK\r\nContent-Type: appl");
     },
     QG_TRANSPORT, 200, 0, false, true},  // the status line itself had arrived
    {"ClosedAfterStatusLine",
     [](raw_connection& c, wire_log& log) {
         if (take_request(c, log)) c.send("HTTP/1.1 200 OK\r\n");
     },
     QG_TRANSPORT, 200, 0, false, true},
    {"ClosedMidBody",
     [](raw_connection& c, wire_log& log) {
         if (take_request(c, log)) {
             // Promises 100 body bytes and sends 13, so the close leaves the body 87 bytes short.
             c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"succeeded\":");
         }
     },
     QG_TRANSPORT, 200, 0, false, true},
    {"ClosedMidChunk",
     [](raw_connection& c, wire_log& log) {
         if (take_request(c, log)) {
             // Chunk sizes are hexadecimal: 40 announces 64 bytes, but only 17 follow, and the
             // final zero-length chunk never comes.
             c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n{\"succeeded\":true");
         }
     },
     QG_TRANSPORT, 200, 0, false, true},
    {"ReplyNotHttp",
     [](raw_connection& c, wire_log& log) {
         if (take_request(c, log)) c.send("SSH-2.0-OpenSSH_9.2p1\r\n");
     },
     QG_TRANSPORT, 0, 0, false, true},
    {"MalformedStatusLine",
     [](raw_connection& c, wire_log& log) {
         // Only the status is malformed; the empty body and the blank line are in order, so the
         // failure can come from nothing else.
         if (take_request(c, log)) c.send("HTTP/1.1 two hundred OK\r\nContent-Length: 0\r\n\r\n");
     },
     QG_TRANSPORT, 0, 0, false, true},
    {"HeadersThenSilence",
     [](raw_connection& c, wire_log& log) {
         if (take_request(c, log)) {
             c.send("HTTP/1.1 202 Accepted\r\nContent-Length: 50\r\n\r\n");
             c.wait_for_close();
         }
     },
     QG_TIMEOUT, 202, kShortBudgetMs, false, true},
    {"ErrorHeadersThenSilence",
     [](raw_connection& c, wire_log& log) {
         if (take_request(c, log)) {
             // The status arrives but the body does not, so the result is a timeout that still
             // reports 503, and the Retry-After value is not passed on.
             c.send("HTTP/1.1 503 Busy\r\nRetry-After: 5\r\nContent-Length: 50\r\n\r\n");
             c.wait_for_close();
         }
     },
     QG_TIMEOUT, 503, kShortBudgetMs, false, true},
    {"CancelDuringSlowBody",
     [](raw_connection& c, wire_log& log) {
         if (!take_request(c, log)) return;
         if (!c.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n")) return;
         // The body completes only after 1000 rounds of one byte each, while the cancel function
         // asks to stop once 3 have been counted. The loop also ends when pause or send reports
         // failure.
         for (int i = 0; i < 1000 && c.pause(20); ++i) {
             if (!c.send(" ")) return;
             log.body_bytes_sent.fetch_add(1);
         }
     },
     QG_CANCELLED, 200, 0, true, true},
    {"AcceptedNeverAnswered",
     [](raw_connection& c, wire_log&) { c.wait_for_close(); },
     QG_TIMEOUT, 0, kShortBudgetMs, false, false},
};

// The calls, one per kind of exchange; `expected` is the request line.
struct call_case {
    const char* name;
    // Returns a result the caller must free, or null when the handle could not be opened, which
    // the tests report as a failure.
    qg_result* (*call)(const std::string& base_url, const qg_call_options* options);
    const char* method;
    const char* target;
};

qg_result* player_read(const std::string& base_url, const qg_call_options* options) {
    qg_player* player = nullptr;
    if (qg_player_open(base_url.c_str(), kGame, "token-1", &player) != QG_OK) return nullptr;
    qg_result* r = qg_player_read(player, options);
    // The result is still used after this, so it must not depend on the player that produced it.
    qg_player_close(player);
    return r;
}

qg_result* redeem(const std::string& base_url, const qg_call_options* options) {
    qg_publisher* publisher = nullptr;
    if (qg_publisher_open(base_url.c_str(), kGame, "key-1", &publisher) != QG_OK) return nullptr;
    qg_result* r = qg_publisher_redeem(publisher, "ticket-1", options);
    qg_publisher_close(publisher);
    return r;
}

qg_result* login_finish(const std::string& base_url, const qg_call_options* options) {
    qg_login* login = nullptr;
    if (qg_login_begin(base_url.c_str(), "client-1", kRedirect, 1, &login) != QG_OK) return nullptr;
    const std::string url = qg_login_url(login);
    // The 7 is the length of "&state=", so `at` is the first character of the value. For
    // "&state=abc&x=1" the next '&' lies 3 further on and substr yields "abc". If state is the
    // last parameter, find returns npos and substr runs to the end. The leading '&' means state
    // must not be the first parameter.
    const size_t at = url.find("&state=") + 7;
    const std::string callback =
        std::string(kRedirect) + "?code=c-1&state=" + url.substr(at, url.find('&', at) - at);
    qg_result* r = qg_login_finish(login, callback.c_str(), options);
    qg_login_close(login);
    return r;
}

qg_result* revoke(const std::string& base_url, const qg_call_options* options) {
    return qg_revoke(base_url.c_str(), "client-1", "token-1", 0, options);
}

const call_case kCalls[] = {
    {"PlayerRead", player_read, "GET", "/api/store/game-runtime/v1/77/me"},
    {"Redemption", redeem, "POST", "/api/store/tickets/v1/redeem"},
    {"LoginFinish", login_finish, "POST", "/connect/token"},
    {"Revocation", revoke, "POST", "/connect/revoke"},
};

// The context is the test's wire_log. A nonzero return asks the call to stop; by then the script
// has sent the headers, so there is a status 200 to report.
int cancel_once_body_flows(void* context) {
    return static_cast<wire_log*>(context)->body_bytes_sent.load() >= 3 ? 1 : 0;
}

// The fault comes first and the call second, the order Combine uses below. 12 faults and 4 calls
// make 48 tests.
class NetworkFault : public ::testing::TestWithParam<std::tuple<fault_case, call_case>> {};

TEST_P(NetworkFault, EndsInItsCategoryAndPrintsNothing) {
    const fault_case& fault = std::get<0>(GetParam());
    const call_case& call = std::get<1>(GetParam());
    // Declared before the server, so it is destroyed after it; the script holds a reference to it.
    wire_log log;
    qg_test::raw_server server([&](raw_connection& c) { fault.script(c, log); });

    qg_call_options options{};
    options.timeout_ms = fault.budget_ms;
    if (fault.cancel_on_body) {
        options.cancel = cancel_once_body_flows;
        options.cancel_context = &log;
    }
    // Finished before the first assertion, so that GoogleTest's own failure messages do not end up
    // in the captured text.
    qg_test::output_capture capture;
    const auto started = std::chrono::steady_clock::now();
    const result_ptr r(call.call(server.base_url(), &options));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    const std::string printed = capture.finish();

    ASSERT_NE(r, nullptr);
    EXPECT_EQ(qg_result_error(r.get()), fault.category) << qg_error_name(qg_result_error(r.get()));
    EXPECT_EQ(qg_http_status(r.get()), fault.http_status);
    // Holds for the 503 case too, although its headers carried Retry-After: 5.
    EXPECT_EQ(qg_retry_after(r.get()), -1);
    EXPECT_EQ(qg_error_code(r.get()), nullptr);
    EXPECT_EQ(printed, "");
    // Exactly one connection means a failed call is not tried again, neither a GET nor a POST.
    EXPECT_EQ(server.connections(), 1u);
    if (fault.budget_ms > 0) {
        // The 2000 ms are slack for a slow machine: a budget of 300 must end in under 2300.
        EXPECT_LT(elapsed, std::chrono::milliseconds(fault.budget_ms + 2000));
    }
    server.stop();
    std::lock_guard<std::mutex> lock(log.mutex);
    // Stops the test on a mismatch, since method and target mean nothing when no request was
    // recorded.
    ASSERT_EQ(log.request_read, fault.request_arrives);
    if (fault.request_arrives) {
        EXPECT_EQ(log.request.method, call.method);
        EXPECT_EQ(log.request.target, call.target);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, NetworkFault,
                         ::testing::Combine(::testing::ValuesIn(kFaults), ::testing::ValuesIn(kCalls)),
                         qg_test::pair_name());

// A budget of 1 ms has less than a millisecond left by the time the request
// is ready; libcurl takes a limit of 0 as none at all, so the call must end
// before sending rather than hand it 0 (the server would then answer).
TEST(NetworkFaultBudget, UnderAMillisecondLeftEndsBeforeSending) {
    qg_test::raw_server server([](raw_connection& c) {
        raw_request request;
        if (c.read_request(request)) c.send(qg_test::http_reply(503, ""));
    });
    const qg_call_options one_ms{1, nullptr, nullptr};
    for (const auto& call : kCalls) {
        SCOPED_TRACE(call.name);
        const result_ptr r(call.call(server.base_url(), &one_ms));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(qg_result_error(r.get()), QG_TIMEOUT) << qg_result_detail(r.get());
        EXPECT_STREQ(qg_result_detail(r.get()), "the call's time budget ran out before sending");
        EXPECT_EQ(qg_http_status(r.get()), 0);
    }
    EXPECT_EQ(server.connections(), 0u);
}

// Nobody listens: the connection is refused before any HTTP, for every call.
TEST(NetworkFaultRefused, ConnectionRefusedIsTransport) {
    const std::string base_url = qg_test::closed_port_url();
    // Passes null options, so these calls also cover running without a budget or cancel function
    // from the caller.
    for (const auto& call : kCalls) {
        SCOPED_TRACE(call.name);
        qg_test::output_capture capture;
        const result_ptr r(call.call(base_url, nullptr));
        const std::string printed = capture.finish();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(qg_result_error(r.get()), QG_TRANSPORT);
        EXPECT_EQ(qg_http_status(r.get()), 0);
        EXPECT_EQ(printed, "");
    }
}

}  // namespace
