// The loopback redirect receiver through the C interface: what it takes and
// refuses while it keeps waiting, what it answers the browser, its time
// limit, polling, cancelling, and the connections it keeps across waits
// (idle and wrong-state ones flooding it while the browser's callback comes).
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "owners.h"
#include "query_value.h"
#include "quorvel_game.h"
#include "raw_client.h"

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;
using qg_test::browser_get;
using qg_test::status_line;

// The port of a redirect URI "http://HOST:PORT/path".
int port_of(const std::string& uri) {
    const size_t path = uri.find('/', 7);
    return std::stoi(uri.substr(uri.rfind(':', path) + 1, path));
}

// Each test starts with an open IPv4 receiver and a login begun with that receiver's redirect URI.
// uri_, port_ and state_ are read back from these two, so they must change together, which is why
// open() sets them all.
class Receiver : public ::testing::Test {
protected:
    void SetUp() override { open(QG_LOOPBACK_IPV4); }

    // A receiver on "/callback" and a sign-in begun with its redirect URI.
    void open(int loopback) {
        // The handle goes into its owner right after the check, so a later failed assertion here
        // does not leak it. A second call replaces the receiver and the login of the first.
        qg_receiver* r = nullptr;
        ASSERT_EQ(qg_receiver_open(loopback, "/callback", &r), QG_OK);
        receiver_.reset(r);
        uri_ = qg_receiver_redirect_uri(r);
        port_ = port_of(uri_);
        qg_login* l = nullptr;
        ASSERT_EQ(qg_login_begin("http://127.0.0.1:1", "lanternfall-desktop", uri_.c_str(), 0, &l), QG_OK);
        login_.reset(l);
        // The state is taken from the authorization URL, as a browser would carry it: a callback
        // is this login's own only if it brings the same value back.
        state_ = qg_test::query_value(qg_login_url(l), "state");
        ASSERT_FALSE(state_.empty());
    }

    static std::string callback_target(const std::string& state) { return "/callback?code=c0de-1&state=" + state; }

    // The wait runs on its own thread because the test thread plays the browser. The future's
    // destructor blocks until the wait returns, so a test that stops early may last up to
    // timeout_ms, but the receiver, a fixture member, outlives the wait.
    std::future<int> wait_async(int timeout_ms, const qg_login* login, qg_cancel* cancel = nullptr) {
        qg_receiver* const r = receiver_.get();
        return std::async(std::launch::async, [=] { return qg_receiver_wait(r, login, timeout_ms, cancel); });
    }

    std::string exchange(const std::string& request) { return qg_test::exchange(port_, request); }

    std::string callback_url() const {
        const char* url = qg_receiver_callback_url(receiver_.get());
        return url != nullptr ? url : "<none>";
    }

    qg_test::receiver_ptr receiver_;
    qg_test::login_ptr login_;
    std::string uri_;
    std::string state_;
    int port_ = 0;
};

