// The loopback receiver of the desktop sign-in: what it takes, what it
// refuses while it keeps waiting, how it answers the browser, its time limit
// and cancelling; and the browser opener's argument vector.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel_game_redirect.hpp"
#include "raw_client.h"

namespace {

using namespace std::chrono_literals;
using quorvel::error_category;
using quorvel::redirect_receiver;
using clock_type = std::chrono::steady_clock;

constexpr const char* kCallback = "/callback?code=c0de-1&state=St4te_2";

redirect_receiver open_receiver(std::string_view path = "/callback") {
    auto [error, receiver] = redirect_receiver::open(path);
    EXPECT_EQ(error, error_category::ok);
    return std::move(receiver);
}

std::future<quorvel::received_redirect> wait_async(redirect_receiver& receiver, std::chrono::milliseconds limit) {
    return std::async(std::launch::async, [&receiver, limit] { return receiver.wait(limit); });
}

TEST(RedirectReceiver, ListensOnLoopbackAndGivesItsRedirectUri) {
    const redirect_receiver v4 = open_receiver("/auth/done");
    ASSERT_GT(v4.port(), 0);
    EXPECT_EQ(v4.redirect_uri(), "http://127.0.0.1:" + std::to_string(v4.port()) + "/auth/done");

    auto [error, v6] = redirect_receiver::open("/callback", quorvel::loopback::ipv6);
    if (error != error_category::ok) GTEST_SKIP() << "no IPv6 loopback here";
    EXPECT_EQ(v6.redirect_uri(), "http://[::1]:" + std::to_string(v6.port()) + "/callback");
    auto waiting = wait_async(v6, 5s);
    const std::string reply = qg_test::exchange(v6.port(), qg_test::browser_get(v6.port(), kCallback), true);
    EXPECT_EQ(qg_test::status_line(reply), "HTTP/1.1 200 OK");
    EXPECT_EQ(waiting.get().callback_url, std::string(v6.redirect_uri()) + (kCallback + 9));
}

TEST(RedirectReceiver, RefusesAPathThatCannotBeARedirectPath) {
    for (const std::string& path : std::vector<std::string>{"", "/", "callback", "/a b", "/a?b", "/a#b", "/%41", "/a\\b", "/a:b",
                                   "/" + std::string(256, 'a')}) {
        auto [error, receiver] = redirect_receiver::open(path);
        EXPECT_EQ(error, error_category::invalid_request) << path;
        EXPECT_FALSE(receiver) << path;
        EXPECT_EQ(receiver.redirect_uri(), "");
        EXPECT_EQ(receiver.wait(1s).error, error_category::invalid_request);
    }
    EXPECT_EQ(redirect_receiver::open("/" + std::string(255, 'a')).error, error_category::ok);
}

TEST(RedirectReceiver, TakesTheCallbackAndTellsTheBrowserItMayBeClosed) {
    redirect_receiver receiver = open_receiver();
    auto waiting = wait_async(receiver, 5s);
    const std::string reply = qg_test::exchange(receiver.port(), qg_test::browser_get(receiver.port(), kCallback));

    const quorvel::received_redirect got = waiting.get();
    ASSERT_EQ(got.error, error_category::ok);
    // Byte for byte: the redirect URI and the request target as the browser sent it.
    EXPECT_EQ(got.callback_url, "http://127.0.0.1:" + std::to_string(receiver.port()) + kCallback);
    EXPECT_EQ(qg_test::status_line(reply), "HTTP/1.1 200 OK");
    EXPECT_NE(reply.find("\r\nContent-Type: text/html; charset=utf-8\r\n"), std::string::npos);
    EXPECT_NE(reply.find("\r\nCache-Control: no-store\r\n"), std::string::npos);
    EXPECT_NE(reply.find("\r\nConnection: close\r\n"), std::string::npos);
    EXPECT_NE(reply.find("This page may be closed now."), std::string::npos);
    // The page repeats nothing of the callback.
    EXPECT_EQ(reply.find("c0de-1"), std::string::npos);
    EXPECT_EQ(reply.find("St4te_2"), std::string::npos);
}

TEST(RedirectReceiver, TakesAnErrorCallbackForTheLoginToReport) {
    redirect_receiver receiver = open_receiver();
    auto waiting = wait_async(receiver, 5s);
    const std::string target = "/callback?error=access_denied&state=St4te_2";
    qg_test::exchange(receiver.port(), qg_test::browser_get(receiver.port(), target));
    EXPECT_EQ(waiting.get().callback_url, std::string(receiver.redirect_uri()) + target.substr(9));
}

struct refused_case {
    const char* name;
    std::string request;
    const char* status;
};

// Each request is refused with its status and the wait goes on; the right
// callback after all of them is still taken.
TEST(RedirectReceiver, RefusesEveryOtherRequestAndKeepsWaiting) {
    const std::string host = "\r\nHost: 127.0.0.1\r\n\r\n";
    const std::vector<refused_case> cases = {
        {"another path", "GET /favicon.ico HTTP/1.1" + host, "404 Not Found"},
        {"a longer path", "GET /callbackx?code=c&state=s HTTP/1.1" + host, "404 Not Found"},
        {"a trailing slash", "GET /callback/?code=c&state=s HTTP/1.1" + host, "404 Not Found"},
        {"another case", "GET /Callback?code=c&state=s HTTP/1.1" + host, "404 Not Found"},
        {"POST", "POST /callback?code=c&state=s HTTP/1.1\r\nContent-Length: 0" + host, "405 Method Not Allowed"},
        {"HEAD", "HEAD /callback?code=c&state=s HTTP/1.1" + host, "405 Method Not Allowed"},
        {"lower-case method", "get /callback?code=c&state=s HTTP/1.1" + host, "405 Method Not Allowed"},
        {"no query", "GET /callback HTTP/1.1" + host, "400 Bad Request"},
        {"no state", "GET /callback?code=c HTTP/1.1" + host, "400 Bad Request"},
        {"empty state", "GET /callback?code=c&state= HTTP/1.1" + host, "400 Bad Request"},
        {"neither code nor error", "GET /callback?state=s HTTP/1.1" + host, "400 Bad Request"},
        {"empty code", "GET /callback?code=&state=s HTTP/1.1" + host, "400 Bad Request"},
        {"absolute form", "GET http://127.0.0.1/callback?code=c&state=s HTTP/1.1" + host, "400 Bad Request"},
        {"fragment", "GET /callback?code=c&state=s#x HTTP/1.1" + host, "400 Bad Request"},
        {"byte above ASCII", "GET /callback?code=c\xC3\xA9&state=s HTTP/1.1" + host, "400 Bad Request"},
        {"control byte", "GET /callback?code=c\x01&state=s HTTP/1.1" + host, "400 Bad Request"},
        {"two spaces", "GET  /callback?code=c&state=s HTTP/1.1" + host, "400 Bad Request"},
        {"HTTP/2.0", "GET /callback?code=c&state=s HTTP/2.0" + host, "400 Bad Request"},
        {"no version", "GET /callback?code=c&state=s" + host, "400 Bad Request"},
        {"not HTTP", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15), "400 Bad Request"},
        {"head too long", "GET /callback?code=c&state=s HTTP/1.1\r\nX-Filler: " + std::string(9000, 'a') + host,
         "431 Request Header Fields Too Large"},
        {"head without end", "GET /callback?code=c&state=s HTTP/1.1\r\n" + std::string(9000, 'a'),
         "431 Request Header Fields Too Large"},
    };
    redirect_receiver receiver = open_receiver();
    auto waiting = wait_async(receiver, 20s);
    for (const refused_case& c : cases) {
        const std::string reply = qg_test::exchange(receiver.port(), c.request);
        EXPECT_EQ(qg_test::status_line(reply), std::string("HTTP/1.1 ") + c.status) << c.name;
        EXPECT_EQ(reply.find("may be closed"), std::string::npos) << c.name;
        EXPECT_NE(reply.find("\r\nConnection: close\r\n"), std::string::npos) << c.name;
        if (std::string(c.status).rfind("405", 0) == 0) {
            EXPECT_NE(reply.find("\r\nAllow: GET\r\n"), std::string::npos) << c.name;
        }
    }
    ASSERT_EQ(waiting.wait_for(0s), std::future_status::timeout) << "a refused request ended the wait";
    const std::string reply = qg_test::exchange(receiver.port(), qg_test::browser_get(receiver.port(), kCallback));
    EXPECT_EQ(qg_test::status_line(reply), "HTTP/1.1 200 OK");
    EXPECT_EQ(waiting.get().callback_url, std::string(receiver.redirect_uri()) + (kCallback + 9));
}

