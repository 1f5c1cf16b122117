// The C++ layer's ownership: move-only handles and results that release
// themselves, views that live as long as their result, and what an empty
// (moved-from) object reads as.
#include <string>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quorvel_game.hpp"
#include "test_server.h"

namespace {

using json = nlohmann::json;

template <class T>
constexpr bool move_only = !std::is_copy_constructible_v<T> && !std::is_copy_assignable_v<T> &&
                           std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T>;

static_assert(move_only<quorvel::result>);
static_assert(move_only<quorvel::player>);
static_assert(move_only<quorvel::publisher>);
static_assert(move_only<quorvel::reporter>);
static_assert(move_only<quorvel::login>);

// A payload view taken from a temporary result would dangle; the layer
// refuses to compile it, and allows it on a result that is kept.
template <class R, class = void>
constexpr bool player_view_of = false;
template <class R>
constexpr bool player_view_of<R, std::void_t<decltype(std::declval<R>().player())>> = true;
static_assert(!player_view_of<quorvel::result>);
static_assert(!player_view_of<quorvel::result&&>);
static_assert(player_view_of<quorvel::result&>);
static_assert(player_view_of<const quorvel::result&>);

constexpr int kGame = 4021;

json record(const std::string& subject) {
    return json{{"gameId", kGame},
                {"subject", subject},
                {"entitled", true},
                {"contentGameIds", json::array()},
                {"expansionGameIds", json::array()},
                {"totalSeconds", 0},
                {"membership", {{"offerId", nullptr}, {"active", false}, {"asOf", "now"}, {"validUntil", nullptr}}},
                {"betaAccess", {{"gameId", kGame}, {"programId", nullptr}, {"state", "none"}, {"expiresAtUtc", nullptr}}}};
}

// A 200 reply in the service envelope around `data_json`.
qg_test::scripted_reply ok_reply(const std::string& data_json) {
    qg_test::scripted_reply reply;
    reply.body = qg_test::envelope(data_json);
    return reply;
}

class Ownership : public ::testing::Test {
protected:
    quorvel::player open_player() {
        auto [error, handle] = quorvel::player::open(server.base_url(), kGame, "token-1");
        EXPECT_EQ(error, quorvel::error_category::ok);
        EXPECT_TRUE(handle);
        return std::move(handle);
    }

    qg_test::test_server server;
};

TEST_F(Ownership, ResultsOutliveTheirHandleAndMoveWithTheirViews) {
    server.enqueue(ok_reply(record("first").dump()));
    server.enqueue(ok_reply(record("second").dump()));

    quorvel::result first;
    quorvel::result second;
    {
        quorvel::player player = open_player();
        first = player.read();
        second = player.read();
    }  // the handle is closed here; its results stay valid

    ASSERT_TRUE(first.ok());
    const auto view = first.player();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->subject(), "first");

    // Moving a result moves its storage: the view taken before still reads.
    quorvel::result moved = std::move(first);
    EXPECT_EQ(view->subject(), "first");
    EXPECT_TRUE(first.empty());  // NOLINT(bugprone-use-after-move): reading the moved-from state is the point
    EXPECT_EQ(first.category(), quorvel::error_category::transport);
    EXPECT_FALSE(first.player());
    EXPECT_FALSE(first.player_banned());
    EXPECT_EQ(first.http_status(), 0);
    EXPECT_FALSE(first.retry_after());
    EXPECT_FALSE(first.error_code());

    // Assigning over a held result frees the old one (the leak checker
    // watches this) and takes the new one.
    moved = std::move(second);
    ASSERT_TRUE(moved.player());
    EXPECT_EQ(moved.player()->subject(), "second");

    // release() hands the C result over; the caller frees it.
    qg_result* raw = moved.release();
    EXPECT_TRUE(moved.empty());
    ASSERT_NE(raw, nullptr);
    EXPECT_STREQ(qg_result_player(raw)->subject, "second");
    qg_result_free(raw);

    // Adopting a C result makes the wrapper its owner.
    quorvel::result adopted(qg_player_read(nullptr, nullptr));
    EXPECT_EQ(adopted.category(), quorvel::error_category::invalid_request);
}

TEST_F(Ownership, MovedFromHandleIsEmptyAndCallsOnItSendNothing) {
    server.set_reply(200, qg_test::envelope(record("ada").dump()));
    quorvel::player player = open_player();
    quorvel::player other = std::move(player);
    EXPECT_FALSE(player);  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(other);

    // An empty handle is the C NULL handle: refused before anything is sent.
    const quorvel::result refused = player.read();
    EXPECT_EQ(refused.category(), quorvel::error_category::invalid_request);
    EXPECT_EQ(server.request_count(), 0u);

    const quorvel::result read = other.read();
    EXPECT_TRUE(read.ok());
    EXPECT_EQ(server.request_count(), 1u);

    // release() and adoption pass one handle between the layers.
    qg_player* raw = other.release();
    EXPECT_FALSE(other);
    quorvel::player again(raw);
    EXPECT_TRUE(again.read().ok());
}

TEST_F(Ownership, OpenFunctionsGiveTheCategoryAndNoHandleOnRefusal) {
    const std::string base = server.base_url();
    {
        auto [error, handle] = quorvel::player::open(base, 0, "t");
        EXPECT_EQ(error, quorvel::error_category::invalid_request);
        EXPECT_FALSE(handle);
    }
    {
        auto [error, handle] = quorvel::publisher::open(base, kGame, "");
        EXPECT_EQ(error, quorvel::error_category::invalid_request);
        EXPECT_FALSE(handle);
    }
    {
        auto [error, handle] = quorvel::reporter::open(base, kGame, 0, "k");
        EXPECT_EQ(error, quorvel::error_category::invalid_request);
        EXPECT_FALSE(handle);
    }
    {
        auto [error, handle] = quorvel::login::begin(base, "client", "http://example.com/cb", true);
        EXPECT_EQ(error, quorvel::error_category::invalid_request);
        EXPECT_FALSE(handle);
        EXPECT_TRUE(handle.url().empty());
    }
    {
        auto [error, handle] = quorvel::publisher::open(std::string("http://store.example"), kGame, "k");
        EXPECT_EQ(error, quorvel::error_category::invalid_request);
        EXPECT_FALSE(handle);
    }
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(Ownership, LoginUrlStaysValidWhenTheLoginMoves) {
    auto [error, login] = quorvel::login::begin(server.base_url(), "game-client", "http://127.0.0.1:9/cb", false);
    ASSERT_EQ(error, quorvel::error_category::ok);
    const std::string_view url = login.url();
    EXPECT_EQ(url.substr(0, server.base_url().size() + 20), server.base_url() + "/connect/authorize?r");

    quorvel::login moved = std::move(login);
    EXPECT_EQ(moved.url().data(), url.data());
    EXPECT_TRUE(login.url().empty());  // NOLINT(bugprone-use-after-move)

    // A finish on the empty login is the C NULL login: refused, nothing sent.
    EXPECT_EQ(login.finish("http://127.0.0.1:9/cb?state=x&code=y").category(),
              quorvel::error_category::invalid_request);
    EXPECT_EQ(server.request_count(), 0u);
}

}  // namespace
