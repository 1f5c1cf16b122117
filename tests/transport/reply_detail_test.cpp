// qg_result_detail for replies that break a rule: the member and the rule
// are named, the category stays protocol (forbidden for a ticket of another
// game), and no text of the reply, nor the credential or ticket that went out,
// appears in the detail.
#include <gtest/gtest.h>

#include <string>

#include "quorvel_game.h"
#include "service_fixture.h"

namespace {

using qg_test::envelope;

// Must stay equal to the 42 written as text in player_record, for the record's own gameId and the
// one in betaAccess. Changing one side alone would turn the other cases into replies about another
// game.
constexpr int kGame = 42;
// The token, key and ticket, like the private texts in the replies, all contain the word SECRET,
// so a single search covers them. A new secret in these tests needs that word too, or a leak of it
// would pass unnoticed.
constexpr const char* kToken = "tok-SECRET-5e6f";
constexpr const char* kKey = "key-SECRET-8a9b";
constexpr const char* kTicket = "tkt-SECRET-c1d2";

// A player record of the call's game, with `member` replaced by `value`.
std::string player_record(const std::string& member = "", const std::string& value = "") {
    // Values are raw JSON text, so a string carries its own quotes. The default empty member name
    // matches no row, which gives the full record.
    std::string members[][2] = {
        {"gameId", "42"},
        {"subject", "\"p-SECRET-reply\""},
        {"entitled", "true"},
        {"contentGameIds", "[]"},
        {"expansionGameIds", "[]"},
        {"totalSeconds", "0"},
        {"membership", R"({"offerId":null,"active":false,"asOf":"2026","validUntil":null})"},
        {"betaAccess", R"({"gameId":42,"programId":null,"state":"none","expiresAtUtc":null})"},
    };
    std::string text = "{";
    for (auto& m : members) {
        // An empty value means "leave the member out"; an empty JSON string is passed as two quote
        // characters, as the "empty subject" case does.
        if (m[0] == member && value.empty()) continue;  // left out
        // Tests what has been written rather than the row's index, so leaving out the first row
        // does not produce a leading comma.
        if (text.size() > 1) text += ",";
        // The value goes in unquoted: gameId with 43 gives {"gameId":43,"subject":... and the
        // other rows keep their defaults.
        text += "\"" + m[0] + "\":" + (m[0] == member ? value : m[1]);
    }
    return text + "}";
}

struct reply_case {
    const char* name;
    std::string body;
    const char* detail;
};

class ReplyDetail : public qg_test::service_test {
protected:
    ReplyDetail() : service_test({kGame, kToken, kKey}) {}

