// What the C++ layer accepts as arguments: views it returned passed back
// (copied to add the NUL), options given as a time limit or a temporary,
// and the UUIDs it draws for the ids a caller chooses.
#include <chrono>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quorvel_game.hpp"
#include "quorvel_game_cancel.hpp"
#include "quorvel_game_uuid.hpp"
#include "test_server.h"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

static_assert(std::is_constructible_v<quorvel::text_arg, std::string_view>);
static_assert(std::is_constructible_v<quorvel::text_arg, std::optional<std::string_view>>);
static_assert(std::is_constructible_v<quorvel::options_arg, std::chrono::seconds>);
static_assert(std::is_constructible_v<quorvel::options_arg, quorvel::call_options>);

constexpr int kGame = 4021;

json page(const char* next_cursor) {
    return json{{"self", "ada"}, {"friends", json::array({"grace"})}, {"nextCursor", next_cursor ? json(next_cursor) : json(nullptr)}};
}

qg_test::scripted_reply ok_reply(const json& data) {
    qg_test::scripted_reply reply;
    reply.body = qg_test::envelope(data.dump());
    return reply;
}

class Arguments : public ::testing::Test {
protected:
    quorvel::player open_player() {
        auto [error, handle] = quorvel::player::open(server.base_url(), kGame, "token-1");
        EXPECT_EQ(error, quorvel::error_category::ok);
        return std::move(handle);
    }
    qg_test::test_server server;
};

// A page's cursor goes back as the layer gave it: a view into the result
// whose next byte the layer may not read, so it is copied.
TEST_F(Arguments, ACursorViewIsPassedBackUnchanged) {
    server.enqueue(ok_reply(page("c/1 +")));
    server.enqueue(ok_reply(page(nullptr)));
    const quorvel::player player = open_player();
    const quorvel::result first = player.friends();
    ASSERT_TRUE(first.friends());
    const quorvel::result second = player.friends(first.friends()->next_cursor());
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(server.last_request().target, "/api/store/game-runtime/v1/4021/me/friends?cursor=c%2F1%20%2B");

    // A view of part of a longer text sends only that part.
    const std::string text = "abcdef";
    server.enqueue(ok_reply(page(nullptr)));
    EXPECT_TRUE(player.friends(std::string_view(text).substr(1, 3)).ok());
    EXPECT_EQ(server.last_request().target, "/api/store/game-runtime/v1/4021/me/friends?cursor=bcd");

    // No cursor at all: std::nullopt is NULL, the first page.
    server.enqueue(ok_reply(page(nullptr)));
    EXPECT_TRUE(player.friends(std::optional<std::string_view>()).ok());
    EXPECT_EQ(server.last_request().target, "/api/store/game-runtime/v1/4021/me/friends");
}

TEST_F(Arguments, OptionsAsATimeLimitOrATemporary) {
    qg_test::scripted_reply slow = ok_reply(page(nullptr));
    slow.delay_ms = 1500;
    server.set_reply(slow);
    const quorvel::player player = open_player();

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(player.friends(nullptr, 200ms).category(), quorvel::error_category::timeout);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1200ms);

    quorvel::cancel_source stop;
    stop.cancel();
    EXPECT_EQ(player.friends(nullptr, stop.options()).category(), quorvel::error_category::cancelled);
    EXPECT_EQ(player.friends(nullptr, quorvel::call_options{-1, nullptr, nullptr}).category(),
              quorvel::error_category::invalid_request);
    EXPECT_EQ(player.friends(nullptr, -1ms).category(), quorvel::error_category::invalid_request);
    EXPECT_EQ(server.request_count(), 1u);  // only the first reached the server
}

TEST(NewUuid, VersionFourRandomAndLowerCase) {
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        const std::string id = quorvel::new_uuid();
        ASSERT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 2000u);
}

}  // namespace
