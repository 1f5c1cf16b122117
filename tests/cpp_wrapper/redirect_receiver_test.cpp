// The C++ owners of the redirect receiver and the browser opener: what they
// add to the C interface (ownership, the time limit's conversion, cancel()
// and a cancel_source, the port, whole texts). What the receiver takes and
// refuses is tested through the C interface in tests/desktop/.
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "owners.h"
#include "query_value.h"
#include "quorvel_game_redirect.hpp"
#include "raw_client.h"

namespace {

using namespace std::chrono_literals;
using quorvel::error_category;
using quorvel::redirect_receiver;

TEST(RedirectReceiverOwner, AnEmptyReceiverRefusesAndAMovedOneKeepsItsCancel) {
    auto [refused, empty] = redirect_receiver::open("no-slash");
    EXPECT_EQ(refused, error_category::invalid_request);
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.redirect_uri(), "");
    EXPECT_EQ(empty.port(), 0);
    EXPECT_EQ(empty.wait(1s).error, error_category::invalid_request);
    empty.cancel();  // nothing to cancel

    auto [opened, first] = redirect_receiver::open("/auth/done");
    ASSERT_EQ(opened, error_category::ok);
    first.cancel();
    redirect_receiver moved = std::move(first);
    const auto started = std::chrono::steady_clock::now();
    const quorvel::received_redirect got = moved.wait(30s);
    EXPECT_EQ(got.error, error_category::cancelled);
    EXPECT_EQ(got.callback_url, "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(RedirectReceiverOwner, HandsTheLoginsCallbackOverWithItsPort) {
    auto [opened, receiver] = redirect_receiver::open();
    ASSERT_EQ(opened, error_category::ok);
    const int port = receiver.port();
    EXPECT_EQ(receiver.redirect_uri(), "http://127.0.0.1:" + std::to_string(port) + "/callback");
    auto [began, login] = quorvel::login::begin("http://127.0.0.1:1", "lanternfall-desktop",
                                                std::string(receiver.redirect_uri()), false);
    ASSERT_EQ(began, error_category::ok);
    const std::string target = "/callback?code=c&state=" + qg_test::query_value(std::string(login.url()), "state");

    // A lambda may not capture structured bindings before C++20: name what it uses.
    redirect_receiver& waiter = receiver;
    const qg_login* awaited = login.get();
    auto waiting = std::async(std::launch::async, [&waiter, awaited] { return waiter.wait(10s, awaited); });
    const std::string forged = qg_test::exchange(port, qg_test::browser_get(port, "/callback?code=c&state=forged"));
    EXPECT_EQ(qg_test::status_line(forged), "HTTP/1.1 400 Bad Request");
    const std::string page = qg_test::exchange(port, qg_test::browser_get(port, target));
    EXPECT_EQ(qg_test::status_line(page), "HTTP/1.1 200 OK");
    const quorvel::received_redirect got = waiting.get();
    ASSERT_EQ(got.error, error_category::ok);
    EXPECT_EQ(got.callback_url, std::string(receiver.redirect_uri()) + target.substr(9));
}

// Limits beyond the C interface's int of milliseconds are cut, not wrapped
// into a negative one; a negative limit is refused.
TEST(RedirectReceiverOwner, CutsALongTimeLimitAndRefusesANegativeOne) {
    auto [opened, receiver] = redirect_receiver::open();
    ASSERT_EQ(opened, error_category::ok);
    EXPECT_EQ(receiver.wait(-1ms).error, error_category::invalid_request);
    qg_cancel* c = nullptr;
    ASSERT_EQ(qg_cancel_create(&c), QG_OK);
    const qg_test::cancel_ptr cancel(c);
    qg_cancel_fire(cancel.get());
    EXPECT_EQ(receiver.wait(std::chrono::hours(24 * 365), nullptr, cancel.get()).error, error_category::cancelled);
    EXPECT_EQ(receiver.wait(0ms).error, error_category::timeout);
}

// A cancel_source ends a wait the moment another thread cancels it, and
// only the wait it was given: the receiver's own cancel() stays unraised.
TEST(RedirectReceiverOwner, ACancelSourceFromAnotherThreadEndsTheWait) {
    auto [opened, receiver] = redirect_receiver::open();
    ASSERT_EQ(opened, error_category::ok);
    quorvel::cancel_source stop;
    redirect_receiver& waiter = receiver;
    const auto started = std::chrono::steady_clock::now();
    auto waiting = std::async(std::launch::async, [&waiter, &stop] { return waiter.wait(30s, nullptr, stop); });
    std::this_thread::sleep_for(100ms);
    stop.cancel();
    EXPECT_EQ(waiting.get().error, error_category::cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(receiver.wait(0ms).error, error_category::timeout);
}

TEST(OpenBrowserOwner, PassesOnlyAWholeWebUrl) {
    EXPECT_EQ(quorvel::open_browser(std::string_view("https://x/\0--help", 17)), error_category::invalid_request);
    EXPECT_EQ(quorvel::open_browser("file:///etc/passwd"), error_category::invalid_request);
}

}  // namespace