TEST_F(Receiver, OpensOnlyOnALoopbackAddressWithARedirectPath) {
    EXPECT_EQ(uri_, "http://127.0.0.1:" + std::to_string(port_) + "/callback");
    EXPECT_GT(port_, 0);
    EXPECT_EQ(qg_receiver_callback_url(receiver_.get()), nullptr);  // before any wait

    struct refused {
        int loopback;
        std::string path;
    };
    // The slash and 256 letters make 257 characters, one too many; the slash and 255 letters,
    // opened further down, make 256 and are accepted.
    const std::string too_long = "/" + std::string(256, 'a');
    // Each case has a single fault: the first ten pair a good loopback value with a bad path, the
    // last three a good path with a bad loopback value.
    for (const refused& c : std::vector<refused>{{QG_LOOPBACK_IPV4, ""}, {QG_LOOPBACK_IPV4, "/"},
                                                 {QG_LOOPBACK_IPV4, "callback"}, {QG_LOOPBACK_IPV4, "/a b"},
                                                 {QG_LOOPBACK_IPV4, "/a?b"}, {QG_LOOPBACK_IPV4, "/a#b"},
                                                 {QG_LOOPBACK_IPV4, "/%41"}, {QG_LOOPBACK_IPV4, "/a\\b"},
                                                 {QG_LOOPBACK_IPV4, "/a:b"}, {QG_LOOPBACK_IPV4, too_long},
                                                 {0, "/callback"}, {5, "/callback"}, {46, "/callback"}}) {
        SCOPED_TRACE(std::to_string(c.loopback) + " " + c.path);
        // Starting from a non-null pointer is what gives the check for nullptr below its meaning;
        // with nullptr here it would pass even if the call left r alone.
        qg_receiver* r = reinterpret_cast<qg_receiver*>(&port_);  // must be set to NULL
        EXPECT_EQ(qg_receiver_open(c.loopback, c.path.c_str(), &r), QG_INVALID_REQUEST);
        EXPECT_EQ(r, nullptr);
    }
    qg_receiver* r = nullptr;
    EXPECT_EQ(qg_receiver_open(QG_LOOPBACK_IPV4, nullptr, &r), QG_INVALID_REQUEST);
    EXPECT_EQ(qg_receiver_open(QG_LOOPBACK_IPV4, "/callback", nullptr), QG_INVALID_REQUEST);
    ASSERT_EQ(qg_receiver_open(QG_LOOPBACK_IPV4, ("/" + std::string(255, 'a')).c_str(), &r), QG_OK);
    qg_receiver_close(r);

    EXPECT_EQ(qg_receiver_redirect_uri(nullptr), nullptr);
    EXPECT_EQ(qg_receiver_callback_url(nullptr), nullptr);
    EXPECT_EQ(qg_receiver_wait(nullptr, nullptr, 0, nullptr), QG_INVALID_REQUEST);
    // A negative limit is refused even on an open receiver, so -1 cannot be used to mean "wait
    // forever".
    EXPECT_EQ(qg_receiver_wait(receiver_.get(), nullptr, -1, nullptr), QG_INVALID_REQUEST);
    qg_receiver_close(nullptr);
}

TEST_F(Receiver, TakesTheLoginsCallbackAndTellsTheBrowserItMayBeClosed) {
    // The receiver has been listening since SetUp, so it does not matter whether the wait or the
    // browser's connection comes first.
    auto waiting = wait_async(5000, login_.get());
    const std::string reply = exchange(browser_get(port_, callback_target(state_)));

    ASSERT_EQ(waiting.get(), QG_OK);
    // Byte for byte: the redirect URI's origin and the target as the browser sent it.
    EXPECT_EQ(callback_url(), "http://127.0.0.1:" + std::to_string(port_) + callback_target(state_));
    EXPECT_EQ(status_line(reply), "HTTP/1.1 200 OK");
    // The line breaks on both sides make each match a whole header line, not part of a longer one.
    for (const char* header : {"Content-Type: text/html; charset=utf-8", "Cache-Control: no-store",
                               "Referrer-Policy: no-referrer", "Connection: close"}) {
        EXPECT_NE(reply.find(std::string("\r\n") + header + "\r\n"), std::string::npos) << header;
    }
    EXPECT_NE(reply.find("This page may be closed now."), std::string::npos);
    // The page repeats nothing of the callback.
    EXPECT_EQ(reply.find("c0de-1"), std::string::npos);
    EXPECT_EQ(reply.find(state_), std::string::npos);
    // The next wait forgets it.
    EXPECT_EQ(qg_receiver_wait(receiver_.get(), login_.get(), 0, nullptr), QG_TIMEOUT);
    // The wait above took nothing and still cleared the URL, so a caller must copy it before
    // waiting again.
    EXPECT_EQ(qg_receiver_callback_url(receiver_.get()), nullptr);
}

