// A reply may carry members the library ignores, nested as deep as the reply
// cap allows. Reading and releasing such a reply must neither exhaust the
// stack nor change what the call returns.
#include <string>

#include <gtest/gtest.h>

#include "output_capture.h"
#include "quorvel_game.h"
#include "raw_server.h"

namespace {

constexpr int kGame = 8;

std::string nested_arrays(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(DeepReply, IgnoredMemberNestedHalfAMillionDeepIsReadAndReleased) {
    const std::string body =
        R"({"succeeded":true,"data":{"gameId":8,"subject":"p-1","entitled":true,"contentGameIds":[],)"
        R"("expansionGameIds":[],"totalSeconds":0,"membership":{"offerId":null,"active":false,)"
        R"("asOf":"2026-01-01T00:00:00Z","validUntil":null},"betaAccess":{"gameId":8,"programId":null,)"
        R"("state":"none","expiresAtUtc":null},"extra":)" +
        nested_arrays(500000) + R"(},"more":)" + nested_arrays(500000) + "}";
    ASSERT_LT(body.size(), 2097152u);
    qg_test::raw_server server([&](qg_test::raw_connection& c) {
        qg_test::raw_request request;
        if (c.read_request(request)) c.send(qg_test::http_reply(200, body));
    });
    qg_player* player = nullptr;
    ASSERT_EQ(qg_player_open(server.base_url().c_str(), kGame, "token", &player), QG_OK);
    qg_test::output_capture capture;
    qg_result* r = qg_player_read(player, nullptr);
    const std::string printed = capture.finish();
    ASSERT_EQ(qg_result_error(r), QG_OK);
    ASSERT_NE(qg_result_player(r), nullptr);
    EXPECT_STREQ(qg_result_player(r)->subject, "p-1");
    EXPECT_EQ(printed, "");
    qg_result_free(r);
    qg_player_close(player);
}

}  // namespace
