// Cancelling in every phase of a call: before sending, while connecting (a
// listener whose backlog is full), during the TLS handshake (a server that
// accepts and never answers), while waiting for the reply's head, and while
// the body stalls half-way. A cancel function of the caller's and the
// library's own cancel object, fired from another thread once the phase is
// reached, each end the call with cancelled; the bound only catches a hang
// (the latency itself is the benchmark's figure: qg_bench cancel). The wire
// shows how far each call got.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include "owners.h"
#include "pair_name.h"
#include "quorvel_game.h"
#include "raw_server.h"

namespace {

using qg_test::raw_connection;
using qg_test::raw_request;
using clock_type = std::chrono::steady_clock;

constexpr int kGame = 77;
constexpr const char* kPath = "/api/store/game-runtime/v1/77/me";
constexpr auto kHangBound = std::chrono::seconds(2);  // the call's budget is the default 20 s
constexpr const char* kPlayerReply =
    R"({"succeeded":true,"data":{"gameId":77,"subject":"p-1","entitled":true,"contentGameIds":[],)"
    R"("expansionGameIds":[],"totalSeconds":0,"membership":{"offerId":null,"active":false,)"
    R"("asOf":"2026-01-01T00:00:00Z","validUntil":null},"betaAccess":{"gameId":77,"programId":null,)"
    R"("state":"none","expiresAtUtc":null}}})";

// How far the server's side of the exchange has come.
enum stage { none, connected, request_read, half_body_sent };

struct wire_log {
    std::atomic<int> reached{none};
    std::mutex lock;
    std::string target;  // of the request read
};

void take_request(raw_connection& c, wire_log& log) {
    raw_request request;
    if (!c.read_request(request)) return;
    {
        const std::lock_guard<std::mutex> guard(log.lock);
        log.target = request.target;
    }
    log.reached = request_read;
}

struct phase_case {
    const char* name;
    const char* scheme;
    void (*script)(raw_connection&, wire_log&);  // NULL: a listener whose backlog is full
    stage fire_at;                               // none: fire at once (before) or after a pause (connecting)
    bool fired_before_call;
    int http_status;  // what the result reports
};

const phase_case kPhases[] = {
    {"BeforeSending", "http", [](raw_connection&, wire_log& log) { log.reached = connected; }, none, true, 0},
    {"Connecting", "http", nullptr, none, false, 0},
    {"TlsHandshake", "https",
     [](raw_connection& c, wire_log& log) {
         log.reached = connected;
         c.wait_for_close();
     },
     connected, false, 0},
    {"WaitingForReplyHead", "http",
     [](raw_connection& c, wire_log& log) {
         take_request(c, log);
         c.wait_for_close();
     },
     request_read, false, 0},
    {"BodyStalledHalfWay", "http",
     [](raw_connection& c, wire_log& log) {
         take_request(c, log);
         if (log.reached != request_read) return;
         const std::string body(kPlayerReply);
         c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                body.substr(0, body.size() / 2));
         c.pause(200);  // time for the client to read the head, so its status counts
         log.reached = half_body_sent;
         c.wait_for_close();
     },
     half_body_sent, false, 200},
};

// A way to cancel: the options of the call and how another thread fires it.
class canceller {
public:
    virtual ~canceller() = default;
    virtual qg_call_options options() = 0;
    virtual void fire() = 0;
};

class callers_function : public canceller {
public:
    qg_call_options options() override { return {0, &poll, &flag_}; }
    void fire() override { flag_ = true; }

private:
    static int poll(void* context) { return static_cast<std::atomic<bool>*>(context)->load() ? 1 : 0; }
    std::atomic<bool> flag_{false};
};

class cancel_object : public canceller {
public:
    cancel_object() {
        qg_cancel* raw = nullptr;
        EXPECT_EQ(qg_cancel_create(&raw), QG_OK);
        object_.reset(raw);
    }
    qg_call_options options() override { return {0, qg_cancel_function(), object_.get()}; }
    void fire() override { qg_cancel_fire(object_.get()); }

private:
    qg_test::cancel_ptr object_;
};

struct way_case {
    const char* name;
    std::unique_ptr<canceller> (*make)();
};