// Each request is refused with its status while the wait goes on; the
// login's callback after all of them is still taken.
TEST_F(Receiver, RefusesEveryOtherRequestAndKeepsWaiting) {
    struct refused_case {
        const char* name;
        std::string request;
        const char* status;
    };
    // This ends the request line, adds the Host header and closes the head with a blank line. A
    // case therefore spells out only what comes before it.
    const std::string host = "\r\nHost: 127.0.0.1\r\n\r\n";
    const std::string query = "?code=c&state=" + state_;
    // Most cases keep the right path, code and state, so that only the named fault can cause the
    // refusal. "Zz" replaces the first two characters of the state, which leaves its length right
    // and only its content wrong. The "not HTTP" bytes need their length, 15, because a plain
    // literal would end at the first zero byte. The last case never sends the blank line: the 431
    // must come from the size alone, without waiting for the head to end.
    const std::vector<refused_case> cases = {
        {"favicon", "GET /favicon.ico HTTP/1.1" + host, "404 Not Found"},
        {"a longer path", "GET /callbackx" + query + " HTTP/1.1" + host, "404 Not Found"},
        {"a trailing slash", "GET /callback/" + query + " HTTP/1.1" + host, "404 Not Found"},
        {"another case", "GET /Callback" + query + " HTTP/1.1" + host, "404 Not Found"},
        {"POST", "POST /callback" + query + " HTTP/1.1\r\nContent-Length: 0" + host, "405 Method Not Allowed"},
        {"HEAD", "HEAD /callback" + query + " HTTP/1.1" + host, "405 Method Not Allowed"},
        {"lower-case method", "get /callback" + query + " HTTP/1.1" + host, "405 Method Not Allowed"},
        {"no query", "GET /callback HTTP/1.1" + host, "400 Bad Request"},
        {"no state", "GET /callback?code=c HTTP/1.1" + host, "400 Bad Request"},
        {"empty state", "GET /callback?code=c&state= HTTP/1.1" + host, "400 Bad Request"},
        {"neither code nor error", "GET /callback?state=" + state_ + " HTTP/1.1" + host, "400 Bad Request"},
        {"empty code", "GET /callback?code=&state=" + state_ + " HTTP/1.1" + host, "400 Bad Request"},
        {"another sign-in's state", "GET /callback?code=c&state=Zz" + state_.substr(2) + " HTTP/1.1" + host,
         "400 Bad Request"},
        {"state cut short", "GET /callback?code=c&state=" + state_.substr(1) + " HTTP/1.1" + host, "400 Bad Request"},
        {"state given twice", "GET /callback" + query + "&state=" + state_ + " HTTP/1.1" + host, "400 Bad Request"},
        {"absolute form", "GET http://127.0.0.1/callback" + query + " HTTP/1.1" + host, "400 Bad Request"},
        {"fragment", "GET /callback" + query + "#x HTTP/1.1" + host, "400 Bad Request"},
        {"byte above ASCII", "GET /callback" + query + "\xC3\xA9 HTTP/1.1" + host, "400 Bad Request"},
        {"control byte", "GET /callback" + query + "\x01 HTTP/1.1" + host, "400 Bad Request"},
        {"two spaces", "GET  /callback" + query + " HTTP/1.1" + host, "400 Bad Request"},
        {"HTTP/2.0", "GET /callback" + query + " HTTP/2.0" + host, "400 Bad Request"},
        {"no version", "GET /callback" + query + host, "400 Bad Request"},
        {"not HTTP", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15), "400 Bad Request"},
        {"head too long", "GET /callback" + query + " HTTP/1.1\r\nX-Filler: " + std::string(9000, 'a') + host,
         "431 Request Header Fields Too Large"},
        {"head without end", "GET /callback" + query + " HTTP/1.1\r\n" + std::string(9000, 'a'),
         "431 Request Header Fields Too Large"},
    };
    // One wait spans all the cases; a new one for each would hide a refusal that ended it.
    auto waiting = wait_async(30000, login_.get());
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reply = exchange(c.request);
        EXPECT_EQ(status_line(reply), std::string("HTTP/1.1 ") + c.status);
        EXPECT_EQ(reply.find("may be closed"), std::string::npos);
        EXPECT_NE(reply.find("\r\nConnection: close\r\n"), std::string::npos);
        // Both sides are booleans: the Allow header must be there for a 405 and absent otherwise.
        // rfind with position 0 tests only the start of the text, so "404 Not Found" gives false
        // on both sides.
        EXPECT_EQ(reply.find("\r\nAllow: GET\r\n") != std::string::npos, std::string(c.status).rfind("405", 0) == 0);
    }
    ASSERT_EQ(waiting.wait_for(0s), std::future_status::timeout) << "a refused request ended the wait";
    // An error with the right state ends the wait with QG_OK as well: that result says a callback
    // arrived, not that the player signed in.
    const std::string error_callback = "/callback?error=access_denied&state=" + state_;
    EXPECT_EQ(status_line(exchange(browser_get(port_, error_callback))), "HTTP/1.1 200 OK");
    ASSERT_EQ(waiting.get(), QG_OK);
    EXPECT_EQ(callback_url(), "http://127.0.0.1:" + std::to_string(port_) + error_callback);
}

