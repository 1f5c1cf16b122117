// qg_result_detail for every way a transfer can fail: each fault, against a
// loopback server the test starts (or a port it closed again), must name the
// step that failed, on every kind of exchange, while the category stays what
// it was and no credential, ticket, refresh token or code given to the call
// appears in the text.
#include <atomic>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "owners.h"
#include "query_value.h"
#include "pair_name.h"
#include "quorvel_game.h"
#include "raw_server.h"

namespace {

using qg_test::raw_connection;
using qg_test::raw_request;
using qg_test::result_ptr;

constexpr int kGame = 77;
constexpr const char* kToken = "tok-SECRET-a1b2c3";
constexpr const char* kKey = "key-SECRET-d4e5f6";
constexpr const char* kTicket = "tkt-SECRET-0a0b0c";
constexpr const char* kRefresh = "rt-SECRET-7d7e7f";
constexpr const char* kCode = "code-SECRET-1234";
constexpr const char* kRedirect = "http://127.0.0.1:9/cb";
// The bare "SECRET" is part of each credential above, so a shortened copy such as "tkt-SECRET-0a"
// is caught as well.
constexpr const char* kSecrets[] = {kToken, kKey, kTicket, kRefresh, kCode, "SECRET"};

// The calls, one per kind of exchange, each carrying a secret of its own.
struct call_case {
    const char* name;
    qg_result* (*call)(const std::string& base_url, const qg_call_options* options);
    // For a redemption this is the ticket, not the publisher key; the key is only checked for
    // absence from the detail.
    const char* secret;  // must have gone over the wire when the request arrived
};

qg_result* player_read(const std::string& base_url, const qg_call_options* options) {
    qg_player* raw = nullptr;
    if (qg_player_open(base_url.c_str(), kGame, kToken, &raw) != QG_OK) return nullptr;
    // Closes the player on return, after the result has been produced, so the result must outlive
    // its handle.
    const qg_test::player_ptr player(raw);
    return qg_player_read(player.get(), options);
}

qg_result* redeem(const std::string& base_url, const qg_call_options* options) {
    qg_publisher* raw = nullptr;
    if (qg_publisher_open(base_url.c_str(), kGame, kKey, &raw) != QG_OK) return nullptr;
    const qg_test::publisher_ptr publisher(raw);
    return qg_publisher_redeem(publisher.get(), kTicket, options);
}

qg_result* refresh(const std::string& base_url, const qg_call_options* options) {
    return qg_refresh(base_url.c_str(), "client-1", kRefresh, options);
}

qg_result* login_finish(const std::string& base_url, const qg_call_options* options) {
    qg_login* raw = nullptr;
    if (qg_login_begin(base_url.c_str(), "client-1", kRedirect, 1, &raw) != QG_OK) return nullptr;
    const qg_test::login_ptr login(raw);
    // The callback has to carry the state of this very login for the finish to go on and send the
    // code.
    const std::string state = qg_test::query_value(qg_login_url(login.get()), "state");
    const std::string callback = std::string(kRedirect) + "?code=" + kCode + "&state=" + state;
    return qg_login_finish(login.get(), callback.c_str(), options);
}

const call_case kCalls[] = {
    {"PlayerRead", player_read, kToken},
    {"Redemption", redeem, kTicket},
    {"Refresh", refresh, kRefresh},
    {"LoginFinish", login_finish, kCode},
};

// What went over the wire, shared with the script and the cancel function.
struct wire_log {
    // Atomics, because the script sets them while the test's thread is inside the call. The secret
    // pointer is plain: it is set before the server starts and only read afterwards.
    std::atomic<bool> request_read{false};
    std::atomic<bool> secret_seen{false};
    std::atomic<int> body_bytes_sent{0};
    const char* secret = nullptr;
};

// Searches body and headers together, since a secret may travel in either; the request line is not
// searched. The match is verbatim, which works because the secrets hold only letters, digits and
// hyphens, and form encoding leaves those unchanged.
bool take_request(raw_connection& connection, wire_log& log) {
    raw_request request;
    if (!connection.read_request(request)) return false;
    std::string wire = request.body;
    for (const auto& header : request.headers) wire += header.first + ": " + header.second + "\n";
    log.secret_seen = wire.find(log.secret) != std::string::npos;
    // Set last, so that anyone who sees it true also sees the final secret_seen.
    log.request_read = true;
    return true;
}

// Asks to stop the first time it is consulted, so the request is never sent and the script has
// nothing to read.
int cancel_now(void*) { return 1; }
int cancel_once_body_flows(void* context) {
    return static_cast<wire_log*>(context)->body_bytes_sent.load() >= 3 ? 1 : 0;
}

// The defaults let a row end after detail_start: default budget, no cancel function, and a request
// that arrives.
struct fault_case {
    const char* name;
    void (*script)(raw_connection&, wire_log&);
    qg_error category;
    // Only a prefix, because what follows may be libcurl's own wording or vary from run to run.
    const char* detail_start;  // the detail begins with this
    int budget_ms = 0;
    qg_cancel_fn cancel = nullptr;
    bool request_arrives = true;
};

const fault_case kFaults[] = {
    {"ClosedBeforeReplying", [](raw_connection& c, wire_log& log) { take_request(c, log); }, QG_TRANSPORT,
     "the server closed the connection without replying (libcurl 52"},
    {"CutOffBody",
     [](raw_connection& c, wire_log& log) {
         if (take_request(c, log)) c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"succeeded\":");
     },
     QG_TRANSPORT, "the reply was cut off before its end (libcurl 18"},
    {"CutOffHeaders",
     [](raw_connection& c, wire_log& log) {
         // The status line is complete but the header line has no line end, which must read
         // differently from a connection closed without any reply.
         if (take_request(c, log)) c.send("HTTP/1.1 200 OK\r\nContent-Type: appl");
     },
     QG_TRANSPORT, "the connection closed inside the reply's header block"},
    {"ReplyNotHttp",
     [](raw_connection& c, wire_log& log) {
         if (take_request(c, log)) c.send("SSH-2.0-OpenSSH_9.2p1\r\n");
     },
     QG_TRANSPORT, "the server's reply is not in an HTTP version libcurl accepts (libcurl 1: "},
    {"HeaderWithoutColon",
     [](raw_connection& c, wire_log& log) {
         // Unlike the case above, this begins as valid HTTP and fails on a later line, so libcurl
         // reports another code: 8 instead of 1.
         if (take_request(c, log)) c.send("HTTP/1.1 200 OK\r\nno colon here\r\nContent-Length: 0\r\n\r\n");
     },
     QG_TRANSPORT, "the server's reply is not HTTP (libcurl 8: "},
    {"NeverAnswered", [](raw_connection& c, wire_log& log) { if (take_request(c, log)) c.wait_for_close(); },
     QG_TIMEOUT, "the call's time budget ran out during the transfer (libcurl 28: Operation timed out", 300},
    {"CancelledBeforeSending", [](raw_connection&, wire_log&) {}, QG_CANCELLED,
     "the cancel function asked to stop before sending", 0, cancel_now, false},
    {"CancelledDuringBody",
     [](raw_connection& c, wire_log& log) {
         if (!take_request(c, log)) return;
         if (!c.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n")) return;
         // Sends a byte per round so the transfer is still running when the third one makes the
         // cancel function fire.
         for (int i = 0; i < 1000 && c.pause(20); ++i) {
             if (!c.send(" ")) return;
             log.body_bytes_sent.fetch_add(1);
         }
     },
     QG_CANCELLED, "the cancel function asked to stop during the transfer (libcurl 42)", 0, cancel_once_body_flows},
    {"ReplyOverCap",
     [](raw_connection& c, wire_log& log) {
         // One byte over the cap of 2 * 1024 * 1024 = 2097152, the shortest body that must be
         // refused.
         if (take_request(c, log)) c.send(qg_test::http_reply(200, std::string(2097153, ' ')));
     },
     QG_PROTOCOL, "the reply is longer than 2097152 bytes"},
    {"ErrorStatus",
     [](raw_connection& c, wire_log& log) {
         // The body repeats the ticket, so a detail that quoted the service's reply would fail the
         // secret check.
         if (take_request(c, log)) c.send(qg_test::http_reply(503, "busy: tkt-SECRET-0a0b0c", {"Retry-After: 4"}));
     },
     QG_SERVER, "the service answered with status 503"},
    {"ReplyNotJson",
     [](raw_connection& c, wire_log& log) {
         // The refresh token sits inside the invalid JSON, so a parse error that quoted its input
         // would be caught.
         if (take_request(c, log)) c.send(qg_test::http_reply(200, "<html>rt-SECRET-7d7e7f</html>"));
     },
     QG_PROTOCOL, "the reply is not valid JSON"},
};

bool holds_secret(const std::string& text) {
    // Looks for all the secrets, not just the call's own, because some scripts put one into the
    // reply whichever call is running.
    for (const char* secret : kSecrets) {
        if (text.find(secret) != std::string::npos) return true;
    }
    return false;
}

// The fault is first in the tuple and the call second, as Combine builds them: 11 faults by 4
// calls, 44 tests.
class TransportDetail : public ::testing::TestWithParam<std::tuple<fault_case, call_case>> {};

TEST_P(TransportDetail, NamesTheFailedStepAndNoSecret) {
    const fault_case& fault = std::get<0>(GetParam());
    const call_case& call = std::get<1>(GetParam());
    wire_log log;
    // Must be set before the server exists, as take_request reads it on the script's side without
    // a lock.
    log.secret = call.secret;
    qg_test::raw_server server([&](raw_connection& c) { fault.script(c, log); });

    qg_call_options options{};
    options.timeout_ms = fault.budget_ms;
    options.cancel = fault.cancel;
    // Set for each case; cancel_now ignores it, and it has no use where the cancel function is
    // null.
    options.cancel_context = &log;
    const result_ptr r(call.call(server.base_url(), &options));
    server.stop();

    ASSERT_NE(r, nullptr);
    EXPECT_EQ(qg_result_error(r.get()), fault.category) << qg_error_name(qg_result_error(r.get()));
    const char* detail = qg_result_detail(r.get());
    ASSERT_NE(detail, nullptr);
    // With a start position of 0, rfind can match only at the very beginning, so it returns 0 for
    // a matching prefix and npos otherwise.
    EXPECT_EQ(std::string(detail).rfind(fault.detail_start, 0), 0u) << detail;
    EXPECT_FALSE(holds_secret(detail)) << detail;
    ASSERT_EQ(log.request_read.load(), fault.request_arrives);
    if (fault.request_arrives) {
        // Without this, a call that never sent its secret would pass the absence check above and
        // prove nothing.
        EXPECT_TRUE(log.secret_seen.load()) << "the secret did not travel";
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, TransportDetail,
                         ::testing::Combine(::testing::ValuesIn(kFaults), ::testing::ValuesIn(kCalls)),
                         qg_test::pair_name());

// Nobody listens on a port the test closed again: connecting failed.
TEST(TransportDetailRefused, ConnectionRefusedNamesTheConnection) {
    const std::string base_url = qg_test::closed_port_url();
    for (const auto& call : kCalls) {
        SCOPED_TRACE(call.name);
        const result_ptr r(call.call(base_url, nullptr));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(qg_result_error(r.get()), QG_TRANSPORT);
        const std::string detail = qg_result_detail(r.get());
        // The expected text stops just before the port number, which depends on the port that was
        // picked.
        EXPECT_EQ(detail.rfind("connecting failed (libcurl 7: Failed to connect to 127.0.0.1 port ", 0), 0u) << detail;
        EXPECT_FALSE(holds_secret(detail)) << detail;
    }
}

// A host name with a label longer than 63 bytes cannot be put into a DNS
// query, so the system's resolver gives up without sending a packet: the name
// lookup fails here without any network.
TEST(TransportDetailLookup, UnresolvableNameNamesTheLookup) {
    // 64 letters, one over the limit for a label.
    const std::string host = std::string(64, 'a') + ".invalid";
    // The lookup comes before connecting and TLS, so an https address needs no server or
    // certificate here.
    const result_ptr r(qg_refresh(("https://" + host).c_str(), "client-1", kRefresh, nullptr));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(qg_result_error(r.get()), QG_TRANSPORT);
    EXPECT_EQ(qg_http_status(r.get()), 0);
    // The whole text can be compared, since the host is known and no port appears in it.
    EXPECT_STREQ(qg_result_detail(r.get()), ("name lookup failed (libcurl 6: Could not resolve host: " + host + ")").c_str());
}

}  // namespace
