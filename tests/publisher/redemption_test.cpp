// Ticket redemption.
#include <string>

#include "publisher_fixture.h"

namespace publisher_test {
namespace {

// Checks ticket redemption: the ticket goes out in a JSON body, and the reply comes back as one
// view with id lists and two optional nested records. The tests start from this complete reply and
// remove, empty or spoil parts of it. They keep two outcomes apart: a valid reply for another game
// is forbidden, while a malformed reply is a protocol fault. The game is the one the publisher
// handle was opened for, so tests of other games open their own handle.
json good_redemption() {
    // In nlohmann::json a braced list becomes an object when each element is a pair that starts
    // with a string, and an array otherwise. So {43, 44} is an array of ids, while the
    // membership's pairs form an object.
    return json{{"gameId", kGameId},
                {"buildId", 9001},
                {"subject", "p-1"},
                {"purpose", "join-server"},
                {"preview", true},
                {"contentGameIds", {43, 44}},
                {"expansionGameIds", {45}},
                {"membership",
                 {{"offerId", "gold"}, {"active", true}, {"asOf", "2024-05-01T10:00:00Z"}, {"validUntil", nullptr}}},
                {"betaAccess",
                 {{"gameId", kGameId}, {"programId", 3}, {"state", "granted"}, {"expiresAtUtc", "2024-12-31T00:00:00Z"}}}};
}

class Redemption : public PublisherService {
protected:
    // The default ticket holds "/", "+" and "=", which would need encoding in a URL but must pass
    // through a JSON body untouched. The returned result is raw and has to be owned by the caller.
    qg_result* redeem(const char* ticket = "tkt.A/b+c=") {
        return qg_publisher_redeem(publisher, ticket, nullptr);
    }
};

TEST_F(Redemption, SendsTicketAndReadsEveryRecord) {
    reply_with(good_redemption());
    const result_ptr result = own(redeem());
    expect_request("POST", "/api/store/tickets/v1/redeem", R"({"ticket":"tkt.A/b+c="})");
    const qg_redemption* view = qg_result_redemption(result.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->game_id, kGameId);
    EXPECT_EQ(view->build_id, 9001);
    EXPECT_STREQ(view->subject, "p-1");
    EXPECT_STREQ(view->purpose, "join-server");
    EXPECT_EQ(view->preview, 1);
    // The count is asserted before the ids are read, so a short list ends the test instead of
    // being read past its end.
    ASSERT_EQ(view->content_game_ids.count, 2u);
    EXPECT_EQ(view->content_game_ids.ids[0], 43);
    EXPECT_EQ(view->content_game_ids.ids[1], 44);
    ASSERT_EQ(view->expansion_game_ids.count, 1u);
    EXPECT_EQ(view->expansion_game_ids.ids[0], 45);
    ASSERT_NE(view->membership, nullptr);
    EXPECT_STREQ(view->membership->offer_id, "gold");
    EXPECT_EQ(view->membership->active, 1);
    EXPECT_STREQ(view->membership->as_of, "2024-05-01T10:00:00Z");
    EXPECT_EQ(view->membership->valid_until, nullptr);
    ASSERT_NE(view->beta_access, nullptr);
    EXPECT_EQ(view->beta_access->game_id, kGameId);
    EXPECT_EQ(view->beta_access->program_id, 3);
    EXPECT_STREQ(view->beta_access->state, "granted");
    EXPECT_STREQ(view->beta_access->expires_at_utc, "2024-12-31T00:00:00Z");
    // The records are reached only through the redemption.
    EXPECT_EQ(qg_result_membership(result.get()), nullptr);
    EXPECT_EQ(qg_result_beta(result.get()), nullptr);
}

TEST_F(Redemption, AbsentOrNullRecordsAndEmptyListsGiveNothing) {
    // Two spellings of "no record" are prepared, a missing member and a null one, and both must
    // give a null pointer. The id lists are less lenient: they may be empty, but a missing or null
    // list is a fault.
    json missing = good_redemption();
    missing.erase("membership");
    missing.erase("betaAccess");
    json nulls = good_redemption();
    nulls["membership"] = nullptr;
    nulls["betaAccess"] = nullptr;
    // Loops by value because the elements of an initializer list are const, and the body edits its
    // copy.
    for (json data : {missing, nulls}) {
        data["contentGameIds"] = json::array();
        data["expansionGameIds"] = json::array();
        data["preview"] = false;
        reply_with(data);
        const result_ptr result = own(redeem());
        const qg_redemption* view = qg_result_redemption(result.get());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->content_game_ids.count, 0u);
        EXPECT_EQ(view->expansion_game_ids.count, 0u);
        EXPECT_EQ(view->membership, nullptr);
        EXPECT_EQ(view->beta_access, nullptr);
        EXPECT_EQ(view->preview, 0);
    }
}

TEST_F(Redemption, TicketOfSpacesIsSentUnchanged) {
    reply_with(good_redemption());
    // Tickets have no rule against blanks, unlike explanations: three spaces are sent as they are,
    // and only the empty text is refused.
    const result_ptr result = own(redeem("   "));
    EXPECT_EQ(qg_result_error(result.get()), QG_OK);
    expect_request("POST", "/api/store/tickets/v1/redeem", R"({"ticket":"   "})");
}

TEST_F(Redemption, ArgumentFaultsAreRefusedUnsent) {
    const qg_call_options negative_timeout{-1, nullptr, nullptr};
    // In "t\xC3\x28" the byte C3 opens a two-byte sequence, but 28 is an ordinary "(" and not a
    // continuation byte.
    const argument_fault faults[] = {
        {"NULL handle", [] { return qg_publisher_redeem(nullptr, "t", nullptr); }},
        {"NULL ticket", [this] { return redeem(nullptr); }},
        {"empty ticket", [this] { return redeem(""); }},
        {"ticket not UTF-8", [this] { return redeem("t\xC3\x28"); }},
        {"negative timeout", [&] { return qg_publisher_redeem(publisher, "t", &negative_timeout); }},
    };
    expect_refused(faults, std::size(faults));
}

// A ticket of another game, at the ends of the id range too (1 and 2^31 - 1
// are games, not malformed ids), is forbidden; the handle's own game at
// those ends is taken.
TEST_F(Redemption, TicketForAnotherGameIsForbidden) {
    const struct {
        int handle_game;
        int ticket_game;
        qg_error expected;
    } cases[] = {
        {kGameId, 7, QG_FORBIDDEN},
        {kGameId, 1, QG_FORBIDDEN},
        {kGameId, 2147483647, QG_FORBIDDEN},
        {1, 2, QG_FORBIDDEN},
        {2147483647, 2147483646, QG_FORBIDDEN},
        {1, 1, QG_OK},
        {2147483647, 2147483647, QG_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.handle_game) + " redeeming a ticket of " + std::to_string(c.ticket_game));
        qg_publisher* raw = nullptr;
        // A handle is tied to the game it was opened for, so each case needs a new one.
        ASSERT_EQ(qg_publisher_open(server.base_url().c_str(), c.handle_game, kApiKey, &raw), QG_OK);
        const qg_test::publisher_ptr handle(raw);
        json data = good_redemption();
        data["gameId"] = c.ticket_game;
        // Keeps the beta record in step with the handle. Left at 42, it would be a record of
        // another game in the cases for 1 and 2147483647, which is a protocol fault and would hide
        // the outcome under test.
        data["betaAccess"]["gameId"] = c.handle_game;
        reply_with(data, 200);
        const result_ptr result = own(qg_publisher_redeem(handle.get(), "tkt", nullptr));
        EXPECT_EQ(qg_result_error(result.get()), c.expected) << qg_result_detail(result.get());
        // The status stays 200 although the error is forbidden: the refusal comes from comparing
        // the ids in the reply, not from the server's answer.
        EXPECT_EQ(qg_http_status(result.get()), 200);
        EXPECT_EQ(qg_retry_after(result.get()), -1);
        const qg_redemption* view = qg_result_redemption(result.get());
        if (c.expected != QG_OK) {
            EXPECT_EQ(view, nullptr);
            EXPECT_STREQ(qg_result_detail(result.get()),
                         "member \"gameId\" is not the game of the call: the ticket is for another game");
        } else {
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(view->game_id, c.handle_game);
        }
    }
}