// With no login to compare with, the receiver accepts the state "another" and answers 200. The
// mismatch comes out only in qg_login_finish, so a caller that waits this way must look at that
// result.
TEST_F(Receiver, WithoutTheLoginTakesAnyStateForTheLoginToCheck) {
    auto waiting = wait_async(5000, nullptr);
    EXPECT_EQ(status_line(exchange(browser_get(port_, callback_target("another")))), "HTTP/1.1 200 OK");
    ASSERT_EQ(waiting.get(), QG_OK);
    qg_test::result_ptr finished(qg_login_finish(login_.get(), callback_url().c_str(), nullptr));
    EXPECT_EQ(qg_result_error(finished.get()), QG_INVALID_REQUEST);
}

// A frame loop polls with 0 every frame: a request whose bytes arrive over
// several polls is put together, not lost.
TEST_F(Receiver, PollingWithZeroPutsTogetherARequestArrivingOverSeveralPolls) {
    const std::string request = browser_get(port_, callback_target(state_));
    qg_test::raw_client browser(port_);
    // Twenty bytes reach just past "GET /callback?code=c", so the cut falls inside the code's
    // value and no poll can yet see a whole request line.
    ASSERT_TRUE(browser.send(request.substr(0, 20)));
    int polls = 0;
    // Polls about every 16 ms and returns the first result other than QG_TIMEOUT, or QG_TIMEOUT
    // itself once 10 seconds have passed, so a lost request fails the test instead of hanging it.
    const auto poll_until_not_timeout = [&] {
        int error = QG_TIMEOUT;
        for (const auto give_up = clock_type::now() + 10s; error == QG_TIMEOUT && clock_type::now() < give_up;) {
            error = qg_receiver_wait(receiver_.get(), login_.get(), 0, nullptr);
            ++polls;
            std::this_thread::sleep_for(16ms);
        }
        return error;
    };
    // Each of these polls finds the request unfinished. It must return promptly and leave the
    // bytes already received for the next one.
    for (int i = 0; i < 5; ++i) {
        const auto started = clock_type::now();
        EXPECT_EQ(qg_receiver_wait(receiver_.get(), login_.get(), 0, nullptr), QG_TIMEOUT);
        EXPECT_LT(clock_type::now() - started, 1s) << "a poll waited";
        EXPECT_EQ(qg_receiver_callback_url(receiver_.get()), nullptr);
    }
    ASSERT_TRUE(browser.send(request.substr(20)));
    EXPECT_EQ(poll_until_not_timeout(), QG_OK);
    // uri_ already ends in "/callback", so those nine characters are dropped from the target: what
    // is added is "?code=c0de-1&state=" and the state.
    EXPECT_EQ(callback_url(), uri_ + callback_target(state_).substr(9));
    EXPECT_EQ(status_line(browser.read_all()), "HTTP/1.1 200 OK");
}