// Browsers open connections ahead and may leave them idle; one that says
// nothing must not hold up the callback on another.
TEST(RedirectReceiver, AnIdleConnectionDoesNotHoldUpTheCallback) {
    redirect_receiver receiver = open_receiver();
    auto waiting = wait_async(receiver, 10s);
    qg_test::raw_client idle(receiver.port());
    ASSERT_TRUE(idle.connected());
    ASSERT_TRUE(idle.send("GET /callback?code=c&st"));  // and then nothing more
    const auto started = clock_type::now();
    const std::string reply = qg_test::exchange(receiver.port(), qg_test::browser_get(receiver.port(), kCallback));
    EXPECT_EQ(qg_test::status_line(reply), "HTTP/1.1 200 OK");
    EXPECT_EQ(waiting.get().error, error_category::ok);
    EXPECT_LT(clock_type::now() - started, 5s);
}

TEST(RedirectReceiver, EndsTheWaitAtItsTimeLimit) {
    redirect_receiver receiver = open_receiver();
    // A stalled connection does not stretch the limit.
    qg_test::raw_client stalled(receiver.port());
    ASSERT_TRUE(stalled.send("GET /callback?code=c&state=s HTTP/1.1\r\n"));
    const auto started = clock_type::now();
    const quorvel::received_redirect got = receiver.wait(300ms);
    const auto took = clock_type::now() - started;
    EXPECT_EQ(got.error, error_category::timeout);
    EXPECT_EQ(got.callback_url, "");
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 5s);

    EXPECT_EQ(receiver.wait(0ms).error, error_category::timeout);
    EXPECT_EQ(receiver.wait(-1ms).error, error_category::invalid_request);
    // Still listening after a time-out: the next wait takes the callback.
    auto waiting = wait_async(receiver, 5s);
    qg_test::exchange(receiver.port(), qg_test::browser_get(receiver.port(), kCallback));
    EXPECT_EQ(waiting.get().error, error_category::ok);
}

