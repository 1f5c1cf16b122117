// Ban commands, ban state queries, and the rule for optional explanations.
#include <string>

#include "publisher_fixture.h"

namespace publisher_test {
namespace {

// Checks the ban command and the ban state query of the publisher API, from the arguments given to
// the JSON sent and the view read back. A test sets the server's reply, makes a call, then looks
// at the request and at the result. The builders give a well-formed reply, and the fault tables
// spoil one part of it, or one argument, per row. Bad arguments are to be refused before anything
// is sent, while a malformed reply is to count as a protocol fault. The reply must be set before
// the call, and a view is read while its result is still owned.
json good_ban_record() {
    return json{{"banId", kBanId},           {"gameId", kGameId},
                {"reasonCode", "chat-abuse"}, {"state", "active"},
                {"issuedAtUtc", "2024-05-01T10:00:00Z"},
                {"removedAtUtc", nullptr},    {"revision", 3}};
}

// The command answers with the record's members and two more at the same level, whereas the state
// query nests the whole record under "ban". That is why fault paths read "/banId" for the command
// and "/ban/banId" for the query.
json good_ban_reply() {
    json data = good_ban_record();
    data["subject"] = "p-1";
    data["outcome"] = "created";
    return data;
}

// The count is of pieces, not bytes or UTF-16 units: repeat(kEuro, 500) gives 1500 bytes but 500
// units, and repeat(kEmoji, 250) gives 1000 bytes and also 500 units.
std::string repeat(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600: four bytes, two UTF-16 units
const std::string kEuro = "\xE2\x82\xAC";       // U+20AC: three bytes, one unit

class Bans : public PublisherService {
protected:
    // Fixes the command id, subject and reason code to valid values, so a refusal can come only
    // from the explanation or the report id. The result comes back raw and the caller has to take
    // it over, as the tests do with own().
    qg_result* ban(const char* explanation, const char* report_id = nullptr) {
        return QG_IN_FORM(qg_publisher_ban_player, publisher, kUuid, "p-1", "chat-abuse", explanation, report_id,
                          nullptr);
    }
};

TEST_P(Bans, CommandSendsSortedBodyInLowerCaseAndReadsRecord) {
    json data = good_ban_reply();
    // Sets the nullable time to a text, so the view has to carry a string here; the unmodified
    // reply covers the null case. Revision 0 is the lowest value taken, since -1 is a protocol
    // fault.
    data["removedAtUtc"] = "2024-06-01T00:00:00Z";
    data["revision"] = 0;
    reply_with(data);
    const result_ptr result = own(QG_IN_FORM(qg_publisher_ban_player, publisher, kUpperUuid, "p-1", "chat-abuse_2",
                                             " spam\n", kReportId, nullptr));
    // The id goes in with upper-case digits and must leave in lower case. In the raw string \n is
    // two characters, the JSON escape for the one line feed in the argument, so the explanation is
    // neither trimmed nor altered. The members are expected in alphabetical order.
    expect_request("POST", "/api/store/game-bans/v1/42",
                   R"({"commandId":"0f8fad5b-d9cb-469f-a165-70867728950e","explanation":" spam\n",)"
                   R"("reasonCode":"chat-abuse_2","reportId":"rp_0123456789abcdef0123456789abcdef",)"
                   R"("subject":"p-1"})");
    const qg_ban* view = qg_result_ban(result.get());
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(view->record.ban_id, kBanId);
    EXPECT_EQ(view->record.game_id, kGameId);
    EXPECT_STREQ(view->record.reason_code, "chat-abuse");
    EXPECT_STREQ(view->record.state, "active");
    EXPECT_STREQ(view->record.issued_at_utc, "2024-05-01T10:00:00Z");
    EXPECT_STREQ(view->record.removed_at_utc, "2024-06-01T00:00:00Z");
    EXPECT_EQ(view->record.revision, 0);
    EXPECT_STREQ(view->subject, "p-1");
    EXPECT_STREQ(view->outcome, "created");
    // A result answers only to the accessor of its own kind; asking a ban command's result for a
    // player's ban state gives null, not a partly filled view.
    EXPECT_EQ(qg_result_player_ban(result.get()), nullptr);
}

TEST_P(Bans, AbsentExplanationAndReportIdTravelAsNull) {
    reply_with(good_ban_reply());
    const result_ptr result = own(ban(nullptr));
    // Optional arguments left out keep their member with a JSON null. Dropping the member would
    // change the body and fail this comparison.
    expect_request("POST", "/api/store/game-bans/v1/42",
                   R"({"commandId":"0f8fad5b-d9cb-469f-a165-70867728950e","explanation":null,)"
                   R"("reasonCode":"chat-abuse","reportId":null,"subject":"p-1"})");
    const qg_ban* view = qg_result_ban(result.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->record.removed_at_utc, nullptr);
}

// The explanation limit counts UTF-16 units, and a text must not be blank.
TEST_P(Bans, ExplanationAtItsLimitIsSentUnchanged) {
    // Each text but the last measures exactly 500 units: 500 letters, 250 emoji of two units, or
    // 500 euro signs of one unit. The last has blanks around a letter, which is allowed because
    // only a wholly blank text is refused.
    const std::string accepted[] = {
        repeat("a", 500),
        repeat(kEmoji, 250),
        repeat(kEuro, 500),  // 1500 bytes, 500 units
        "  x  ",
    };
    reply_with(good_ban_reply());
    for (const std::string& text : accepted) {
        SCOPED_TRACE(text.size());
        // Forgets the previous round's request, so the count of 1 below belongs to this text
        // alone. The reply set before the loop serves all rounds.
        server.clear_requests();
        const result_ptr result = own(ban(text.c_str()));
        EXPECT_EQ(qg_result_error(result.get()), QG_OK);
        ASSERT_EQ(server.request_count(), 1u);
        // Compares the decoded member, so the check does not depend on how the body escapes
        // characters outside ASCII.
        EXPECT_EQ(json::parse(server.last_request().body).at("explanation"), text);
    }
}

TEST_P(Bans, ExplanationBreakingTheRuleIsRefusedUnsent) {
    // Three groups: texts one unit too long, blank texts, and bytes that are not valid UTF-8. In
    // the mixed case 499 letters and one emoji make 499 + 2 = 501 units, although they are only
    // 500 characters. In "\xE2\x82x" the escape ends before the x, which is no hex digit, so x
    // stands where the third byte should be.
    const std::string refused_texts[] = {
        repeat("a", 501),
        repeat(kEmoji, 251),
        repeat("a", 499) + kEmoji,  // 501 units
        "",
        " \t\n\v\f\r",
        "\x80",                 // lone continuation byte
        "ok\x80",
        "\xF8\x88\x80\x80\x80",  // lead byte of a five-byte form
        "\xC3",                 // sequence cut short by the end
        "\xE2\x82x",            // continuation byte missing
        "\xC0\xAF",             // overlong: passes the lead-byte rule, not the serialiser
        "\xED\xA0\x80",         // surrogate code point
    };
    for (const std::string& text : refused_texts) {
        // PrintToString shows control and non-ASCII bytes as escapes, so a failing row can be told
        // apart in the log.
        SCOPED_TRACE(testing::PrintToString(text));
        const result_ptr result = own(ban(text.c_str()));
        EXPECT_EQ(qg_result_error(result.get()), QG_INVALID_REQUEST);
    }
    // Checked once after the loop, so it covers all the texts: a single one that reached the
    // server would make the count nonzero.
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_P(Bans, CommandArgumentFaultsAreRefusedUnsent) {
    // Both strings consist of characters that are otherwise allowed, so length is their only
    // fault.
    const std::string long_subject(129, 's');
    const std::string long_code(65, 'c');
    const qg_call_options negative_timeout{-1, nullptr, nullptr};
    // Builds a deferred call in which the explanation stays null. The inner lambda copies the
    // pointers, not the text, so long_subject and long_code must outlive the table; they do, being
    // declared before it in the same function.
    const auto with = [this](const char* command_id, const char* subject, const char* reason_code,
                             const char* report_id) {
        return [=] {
            return QG_IN_FORM(qg_publisher_ban_player, publisher, command_id, subject, reason_code, nullptr, report_id,
                              nullptr);
        };
    };
    const argument_fault faults[] = {
        {"NULL handle",
         [this] { return QG_IN_FORM(qg_publisher_ban_player, nullptr, kUuid, "p-1", "x", nullptr, nullptr, nullptr); }},
        {"NULL command id", with(nullptr, "p-1", "x", nullptr)},
        {"nil command id", with("00000000-0000-0000-0000-000000000000", "p-1", "x", nullptr)},
        {"braced command id", with("{0f8fad5b-d9cb-469f-a165-70867728950e}", "p-1", "x", nullptr)},
        {"NULL subject", with(kUuid, nullptr, "x", nullptr)},
        {"empty subject", with(kUuid, "", "x", nullptr)},
        {"long subject", with(kUuid, long_subject.c_str(), "x", nullptr)},
        {"subject with tab", with(kUuid, "p\t1", "x", nullptr)},
        {"NULL reason code", with(kUuid, "p-1", nullptr, nullptr)},
        {"upper-case reason code", with(kUuid, "p-1", "Cheat", nullptr)},
        {"reason code with space", with(kUuid, "p-1", "a b", nullptr)},
        {"reason code with dot", with(kUuid, "p-1", "a.b", nullptr)},
        {"long reason code", with(kUuid, "p-1", long_code.c_str(), nullptr)},
        {"report id in upper case", with(kUuid, "p-1", "x", "rp_0123456789ABCDEF0123456789abcdef")},
        {"report id of 34 bytes", with(kUuid, "p-1", "x", "rp_0123456789abcdef0123456789abcde")},
        {"report id of 36 bytes", with(kUuid, "p-1", "x", "rp_0123456789abcdef0123456789abcdef0")},
        {"report id with another prefix", with(kUuid, "p-1", "x", "gb_0123456789abcdef0123456789abcdef")},
        {"empty report id", with(kUuid, "p-1", "x", "")},
        {"negative timeout",
         [&] {
             return QG_IN_FORM(qg_publisher_ban_player, publisher, kUuid, "p-1", "x", nullptr, nullptr,
                               &negative_timeout);
         }},
    };
    expect_refused(faults, std::size(faults));
}

TEST_P(Bans, CommandReplyFaultsAreProtocol) {
    // The second column is a path into the reply, and an empty path means the whole of it.
    // std::nullopt takes the member away, while nullptr puts a JSON null in its place. The
    // difference matters for removedAtUtc, which may be null but may not be missing.
    const reply_fault faults[] = {
        {"banId missing", "/banId", std::nullopt},
        {"banId prefix in upper case", "/banId", "GB_fedcba9876543210fedcba9876543210"},
        {"banId with upper-case digit", "/banId", "gb_Fedcba9876543210fedcba9876543210"},
        {"banId of 31 digits", "/banId", "gb_fedcba9876543210fedcba987654321"},
        {"gameId of another game", "/gameId", 7},
        {"gameId 0", "/gameId", 0},
        {"gameId as text", "/gameId", "42"},
        {"reasonCode empty", "/reasonCode", ""},
        {"state missing", "/state", std::nullopt},
        {"issuedAtUtc a number", "/issuedAtUtc", 1},
        {"removedAtUtc missing", "/removedAtUtc", std::nullopt},
        {"removedAtUtc empty", "/removedAtUtc", ""},
        {"revision -1", "/revision", -1},
        {"revision a fraction", "/revision", 1.5},
        {"subject missing", "/subject", std::nullopt},
        {"outcome empty", "/outcome", ""},
        {"data an array", "", json::array()},
        {"data null", "", nullptr},
    };
    expect_protocol(good_ban_reply(), faults, std::size(faults), [this] { return ban(nullptr); },
                    qg_result_ban);
}

TEST_P(Bans, BanStateReadsTheRecordFromAnEncodedPath) {
    reply_with(json{{"gameId", kGameId}, {"subject", "a/b"}, {"banned", true}, {"ban", good_ban_record()}});
    const result_ptr result = own(QG_IN_FORM(qg_publisher_player_ban, publisher, "a/b", nullptr));
    // The slash in the subject must travel as %2F; sent bare, it would split "a/b" into two path
    // segments and address something else. A query has no body, hence the empty text.
    expect_request("GET", "/api/store/game-access/v1/42/players/a%2Fb/ban", "");
    const qg_player_ban* view = qg_result_player_ban(result.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->game_id, kGameId);
    EXPECT_STREQ(view->subject, "a/b");
    EXPECT_EQ(view->banned, 1);
    ASSERT_NE(view->ban, nullptr);
    EXPECT_STREQ(view->ban->ban_id, kBanId);
    EXPECT_EQ(view->ban->game_id, kGameId);
    EXPECT_STREQ(view->ban->reason_code, "chat-abuse");
    EXPECT_STREQ(view->ban->state, "active");
    EXPECT_STREQ(view->ban->issued_at_utc, "2024-05-01T10:00:00Z");
    EXPECT_EQ(view->ban->removed_at_utc, nullptr);
    EXPECT_EQ(view->ban->revision, 3);
    EXPECT_EQ(qg_result_ban(result.get()), nullptr);
}

TEST_P(Bans, BanStateTakesFlagAndRecordAsSent) {
    // The store's subject is not compared, and "banned" is not checked against "ban".
    reply_with(json{{"gameId", kGameId}, {"subject", "someone-else"}, {"banned", true}, {"ban", nullptr}});
    const result_ptr result = own(QG_IN_FORM(qg_publisher_player_ban, publisher, "p-1", nullptr));
    // A flag of 1 does not promise a record, so code that uses the view has to test ban for null
    // before reading through it.
    const qg_player_ban* view = qg_result_player_ban(result.get());
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(view->subject, "someone-else");
    EXPECT_EQ(view->banned, 1);
    EXPECT_EQ(view->ban, nullptr);
}

TEST_P(Bans, BanStateArgumentFaultsAreRefusedUnsent) {
    const std::string long_subject(129, 's');
    // The subject is a path segment here, which is why "." and ".." are refused: URL handling
    // treats them as steps within the path, and percent-encoding does not change that, as a dot is
    // an unreserved character.
    const argument_fault faults[] = {
        {"NULL handle", [this] { return QG_IN_FORM(qg_publisher_player_ban, nullptr, "p-1", nullptr); }},
        {"NULL subject", [this] { return QG_IN_FORM(qg_publisher_player_ban, publisher, nullptr, nullptr); }},
        {"empty subject", [this] { return QG_IN_FORM(qg_publisher_player_ban, publisher, "", nullptr); }},
        {"subject .", [this] { return QG_IN_FORM(qg_publisher_player_ban, publisher, ".", nullptr); }},
        {"subject ..", [this] { return QG_IN_FORM(qg_publisher_player_ban, publisher, "..", nullptr); }},
        {"long subject", [&] { return QG_IN_FORM(qg_publisher_player_ban, publisher, long_subject.c_str(), nullptr); }},
    };
    expect_refused(faults, std::size(faults));
}

TEST_P(Bans, BanStateReplyFaultsAreProtocol) {
    // The record is present although banned is false, so the "/ban/..." rows have an object to
    // spoil. A null ban is accepted, but a missing one is a fault.
    const json good{{"gameId", kGameId}, {"subject", "p-1"}, {"banned", false}, {"ban", good_ban_record()}};
    const reply_fault faults[] = {
        {"ban missing", "/ban", std::nullopt},
        {"ban a text", "/ban", "none"},
        {"gameId of another game", "/gameId", 7},
        {"gameId missing", "/gameId", std::nullopt},
        {"subject empty", "/subject", ""},
        {"banned as 0", "/banned", 0},
        {"banned null", "/banned", nullptr},
        {"record for another game", "/ban/gameId", 7},
        {"record without removedAtUtc", "/ban/removedAtUtc", std::nullopt},
        {"record with bad banId", "/ban/banId", "gb_xyz"},
        {"data an array", "", json::array()},
    };
    expect_protocol(
        good, faults, std::size(faults),
        [this] { return QG_IN_FORM(qg_publisher_player_ban, publisher, "p-1", nullptr); }, qg_result_player_ban);
}

// TEST_P bodies do not run until their suite is instantiated with parameters, so a parameterised
// suite needs a line like this one.
QG_IN_BOTH_FORMS(Bans);

}  // namespace
}  // namespace publisher_test