TEST_F(Receiver, EndsTheWaitAtItsTimeLimitAndKeepsListening) {
    // A stalled connection does not stretch the limit.
    qg_test::raw_client stalled(port_);
    // The line is complete but the blank line that would end the head never comes, so this
    // connection stays unfinished for the rest of the test.
    ASSERT_TRUE(stalled.send("GET /callback?code=c&state=s HTTP/1.1\r\n"));
    const auto started = clock_type::now();
    EXPECT_EQ(qg_receiver_wait(receiver_.get(), login_.get(), 300, nullptr), QG_TIMEOUT);
    const auto took = clock_type::now() - started;
    // The wait may not end early, even with a connection to read from. The upper bound is loose
    // and catches only a wait that the stalled client prolongs.
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 5s);
    EXPECT_EQ(qg_receiver_callback_url(receiver_.get()), nullptr);

    // The stalled client is still connected here, so this also shows that it does not block a
    // later callback.
    auto waiting = wait_async(5000, login_.get());
    EXPECT_EQ(status_line(exchange(browser_get(port_, callback_target(state_)))), "HTTP/1.1 200 OK");
    EXPECT_EQ(waiting.get(), QG_OK);
}

TEST_F(Receiver, TheCancelObjectEndsAWaitFromAnotherThreadAtOnce) {
    qg_cancel* c = nullptr;
    ASSERT_EQ(qg_cancel_create(&c), QG_OK);
    const qg_test::cancel_ptr cancel(c);
    const auto started = clock_type::now();
    // The cancel object is declared before the future and so destroyed after it, when the wait
    // that uses it has ended.
    auto waiting = wait_async(60000, login_.get(), cancel.get());
    // The pause lets the wait begin first. Should the thread be slower, the test still holds,
    // since a cancel fired before the wait ends it too.
    std::this_thread::sleep_for(100ms);
    qg_cancel_fire(cancel.get());
    EXPECT_EQ(waiting.get(), QG_CANCELLED);
    // Five seconds is far below the wait's own limit of 60, so only the cancel can explain the
    // early end.
    EXPECT_LT(clock_type::now() - started, 5s);
    EXPECT_EQ(qg_receiver_callback_url(receiver_.get()), nullptr);

    // Fired before the wait: it ends at once, whatever already arrived.
    qg_test::raw_client browser(port_);
    ASSERT_TRUE(browser.send(browser_get(port_, callback_target(state_))));
    // The object stays fired until it is reset, and it wins over a callback that is ready to be
    // read. The connection is not dropped, though: the wait after the reset takes it.
    EXPECT_EQ(qg_receiver_wait(receiver_.get(), login_.get(), 60000, cancel.get()), QG_CANCELLED);
    // Reset, the callback that waited meanwhile is taken.
    qg_cancel_reset(cancel.get());
    EXPECT_EQ(qg_receiver_wait(receiver_.get(), login_.get(), 5000, cancel.get()), QG_OK);
    EXPECT_EQ(status_line(browser.read_all()), "HTTP/1.1 200 OK");
}