TEST(RedirectReceiver, CancelFromAnotherThreadEndsTheWaitAtOnce) {
    redirect_receiver receiver = open_receiver();
    const auto started = clock_type::now();
    auto waiting = wait_async(receiver, 30s);
    std::this_thread::sleep_for(100ms);
    receiver.cancel();
    const quorvel::received_redirect got = waiting.get();
    EXPECT_EQ(got.error, error_category::cancelled);
    EXPECT_EQ(got.callback_url, "");
    EXPECT_LT(clock_type::now() - started, 5s);
    // Cancelled for good: a later wait ends at once too.
    EXPECT_EQ(receiver.wait(30s).error, error_category::cancelled);

    // Cancelling before the wait begins, through a moved receiver.
    redirect_receiver first = open_receiver();
    first.cancel();
    redirect_receiver moved = std::move(first);
    EXPECT_EQ(moved.wait(30s).error, error_category::cancelled);
}

TEST(RedirectReceiver, TheCancelFunctionEndsTheWait) {
    redirect_receiver receiver = open_receiver();
    std::atomic<int> asked{0};
    std::atomic<bool> stop{false};
    struct context_type {
        std::atomic<int>* asked;
        std::atomic<bool>* stop;
    } context{&asked, &stop};
    const qg_cancel_fn cancel = [](void* c) -> int {
        auto* ctx = static_cast<context_type*>(c);
        ++*ctx->asked;
        return ctx->stop->load() ? 1 : 0;
    };
    const auto started = clock_type::now();
    auto waiting = std::async(std::launch::async, [&] { return receiver.wait(30s, cancel, &context); });
    std::this_thread::sleep_for(200ms);
    stop = true;
    EXPECT_EQ(waiting.get().error, error_category::cancelled);
    EXPECT_LT(clock_type::now() - started, 5s);
    EXPECT_GE(asked.load(), 2);  // asked while waiting, not only at the start
}