TEST_F(Redemption, ReplyFaultsAreProtocol) {
    // Ids outside 1 to 2^31 - 1 are malformed and give a protocol fault, not a forbidden one. 42.0
    // equals the handle's game in value but is stored as a floating-point number, so it is refused
    // for its type. A beta record of another game is a protocol fault too, unlike a mismatch of
    // the ticket's own gameId.
    const reply_fault faults[] = {
        {"gameId 0", "/gameId", 0},
        {"gameId -1", "/gameId", -1},
        {"gameId above 2^31 - 1", "/gameId", 2147483648LL},
        {"gameId a fraction", "/gameId", 42.0},
        {"gameId as text", "/gameId", "42"},
        {"buildId 0", "/buildId", 0},
        {"subject empty", "/subject", ""},
        {"purpose empty", "/purpose", ""},
        {"preview as 1", "/preview", 1},
        {"contentGameIds missing", "/contentGameIds", std::nullopt},
        {"contentGameIds with 0", "/contentGameIds/0", 0},
        {"expansionGameIds null", "/expansionGameIds", nullptr},
        {"membership a text", "/membership", "gold"},
        {"membership without asOf", "/membership/asOf", std::nullopt},
        {"betaAccess for another game", "/betaAccess/gameId", 7},
        {"betaAccess without state", "/betaAccess/state", std::nullopt},
        {"data an array", "", json::array()},
    };
    expect_protocol(good_redemption(), faults, std::size(faults), [this] { return redeem(); },
                    qg_result_redemption);
}

}  // namespace
}  // namespace publisher_test