// Callbacks that arrive together are each taken by a wait of their own: a
// wait that returns leaves the other connections open.
TEST_F(Receiver, KeepsPendingConnectionsAcrossWaits) {
    // Both clients connect and send before any wait runs.
    qg_test::raw_client first(port_);
    qg_test::raw_client second(port_);
    ASSERT_TRUE(first.send(browser_get(port_, callback_target("first"))));
    ASSERT_TRUE(second.send(browser_get(port_, callback_target("second"))));
    // A set, because the order in which the two are taken is not fixed.
    std::set<std::string> taken;
    for (int i = 0; i < 2; ++i) {
        // No login is passed, since "first" and "second" would both fail a check against its
        // state.
        ASSERT_EQ(qg_receiver_wait(receiver_.get(), nullptr, 5000, nullptr), QG_OK) << i;
        taken.insert(callback_url());
    }
    EXPECT_EQ(taken, (std::set<std::string>{uri_ + "?code=c0de-1&state=first", uri_ + "?code=c0de-1&state=second"}));
    EXPECT_EQ(status_line(first.read_all()), "HTTP/1.1 200 OK");
    EXPECT_EQ(status_line(second.read_all()), "HTTP/1.1 200 OK");
}

// Other programs on the machine hold connections open (more than the
// receiver reads at once) and send callbacks of other sign-ins while the
// browser's arrives: the browser's is taken, the others are refused.
TEST_F(Receiver, TakesTheBrowsersCallbackWhileIdleAndWrongStateConnectionsFlood) {
    auto waiting = wait_async(30000, login_.get());
    std::vector<std::unique_ptr<qg_test::raw_client>> idle;
    // The even ones send nothing at all and the odd ones stop in the middle of the request line,
    // which makes twelve of each kind.
    for (int i = 0; i < 24; ++i) {
        idle.push_back(std::make_unique<qg_test::raw_client>(port_));
        if (i % 2 == 1) idle.back()->send("GET /callback?code=");  // and then nothing more
    }
    // Atomic because the test thread sets it while the flood thread reads it.
    std::atomic<bool> stop{false};
    auto flood = std::async(std::launch::async, [&] {
        std::vector<std::string> replies;
        std::vector<std::unique_ptr<qg_test::raw_client>> held;
        while (!stop) {
            held.push_back(std::make_unique<qg_test::raw_client>(port_));  // kept idle
            // The oldest goes once there are 65, so the flood keeps up to 64 idle connections from
            // one round to the next.
            if (held.size() > 64) held.erase(held.begin());
            // exchange() returns with the reply, so forged callbacks go out one after another, and
            // each needs a running wait to answer it.
            replies.push_back(status_line(exchange(browser_get(port_, callback_target("forged")))));
        }
        return replies;
    });
    // Gives the flood time to build up before the real callback is sent.
    std::this_thread::sleep_for(200ms);
    const std::string reply = exchange(browser_get(port_, callback_target(state_)));
    stop = true;
    EXPECT_EQ(status_line(reply), "HTTP/1.1 200 OK");
    ASSERT_EQ(waiting.get(), QG_OK);
    EXPECT_EQ(callback_url(), uri_ + callback_target(state_).substr(9));

    // Served on until the flood ends, so its last request gets its answer too.
    while (flood.wait_for(0s) != std::future_status::ready) {
        // The first wait has returned, so these short ones answer the flood's last request. They
        // time out because a forged state is refused and the real callback is already taken.
        EXPECT_EQ(qg_receiver_wait(receiver_.get(), login_.get(), 20, nullptr), QG_TIMEOUT);
    }
    const std::vector<std::string> flood_replies = flood.get();
    // Without this the loop below would pass on an empty list.
    ASSERT_FALSE(flood_replies.empty());
    for (const std::string& status : flood_replies) EXPECT_EQ(status, "HTTP/1.1 400 Bad Request");
}