// ---------------------------------------------------------------------------
// The browser opener. Anything but a plain web URL is refused before any
// program starts. On POSIX a stand-in "xdg-open" on PATH records its
// arguments; on Windows ShellExecuteW would open a real browser, so only
// the refusals run there.
// ---------------------------------------------------------------------------

const std::vector<std::string> kNotWebUrls = {"", "file:///etc/passwd", "javascript:alert(1)", "--help", "-https://x",
                                              "HTTPS://store.example/", "https://store.example/a b", "https://x/\n-y",
                                              "https://x/\xC3\xA9", "ftp://store.example/"};

#ifndef _WIN32

class OpenBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qg-opener.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        const char* path = std::getenv("PATH");
        saved_path_ = path != nullptr ? path : "";
        ::setenv("PATH", dir_.c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", saved_path_.c_str(), 1);
        std::remove((dir_ + "/xdg-open").c_str());
        std::remove(record().c_str());
        ::rmdir(dir_.c_str());
    }
    // An opener that writes its argument count and each argument on a line.
    void install_opener(int exit_code) {
        const std::string script = dir_ + "/xdg-open";
        std::ofstream out(script);
        out << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << record() << "'\nexit " << exit_code << "\n";
        out.close();
        ::chmod(script.c_str(), 0700);
    }
    std::string record() const { return dir_ + "/argv"; }
    std::string recorded() const {
        std::ifstream in(record());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string dir_;
    std::string saved_path_;
};

TEST_F(OpenBrowser, PassesTheUrlAsOneArgumentWithoutAShell) {
    install_opener(0);
    const std::string url =
        "https://store.example/connect/authorize?client_id=a&state=$(touch${IFS}/tmp/x)`id`;'\"|&redirect_uri=b";
    EXPECT_EQ(quorvel::open_browser(url), error_category::ok);
    EXPECT_EQ(recorded(), "1\n" + url + "\n");
}

TEST_F(OpenBrowser, ReportsAnOpenerThatFailsOrIsMissing) {
    install_opener(3);
    EXPECT_EQ(quorvel::open_browser("http://127.0.0.1:8080/connect/authorize"), error_category::transport);
    EXPECT_EQ(recorded(), "1\nhttp://127.0.0.1:8080/connect/authorize\n");
    std::remove((dir_ + "/xdg-open").c_str());
    EXPECT_EQ(quorvel::open_browser("https://store.example/"), error_category::transport);
}

TEST_F(OpenBrowser, OpensOnlyWebUrls) {
    install_opener(0);
    for (const std::string& url : kNotWebUrls) {
        EXPECT_EQ(quorvel::open_browser(url), error_category::invalid_request) << url;
    }
    EXPECT_EQ(recorded(), "");  // the opener never ran
}
#else
TEST(OpenBrowser, OpensOnlyWebUrls) {
    for (const std::string& url : kNotWebUrls) {
        EXPECT_EQ(quorvel::open_browser(url), error_category::invalid_request) << url;
    }
}
#endif

}  // namespace