    // The detail must not quote the reply, the credential or the ticket.
    static void expect_no_secret(const std::string& detail) {
        // On failure the whole detail is printed, which shows where the text leaked.
        EXPECT_EQ(detail.find("SECRET"), std::string::npos) << detail;
    }
};

TEST_F(ReplyDetail, PlayerRecordNamesTheMemberAndItsRule) {
    // Each body breaks one rule. The detail gives the member's name without its path, so a wrong
    // gameId inside betaAccess expects the same text as one in the record itself. The 3.0 case
    // shows that a whole number written as a float is still refused. The bare SECRET in the
    // invalid JSON would expose a parser message that quotes its input.
    const reply_case cases[] = {
        {"record of another game", envelope(player_record("gameId", "43")),
         "member \"gameId\" is not the game of the call"},
        {"missing subject", envelope(player_record("subject")), "member \"subject\" is missing"},
        {"empty subject", envelope(player_record("subject", "\"\"")), "member \"subject\" is empty"},
        {"subject a number", envelope(player_record("subject", "7")), "member \"subject\" is not a string"},
        {"entitled as 1", envelope(player_record("entitled", "1")), "member \"entitled\" is not a boolean"},
        {"negative seconds", envelope(player_record("totalSeconds", "-1")),
         "member \"totalSeconds\" is outside 0 to 9223372036854775807"},
        {"seconds as a float", envelope(player_record("totalSeconds", "3.0")),
         "member \"totalSeconds\" is not an integer"},
        {"game ids not a list", envelope(player_record("contentGameIds", "{}")),
         "member \"contentGameIds\" is not an array"},
        {"game id zero", envelope(player_record("contentGameIds", "[0]")), "a list element is outside 1 to 2147483647"},
        {"membership null", envelope(player_record("membership", "null")), "member \"membership\" is not an object"},
        {"beta of another game",
         envelope(player_record("betaAccess", R"({"gameId":9,"programId":null,"state":"none","expiresAtUtc":null})")),
         "member \"gameId\" is not the game of the call"},
        {"succeeded missing", R"({"data":)" + player_record() + "}", "member \"succeeded\" is missing"},
        {"succeeded false", R"({"succeeded":false,"data":)" + player_record() + "}",
         "member \"succeeded\" is false in a 2xx reply"},
        {"succeeded as text", R"({"succeeded":"true","data":)" + player_record() + "}",
         "member \"succeeded\" is not a boolean"},
        {"data missing", R"({"succeeded":true})", "member \"data\" is missing"},
        {"reply an array", "[\"SECRET\"]", "the reply is not an object"},
        {"reply not JSON", "{\"succeeded\":true,\"data\":SECRET}", "the reply is not valid JSON"},
        {"reply empty", "", "the 2xx reply is empty"},
    };
    for (const reply_case& c : cases) {
        SCOPED_TRACE(c.name);
        server.set_reply(200, c.body);
        qg_result* r = qg_player_read(player, nullptr);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(qg_result_error(r), QG_PROTOCOL);
        EXPECT_EQ(qg_http_status(r), 200);
        // Stops here on null, because expect_no_secret builds a std::string from this pointer.
        ASSERT_NE(qg_result_detail(r), nullptr);
        EXPECT_STREQ(qg_result_detail(r), c.detail);
        expect_no_secret(qg_result_detail(r));
        qg_result_free(r);
        // Proves that the token really was sent with this call; without that, its absence from the
        // detail would show nothing.
        EXPECT_EQ(server.last_request().header("Authorization"), std::string("Bearer ") + kToken);
    }
}

// The reply names game 7 while the handle is for 42. The same mismatch in a player record is a
// protocol error, but here it is QG_FORBIDDEN and the detail gains a suffix about the ticket.
TEST_F(ReplyDetail, TicketOfAnotherGameIsForbiddenAndSaysSo) {
    server.set_reply(200, envelope(R"({"gameId":7,"buildId":1,"subject":"p-SECRET","purpose":"join",)"
                                   R"("preview":false,"contentGameIds":[],"expansionGameIds":[]})"));
    qg_result* r = qg_publisher_redeem(publisher, kTicket, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(qg_result_error(r), QG_FORBIDDEN);
    EXPECT_STREQ(qg_result_detail(r),
                 "member \"gameId\" is not the game of the call: the ticket is for another game");
    expect_no_secret(qg_result_detail(r));
    qg_result_free(r);
    // The ticket travels in the request body, so the search for leaks had something to find.
    EXPECT_NE(server.last_request().body.find(kTicket), std::string::npos);
}

TEST_F(ReplyDetail, TokenReplyNamesTheMemberNotItsValue) {
    // These bodies go out without envelope(). In the last case the raw string keeps \r\n as JSON
    // escapes, so the body itself is valid JSON and the control bytes exist only once the string
    // is decoded.
    const reply_case cases[] = {
        {"not bearer", R"({"token_type":"mac","access_token":"at-SECRET","expires_in":60})",
         "member \"token_type\" is not Bearer"},
        {"token a number", R"({"token_type":"Bearer","access_token":5,"expires_in":60})",
         "member \"access_token\" is not a string"},
        {"negative lifetime", R"({"token_type":"Bearer","access_token":"at-SECRET","expires_in":-5})",
         "member \"expires_in\" is outside 0 to 9223372036854775807"},
        {"token with a line break", R"({"token_type":"Bearer","access_token":"at-SECRET\r\nX: 1","expires_in":60})",
         "member \"access_token\" has a control byte"},
    };
    for (const reply_case& c : cases) {
        SCOPED_TRACE(c.name);
        server.set_reply(200, c.body);
        // Takes the server's address and the refresh token directly instead of using one of the
        // fixture's handles, so kToken plays no part here.
        qg_result* r = qg_refresh(server.base_url().c_str(), "client-1", "rt-SECRET-3344", nullptr);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(qg_result_error(r), QG_PROTOCOL);
        EXPECT_STREQ(qg_result_detail(r), c.detail);
        expect_no_secret(qg_result_detail(r));
        qg_result_free(r);
        EXPECT_NE(server.last_request().body.find("rt-SECRET-3344"), std::string::npos);
    }
}

}  // namespace