// Another local user holds many idle connections open, opens a new one for
// each the receiver closes, and keeps trying every connection the system
// has not queued yet, so that any room in the system's accept queue is taken
// at once and the browser's connection is turned away (it tries again after
// a second, then three, then seven...). A frame loop waiting with limit 0
// takes every connection waiting in each call, and the queue is deeper than
// the connections one user holds, so the browser's is taken while the attack
// goes on. (How soon, and what each call costs, is the benchmark's figure:
// qg_bench signin.)
TEST_F(Receiver, AFrameLoopTakesTheBrowsersCallbackWhileAnotherUserHoldsTheAcceptQueue) {
    constexpr size_t kHeld = 200;  // more than the receiver's 16 and a small accept queue together
    std::atomic<bool> stop{false};
    std::atomic<size_t> reopened{0};
    std::thread attacker([&] {
        namespace sockets = qg_test::sockets;
        struct held_connection {
            sockets::handle fd;
            bool established;
            clock_type::time_point begun;
        };
        const auto begin = [&] { return held_connection{sockets::connect_without_waiting(port_), false, clock_type::now()}; };
        std::vector<held_connection> held;
        while (!stop) {
            for (auto& c : held) {
                if (!c.established) {
                    c.established = sockets::writable_now(c.fd);
                    if (c.established || clock_type::now() - c.begun < 5ms) continue;
                    sockets::close_socket(c.fd);  // not queued: try again at once rather than in a second
                    c = begin();
                    continue;
                }
                char byte = 0;
                if (!sockets::readable_now(c.fd) || sockets::receive(c.fd, &byte, 1) > 0) continue;
                sockets::close_socket(c.fd);  // closed by the receiver: another takes its place
                c = begin();
                ++reopened;
            }
            if (held.size() < kHeld) held.push_back(begin());
        }
        for (const auto& c : held) sockets::close_socket(c.fd);
    });
    const auto frame = [&] { return qg_receiver_wait(receiver_.get(), login_.get(), 0, nullptr); };
    int error = QG_TIMEOUT;
    for (int i = 0; i < 30 && error == QG_TIMEOUT; ++i) {  // half a second of attack first
        error = frame();
        std::this_thread::sleep_for(16ms);
    }
    auto browser = std::async(std::launch::async,
                              [&] { return status_line(exchange(browser_get(port_, callback_target(state_)))); });
    // A hang bound only: 10 s of frames.
    int frames = 0;
    for (; error == QG_TIMEOUT && frames < 625; ++frames) {
        error = frame();
        if (error == QG_TIMEOUT) std::this_thread::sleep_for(16ms);
    }
    stop = true;
    attacker.join();
    EXPECT_EQ(error, QG_OK) << "kept out for " << frames << " frames";
    EXPECT_EQ(callback_url(), uri_ + callback_target(state_).substr(9));
    EXPECT_EQ(browser.get(), error == QG_OK ? "HTTP/1.1 200 OK" : "");
    EXPECT_GT(reopened.load(), 0u) << "the receiver never pushed a held connection out";
}

// The browser may reset its connection (SO_LINGER 0) once its request is
// sent, before the wait or while it runs: the callback is still taken, and
// the failed answer does not keep the wait going.
TEST_F(Receiver, TakesACallbackWhoseConnectionWasResetBeforeOrDuringTheWait) {
    for (const bool during : {false, true}) {
        SCOPED_TRACE(during ? "during the wait" : "before the wait");
        std::future<int> waiting;
        if (during) waiting = wait_async(2000, login_.get());
        qg_test::raw_client browser(port_);
        ASSERT_TRUE(browser.send(browser_get(port_, callback_target(state_))));
        browser.reset();
        if (!during) {
            std::this_thread::sleep_for(50ms);  // the request and the reset both arrive first
            waiting = wait_async(2000, login_.get());
        }
        ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready) << "the wait outlived its limit";
        EXPECT_EQ(waiting.get(), QG_OK);
        EXPECT_EQ(callback_url(), uri_ + callback_target(state_).substr(9));
    }
}

