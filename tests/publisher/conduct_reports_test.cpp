// Conduct reports by a player and by the game server, and report status.
#include <string>

#include "publisher_fixture.h"

namespace publisher_test {
namespace {

// Checks that conduct reports, sent with a player's token or with the publisher's key, and the
// status query produce the right requests and read the same kind of record back. All three calls
// share this one good record, so the reply faults are written once and run against each of them.
// The requests differ in path, credentials and members, and those are compared exactly. Argument
// faults must stop a call before it reaches the server, including text limits counted in UTF-16
// units. As with the other suites, the reply is set first, then the call is made, then the result
// is read.
const json kGoodRecord{{"reportId", kReportId}, {"state", "open"}, {"outcome", nullptr}};

// Appends whole pieces, so the length in UTF-16 units is times multiplied by the units of one
// piece: 500 four-byte emoji give 2000 bytes and 1000 units.
std::string repeat(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

class ConductReports : public PublisherService {
protected:
    // The reason is a plain int, so a test can pass values outside the enumeration, such as -1 and
    // 9. Request id and subject stay valid.
    qg_result* player_report(int reason, const char* explanation) {
        return QG_IN_FORM(qg_player_report_player, player, kUuid, "p-2", reason, explanation, nullptr);
    }
    // The reason is fixed to spam, which needs no explanation, so null can be passed for all three
    // texts. A test of another reason has to call the function directly.
    qg_result* server_report(const char* explanation, const char* reporter, const char* evidence) {
        return QG_IN_FORM(qg_publisher_report_player, publisher, kUuid, "p-2", QG_REPORT_REASON_SPAM, explanation,
                          reporter, evidence, nullptr);
    }
};

TEST_P(ConductReports, PlayerReportUsesBearerAndReportRoot) {
    reply_with(kGoodRecord);
    const result_ptr result = own(
        QG_IN_FORM(qg_player_report_player, player, kUpperUuid, "p-2", QG_REPORT_REASON_CHEATING, nullptr, nullptr));
    // The player's route has no "/server" at its end and its body has only four members: there is
    // no reporter or evidence to send. The last argument switches the expected credentials from
    // the API key to the player's token.
    expect_request("POST", "/api/moderation/game-reports/v1/42",
                   R"({"explanation":null,"reasonCode":"cheating",)"
                   R"("requestId":"0f8fad5b-d9cb-469f-a165-70867728950e","subject":"p-2"})",
                   /*api_key=*/false);
    const qg_conduct_report* view = qg_result_conduct_report(result.get());
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(view->report_id, kReportId);
    EXPECT_STREQ(view->state, "open");
    EXPECT_EQ(view->outcome, nullptr);
}

TEST_P(ConductReports, ServerReportSendsSixMembersWithApiKey) {
    reply_with(kGoodRecord);
    const result_ptr result = own(server_report("aimbot", "p-9", "demo 3, round 2"));
    // The reporter is the player on whose behalf the server reports, "p-9", and is distinct from
    // the reported subject, "p-2". Swapping the two would still give a well-formed body, so both
    // are given different values here.
    expect_request("POST", "/api/moderation/game-reports/v1/42/server",
                   R"({"evidence":"demo 3, round 2","explanation":"aimbot","reasonCode":"spam",)"
                   R"("reporterSubject":"p-9","requestId":"0f8fad5b-d9cb-469f-a165-70867728950e",)"
                   R"("subject":"p-2"})");
    EXPECT_NE(qg_result_conduct_report(result.get()), nullptr);
}

TEST_P(ConductReports, ServerReportSendsAbsentOptionalsAsNull) {
    reply_with(kGoodRecord);
    const result_ptr result = own(server_report(nullptr, nullptr, nullptr));
    // Absent texts stay in the body as null, so the server's report has six members whatever the
    // caller leaves out.
    expect_request("POST", "/api/moderation/game-reports/v1/42/server",
                   R"({"evidence":null,"explanation":null,"reasonCode":"spam","reporterSubject":null,)"
                   R"("requestId":"0f8fad5b-d9cb-469f-a165-70867728950e","subject":"p-2"})");
    EXPECT_NE(qg_result_conduct_report(result.get()), nullptr);
}

TEST_P(ConductReports, EveryReasonTravelsAsItsWireName) {
    // The position in the table is the numeric value of the reason, so the order must follow the
    // enumeration: index 4 is spam and index 5 is cheating. The loop reads up to
    // QG_REPORT_REASON_OTHER, so a value added before it needs its name here too.
    const char* const names[] = {"harassment", "hate-speech",   "threats",
                                 "sexual-content", "spam",      "cheating",
                                 "impersonation",  "illegal-content", "other"};
    reply_with(kGoodRecord);
    for (int reason = 0; reason <= QG_REPORT_REASON_OTHER; ++reason) {
        SCOPED_TRACE(reason);
        server.clear_requests();
        // Only "other" gets an explanation, because without one it is refused unsent and the
        // request count below would be 0. The remaining reasons go out without any text.
        const result_ptr result = own(player_report(reason, reason == QG_REPORT_REASON_OTHER ? "why" : nullptr));
        EXPECT_EQ(qg_result_error(result.get()), QG_OK);
        ASSERT_EQ(server.request_count(), 1u);
        EXPECT_EQ(json::parse(server.last_request().body).at("reasonCode"), names[reason]);
    }
}

TEST_P(ConductReports, TextsAtTheirLimitsAreSent) {
    // The explanation may have 1000 units here, twice what a ban command allows, and the evidence
    // 2000. Both are filled exactly, so an off-by-one in either limit shows up as a refusal.
    const std::string explanation = repeat("\xF0\x9F\x98\x80", 500);  // 1000 units
    const std::string evidence = repeat("e", 2000);
    reply_with(kGoodRecord);
    const result_ptr result = own(server_report(explanation.c_str(), "p-9", evidence.c_str()));
    // Stops the test on failure, since without a sent request there is no body to parse below.
    ASSERT_EQ(qg_result_error(result.get()), QG_OK);
    const json body = json::parse(server.last_request().body);
    EXPECT_EQ(body.at("explanation"), explanation);
    EXPECT_EQ(body.at("evidence"), evidence);
}

TEST_P(ConductReports, StatusQueryReadsTheRecordAsSent) {
    // Nothing in the reply is compared with the query.
    reply_with(json{{"reportId", "rp_ffffffffffffffffffffffffffffffff"}, {"state", "closed"},
                    {"outcome", "actioned"}});
    const result_ptr result = own(QG_IN_FORM(qg_publisher_report_status, publisher, kReportId, nullptr));
    expect_request("GET", "/api/moderation/game-reports/v1/42/server/rp_0123456789abcdef0123456789abcdef", "");
    const qg_conduct_report* view = qg_result_conduct_report(result.get());
    ASSERT_NE(view, nullptr);
    // The id asked for and the id returned differ on purpose of the test data, and the returned
    // one must reach the view.
    EXPECT_STREQ(view->report_id, "rp_ffffffffffffffffffffffffffffffff");
    EXPECT_STREQ(view->state, "closed");
    EXPECT_STREQ(view->outcome, "actioned");
}

TEST_P(ConductReports, ArgumentFaultsAreRefusedUnsent) {
    const std::string long_subject(129, 's');
    const std::string long_explanation = repeat("x", 1001);
    // 1000 emoji make 2000 units and the x adds the one too many. In bytes the text is 4001 long,
    // so a limit counted in bytes would refuse far shorter texts as well.
    const std::string long_evidence = repeat("\xF0\x9F\x98\x80", 1000) + "x";  // 2001 units
    // Each row leaves the other arguments valid, so only the named one can cause the refusal.
    // Reason 0 is used where the explanation is at fault, as it does not require a text of its
    // own.
    const argument_fault faults[] = {
        {"NULL player",
         [this] { return QG_IN_FORM(qg_player_report_player, nullptr, kUuid, "p-2", 0, nullptr, nullptr); }},
        {"reason -1", [this] { return player_report(-1, "why"); }},
        {"reason 9", [this] { return player_report(9, "why"); }},
        {"reason other without explanation", [this] { return player_report(QG_REPORT_REASON_OTHER, nullptr); }},
        {"blank explanation", [this] { return player_report(0, " \t\r\n"); }},
        {"explanation of 1001 units", [&] { return player_report(0, long_explanation.c_str()); }},
        {"explanation with lone continuation byte", [this] { return player_report(0, "a\x80"); }},
        {"NULL request id",
         [this] { return QG_IN_FORM(qg_player_report_player, player, nullptr, "p-2", 0, nullptr, nullptr); }},
        {"request id of 35 bytes",
         [this] {
             // The last digit is cut off, leaving 35 characters instead of 36.
             return QG_IN_FORM(qg_player_report_player, player, "0f8fad5b-d9cb-469f-a165-70867728950", "p-2", 0,
                               nullptr, nullptr);
         }},
        {"NULL subject",
         [this] { return QG_IN_FORM(qg_player_report_player, player, kUuid, nullptr, 0, nullptr, nullptr); }},
        {"long subject",
         [&] { return QG_IN_FORM(qg_player_report_player, player, kUuid, long_subject.c_str(), 0, nullptr, nullptr); }},
        {"subject with DEL",
         [this] { return QG_IN_FORM(qg_player_report_player, player, kUuid, "p\x7F", 0, nullptr, nullptr); }},
        {"NULL publisher",
         [this] {
             return QG_IN_FORM(qg_publisher_report_player, nullptr, kUuid, "p-2", 0, nullptr, nullptr, nullptr,
                               nullptr);
         }},
        {"server report, reason 9",
         [this] {
             // Carries an explanation, so the refusal cannot be put down to a missing text and
             // must come from the reason value.
             return QG_IN_FORM(qg_publisher_report_player, publisher, kUuid, "p-2", 9, "x", nullptr, nullptr, nullptr);
         }},
        {"empty reporter subject", [this] { return server_report(nullptr, "", nullptr); }},
        {"reporter subject with line feed", [this] { return server_report(nullptr, "p\n9", nullptr); }},
        {"blank evidence", [this] { return server_report(nullptr, nullptr, "   "); }},
        {"evidence of 2001 units", [&] { return server_report(nullptr, nullptr, long_evidence.c_str()); }},
        {"status, NULL publisher",
         [this] { return QG_IN_FORM(qg_publisher_report_status, nullptr, kReportId, nullptr); }},
        {"status, NULL id", [this] { return QG_IN_FORM(qg_publisher_report_status, publisher, nullptr, nullptr); }},
        {"status, id in upper case",
         [this] {
             return QG_IN_FORM(qg_publisher_report_status, publisher, "rp_0123456789ABCDEF0123456789ABCDEF", nullptr);
         }},
        {"status, id of 34 bytes",
         [this] {
             return QG_IN_FORM(qg_publisher_report_status, publisher, "rp_0123456789abcdef0123456789abcde", nullptr);
         }},
        {"status, id with a slash",
         [this] {
             // The id has the right length of 35 bytes and the right prefix, so only a check of
             // each digit catches the slash. Let through, it would add a segment to the request
             // path.
             return QG_IN_FORM(qg_publisher_report_status, publisher, "rp_0123456789abcdef0123456789abc/ef", nullptr);
         }},
    };
    expect_refused(faults, std::size(faults));
}

TEST_P(ConductReports, RecordFaultsAreProtocolForEveryCall) {
    // The row with the ban prefix has the right length and valid digits, so the prefix alone is
    // wrong. The last row is a well-formed id, but as a bare text where an object is expected.
    const reply_fault faults[] = {
        {"reportId missing", "/reportId", std::nullopt},
        {"reportId with upper-case digit", "/reportId", "rp_0123456789ABCDEF0123456789abcdef"},
        {"reportId of 31 digits", "/reportId", "rp_0123456789abcdef0123456789abcde"},
        {"reportId with ban prefix", "/reportId", kBanId},
        {"state empty", "/state", ""},
        {"state missing", "/state", std::nullopt},
        {"state a number", "/state", 1},
        {"outcome missing", "/outcome", std::nullopt},
        {"outcome empty", "/outcome", ""},
        {"data a text", "", "rp_0123456789abcdef0123456789abcdef"},
    };
    expect_protocol(kGoodRecord, faults, std::size(faults), [this] { return player_report(0, nullptr); },
                    qg_result_conduct_report);
    // The same faults are run again because each call has its own route and arguments, yet all of
    // them must hold the reply to the same rules.
    expect_protocol(kGoodRecord, faults, std::size(faults),
                    [this] { return server_report(nullptr, nullptr, nullptr); }, qg_result_conduct_report);
    expect_protocol(
        kGoodRecord, faults, std::size(faults),
        [this] { return QG_IN_FORM(qg_publisher_report_status, publisher, kReportId, nullptr); },
        qg_result_conduct_report);
}

QG_IN_BOTH_FORMS(ConductReports);

}  // namespace
}  // namespace publisher_test
