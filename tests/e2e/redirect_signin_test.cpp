// A desktop sign-in through the loopback receiver, against the store: the
// browser follows the authorization URL's redirect to the receiver, and the
// callback it takes is what the login redeems.
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "../support/raw_client.h"
#include "quorvel_game_redirect.hpp"
#include "sim_fixture.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using quorvel::error_category;

class RedirectSignIn : public StoreSim {
public:
    // The browser's second step: follow the store's redirect to the
    // receiver, as a browser would, and return the page it got.
    static std::string follow(const std::string& location, const quorvel::redirect_receiver& receiver) {
        const std::string origin = "http://127.0.0.1:" + std::to_string(receiver.port());
        if (location.rfind(origin + "/", 0) != 0) {
            ADD_FAILURE() << "the store redirected elsewhere: " << location;
            return {};
        }
        const int port = receiver.port();
        return qg_test::exchange(port, qg_test::browser_get(port, location.substr(origin.size())));
    }

    std::vector<std::string> wires() {
        std::vector<std::string> out;
        for (const auto& entry : journal()) out.push_back(wire(entry));
        return out;
    }
};

TEST_F(RedirectSignIn, TheReceiverHandsTheStoresRedirectToTheLogin) {
    auto [opened, receiver] = quorvel::redirect_receiver::open();
    ASSERT_EQ(opened, error_category::ok);
    auto [began, login] = quorvel::login::begin(base_url, kClient, std::string(receiver.redirect_uri()), true);
    ASSERT_EQ(began, error_category::ok);

    auto waiting = std::async(std::launch::async, [&receiver = receiver] { return receiver.wait(10s); });
    const std::string location = authorize(std::string(login.url()));
    const std::string page = follow(location, receiver);
    const quorvel::received_redirect got = waiting.get();

    ASSERT_EQ(got.error, error_category::ok);
    EXPECT_EQ(got.callback_url, location);  // unchanged, byte for byte
    EXPECT_EQ(qg_test::status_line(page), "HTTP/1.1 200 OK");
    EXPECT_NE(page.find("This page may be closed now."), std::string::npos);

    const quorvel::result signed_in = login.finish(got.callback_url);
    const auto tokens = signed_in.tokens();
    ASSERT_TRUE(tokens) << quorvel::to_string(signed_in.category());
    auto [opened_player, player] = quorvel::player::open(base_url, kGame, std::string(tokens->access_token()));
    ASSERT_EQ(opened_player, error_category::ok);
    const quorvel::result record = player.read();
    ASSERT_TRUE(record.player()) << quorvel::to_string(record.category());
    EXPECT_EQ(record.player()->subject(), "ada");

    EXPECT_EQ(wires(), (std::vector<std::string>{"GET /connect/authorize 302", "POST /connect/token 200",
                                                 "GET /api/store/game-runtime/v1/4201/me 200"}));
}

// A forged callback with the wrong state ends the wait, but the login
// refuses it before sending anything and stays open: waiting again on the
// same receiver then completes the sign-in.
TEST_F(RedirectSignIn, AForgedCallbackLeavesTheLoginOpenForTheRealOne) {
    auto [opened, receiver] = quorvel::redirect_receiver::open();
    ASSERT_EQ(opened, error_category::ok);
    auto [began, login] = quorvel::login::begin(base_url, kClient, std::string(receiver.redirect_uri()), false);
    ASSERT_EQ(began, error_category::ok);
    const int port = receiver.port();

    auto forged = std::async(std::launch::async, [&receiver = receiver] { return receiver.wait(10s); });
    qg_test::exchange(port, qg_test::browser_get(port, "/callback?code=stolen&state=guessed"));
    const quorvel::received_redirect first = forged.get();
    ASSERT_EQ(first.error, error_category::ok);
    const quorvel::result refused = login.finish(first.callback_url);
    EXPECT_EQ(refused.category(), error_category::invalid_request);
    EXPECT_EQ(refused.http_status(), 0);

    auto real = std::async(std::launch::async, [&receiver = receiver] { return receiver.wait(10s); });
    follow(authorize(std::string(login.url())), receiver);
    const quorvel::received_redirect second = real.get();
    ASSERT_EQ(second.error, error_category::ok);
    const quorvel::result signed_in = login.finish(second.callback_url);
    ASSERT_TRUE(signed_in.tokens()) << quorvel::to_string(signed_in.category());
    EXPECT_FALSE(signed_in.tokens()->refresh_token());  // offline access was not asked for

    EXPECT_EQ(wires(), (std::vector<std::string>{"GET /connect/authorize 302", "POST /connect/token 200"}));
}

// The player declines at the store: the receiver takes the error callback
// and the login reports it.
TEST_F(RedirectSignIn, ADeclinedSignInReachesTheLoginAsUnauthenticated) {
    auto [opened, receiver] = quorvel::redirect_receiver::open();
    ASSERT_EQ(opened, error_category::ok);
    auto [began, login] = quorvel::login::begin(base_url, kClient, std::string(receiver.redirect_uri()), true);
    ASSERT_EQ(began, error_category::ok);

    auto waiting = std::async(std::launch::async, [&receiver = receiver] { return receiver.wait(10s); });
    // An unknown player is sent back with error=access_denied.
    const std::string location = authorize(std::string(login.url()) + "&login_hint=nobody");
    ASSERT_NE(location.find("error=access_denied"), std::string::npos) << location;
    const std::string page = follow(location, receiver);
    const quorvel::received_redirect got = waiting.get();
    ASSERT_EQ(got.error, error_category::ok);
    EXPECT_EQ(qg_test::status_line(page), "HTTP/1.1 200 OK");
    EXPECT_EQ(login.finish(got.callback_url).category(), error_category::unauthenticated);
    EXPECT_EQ(wires(), (std::vector<std::string>{"GET /connect/authorize 302"}));
}

}  // namespace
}  // namespace e2e