// A head of exactly 8,192 bytes, its blank line included, is read and
// judged; one byte more is answered 431.
TEST_F(Receiver, ReadsAHeadOf8192BytesAndAnswersOneByteLonger431) {
    const std::string start = "GET " + callback_target(state_) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Filler: ";
    const auto head_of = [&](size_t size) { return start + std::string(size - start.size() - 4, 'a') + "\r\n\r\n"; };
    ASSERT_EQ(head_of(8192).size(), 8192u);
    auto waiting = wait_async(5000, login_.get());
    EXPECT_EQ(status_line(exchange(head_of(8193))), "HTTP/1.1 431 Request Header Fields Too Large");
    EXPECT_EQ(status_line(exchange(head_of(8192))), "HTTP/1.1 200 OK");
    ASSERT_EQ(waiting.get(), QG_OK);
    EXPECT_EQ(callback_url(), uri_ + callback_target(state_).substr(9));
}

// With 16 connections held, a 17th pushes out the one heard from least
// recently; the other 15 and the new one stay open and are answered.
TEST_F(Receiver, ASeventeenthConnectionPushesOutTheQuietestAndTheOthersStay) {
    std::vector<std::unique_ptr<qg_test::raw_client>> held;
    for (int i = 0; i < 16; ++i) {
        held.push_back(std::make_unique<qg_test::raw_client>(port_));
        ASSERT_TRUE(held.back()->send("G"));
        std::this_thread::sleep_for(5ms);  // arrived before the wait reads it
        EXPECT_EQ(qg_receiver_wait(receiver_.get(), login_.get(), 0, nullptr), QG_TIMEOUT);
        std::this_thread::sleep_for(2ms);  // each heard at a moment of its own
    }
    ASSERT_TRUE(held[0]->send("E"));  // the first is heard from again: the second is the quietest now
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(qg_receiver_wait(receiver_.get(), login_.get(), 0, nullptr), QG_TIMEOUT);
    held.push_back(std::make_unique<qg_test::raw_client>(port_));
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(qg_receiver_wait(receiver_.get(), login_.get(), 0, nullptr), QG_TIMEOUT);

    for (size_t i = 0; i < held.size(); ++i) EXPECT_EQ(held[i]->closed_by_server(), i == 1) << i;
    auto waiting = wait_async(5000, login_.get());
    const std::vector<std::string> rest = {"T /favicon.ico HTTP/1.1\r\n\r\n", "ET /favicon.ico HTTP/1.1\r\n\r\n"};
    for (size_t i = 0; i < 16; ++i) {
        if (i == 1) continue;
        SCOPED_TRACE(i);
        ASSERT_TRUE(held[i]->send(i == 0 ? rest[0] : rest[1]));
        EXPECT_EQ(status_line(held[i]->read_all()), "HTTP/1.1 404 Not Found");
    }
    ASSERT_TRUE(held[16]->send(browser_get(port_, callback_target(state_))));
    EXPECT_EQ(status_line(held[16]->read_all()), "HTTP/1.1 200 OK");
    EXPECT_EQ(waiting.get(), QG_OK);
}

TEST_F(Receiver, ListensOnIpv6Loopback) {
    qg_receiver* r = nullptr;
    // Tried on a separate handle first, so that a machine without IPv6 skips the test instead of
    // failing the assertion inside open().
    if (qg_receiver_open(QG_LOOPBACK_IPV6, "/callback", &r) != QG_OK) GTEST_SKIP() << "no IPv6 loopback here";
    qg_receiver_close(r);
    // Replaces the IPv4 receiver and login from SetUp, along with uri_, port_ and state_.
    open(QG_LOOPBACK_IPV6);
    EXPECT_EQ(uri_, "http://[::1]:" + std::to_string(port_) + "/callback");
    auto waiting = wait_async(5000, login_.get());
    // Called directly because the fixture's exchange() does not pass on the last argument.
    const std::string reply = qg_test::exchange(port_, browser_get(port_, callback_target(state_)), true);
    EXPECT_EQ(status_line(reply), "HTTP/1.1 200 OK");
    ASSERT_EQ(waiting.get(), QG_OK);
    EXPECT_EQ(callback_url(), uri_ + callback_target(state_).substr(9));
}

}  // namespace