const way_case kWays[] = {
    {"CallersFunction", [] { return std::unique_ptr<canceller>(new callers_function); }},
    {"CancelObject", [] { return std::unique_ptr<canceller>(new cancel_object); }},
};

qg_test::player_ptr open_player(const std::string& base_url) {
    qg_player* player = nullptr;
    EXPECT_EQ(qg_player_open(base_url.c_str(), kGame, "tok", &player), QG_OK);
    return qg_test::player_ptr(player);
}

class CancelInPhase : public ::testing::TestWithParam<std::tuple<phase_case, way_case>> {};

TEST_P(CancelInPhase, EndsCancelledPromptlyAndTheWireShowsHowFarItGot) {
    const phase_case& phase = std::get<0>(GetParam());
    const std::unique_ptr<canceller> way = std::get<1>(GetParam()).make();

    wire_log log;
    std::unique_ptr<qg_test::raw_server> server;
    std::unique_ptr<qg_test::full_listener> full;
    std::string base_url;
    if (phase.script != nullptr) {
        server = std::make_unique<qg_test::raw_server>([&log, &phase](raw_connection& c) { phase.script(c, log); });
        base_url = std::string(phase.scheme) + "://127.0.0.1:" + std::to_string(server->port());
    } else {
        full = std::make_unique<qg_test::full_listener>();
        base_url = full->base_url(phase.scheme);
    }
    const qg_test::player_ptr player = open_player(base_url);
    ASSERT_NE(player, nullptr);

    if (phase.fired_before_call) way->fire();
    std::atomic<bool> returned{false};
    clock_type::time_point fired_at = clock_type::now();
    std::thread firer([&] {
        if (phase.fired_before_call) return;
        const auto give_up = clock_type::now() + std::chrono::seconds(10);
        if (phase.fire_at == none) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));  // well into the connect
        } else {
            while (log.reached < phase.fire_at && !returned && clock_type::now() < give_up) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        fired_at = clock_type::now();
        way->fire();
    });
    const qg_call_options options = way->options();
    const qg_test::result_ptr r = qg_test::own(qg_player_read(player.get(), &options));
    const auto returned_at = clock_type::now();
    returned = true;
    firer.join();

    ASSERT_NE(r, nullptr);
    EXPECT_EQ(qg_result_error(r.get()), QG_CANCELLED) << qg_result_detail(r.get());
    EXPECT_EQ(qg_http_status(r.get()), phase.http_status);
    EXPECT_LT(returned_at - fired_at, kHangBound);
    if (phase.fire_at != none) {
        EXPECT_GE(log.reached.load(), phase.fire_at) << "the phase was reached";
    }
    if (server) {
        EXPECT_EQ(server->connections(), phase.fired_before_call ? 0u : 1u);
        const bool request_sent = phase.fire_at >= request_read;
        EXPECT_EQ(server->requests(), request_sent ? 1u : 0u);
        const std::lock_guard<std::mutex> guard(log.lock);
        if (request_sent) {
            EXPECT_EQ(log.target, kPath);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cancel, CancelInPhase, ::testing::Combine(::testing::ValuesIn(kPhases), ::testing::ValuesIn(kWays)),
                         qg_test::pair_name());

// A server that answers every request with the player record, and counts them.
class answering_server {
public:
    answering_server()
        : server_(
              [](raw_connection& c) {
                  raw_request request;
                  if (c.read_request(request)) c.send(qg_test::http_reply(200, kPlayerReply));
              },
              2) {}
    std::string base_url() const { return server_.base_url(); }
    size_t requests() const { return server_.requests(); }

private:
    qg_test::raw_server server_;
};

TEST(CancelObject, FiredItCancelsEveryCallUntilResetThenCallsRunAgain) {
    answering_server server;
    const qg_test::player_ptr player = open_player(server.base_url());
    qg_cancel* raw = nullptr;
    ASSERT_EQ(qg_cancel_create(&raw), QG_OK);
    const qg_test::cancel_ptr stop(raw);
    const qg_call_options options{0, qg_cancel_function(), stop.get()};
    EXPECT_EQ(qg_cancel_fired(stop.get()), 0);

    EXPECT_EQ(qg_result_error(qg_test::own(qg_player_read(player.get(), &options)).get()), QG_OK);
    qg_cancel_fire(stop.get());
    qg_cancel_fire(stop.get());  // firing twice is firing
    EXPECT_EQ(qg_cancel_fired(stop.get()), 1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(qg_result_error(qg_test::own(qg_player_read(player.get(), &options)).get()), QG_CANCELLED);
    }
    EXPECT_EQ(server.requests(), 1u) << "a fired object sends nothing";
    qg_cancel_reset(stop.get());
    EXPECT_EQ(qg_cancel_fired(stop.get()), 0);
    EXPECT_EQ(qg_result_error(qg_test::own(qg_player_read(player.get(), &options)).get()), QG_OK);
    EXPECT_EQ(server.requests(), 2u);
}

// Several calls on several threads wait on one object; one fire ends them all.
TEST(CancelObject, OneFireEndsEveryCallGivenIt) {
    wire_log log;
    std::atomic<int> waiting{0};
    qg_test::raw_server server(
        [&](raw_connection& c) {
            take_request(c, log);
            ++waiting;
            c.wait_for_close();
        },
        3);
    const qg_test::player_ptr player = open_player(server.base_url());
    qg_cancel* raw = nullptr;
    ASSERT_EQ(qg_cancel_create(&raw), QG_OK);
    const qg_test::cancel_ptr stop(raw);
    const qg_call_options options{0, qg_cancel_function(), stop.get()};

    qg_error outcomes[3] = {QG_OK, QG_OK, QG_OK};
    std::thread calls[3];
    for (int i = 0; i < 3; ++i) {
        calls[i] = std::thread([&, i] {
            outcomes[i] = static_cast<qg_error>(qg_result_error(qg_test::own(qg_player_read(player.get(), &options)).get()));
        });
    }
    const auto give_up = clock_type::now() + std::chrono::seconds(10);
    while (waiting < 3 && clock_type::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto fired_at = clock_type::now();
    qg_cancel_fire(stop.get());
    for (auto& call : calls) call.join();
    EXPECT_LT(clock_type::now() - fired_at, kHangBound);
    EXPECT_EQ(server.requests(), 3u);
    for (const qg_error outcome : outcomes) EXPECT_EQ(outcome, QG_CANCELLED);
}

// The library's function with no object behind it never cancels; the
// functions given NULL do nothing; NULL out is refused.
TEST(CancelObject, NullObjectIsHarmless) {
    answering_server server;
    const qg_test::player_ptr player = open_player(server.base_url());
    const qg_call_options options{0, qg_cancel_function(), nullptr};
    EXPECT_EQ(qg_result_error(qg_test::own(qg_player_read(player.get(), &options)).get()), QG_OK);
    EXPECT_EQ(server.requests(), 1u);
    EXPECT_EQ(qg_cancel_fired(nullptr), 0);
    qg_cancel_fire(nullptr);
    qg_cancel_reset(nullptr);
    qg_cancel_free(nullptr);
    EXPECT_EQ(qg_cancel_wait(nullptr, 1), 0);
    EXPECT_EQ(qg_cancel_create(nullptr), QG_INVALID_REQUEST);
    EXPECT_EQ(qg_cancel_function(), &qg_cancel_fired);
}

TEST(CancelObject, WaitEndsWhenFiredOrWhenTheTimeIsUp) {
    qg_cancel* raw = nullptr;
    ASSERT_EQ(qg_cancel_create(&raw), QG_OK);
    const qg_test::cancel_ptr stop(raw);
    EXPECT_EQ(qg_cancel_wait(stop.get(), 20), 0);
    EXPECT_EQ(qg_cancel_wait(stop.get(), 0), 0);
    std::thread firer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        qg_cancel_fire(stop.get());
    });
    const auto started = clock_type::now();
    EXPECT_EQ(qg_cancel_wait(stop.get(), 60000), 1);
    firer.join();
    EXPECT_LT(clock_type::now() - started, kHangBound);
    EXPECT_EQ(qg_cancel_wait(stop.get(), 60000), 1) << "a fired object does not wait";
}

}  // namespace
