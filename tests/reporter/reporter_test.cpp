// The server status reporter: opening, the report rules, the exact request
// and the receipt.
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quorvel_game.h"
#include "service_fixture.h"

namespace {

using json = nlohmann::json;
using qg_test::own;
using qg_test::result_ptr;

constexpr int kGameId = 12;
constexpr int kServerId = 7;
constexpr const char* kApiKey = "pk-live-7";
// Up to here a double holds each whole number exactly; 2^53 + 1 is the first that it cannot.
// Generation and sequence are held to this range so that they survive JSON readers that keep
// numbers as doubles.
constexpr uint64_t kMaxSafe = 9007199254740991;  // 2^53 - 1

// A receipt the client must accept: it repeats the ids and numbers of the report it answers. The
// extra member note is there so that each good case also shows that unknown members do no harm.
json receipt(uint64_t generation, uint64_t sequence) {
    return json{{"gameId", kGameId},
                {"serverId", kServerId},
                {"generation", generation},
                {"sequence", sequence},
                {"receivedAtUtc", "2024-05-01T10:00:00Z"},
                {"note", "ignored"}};
}

// The service fixture with a reporter opened on its store.
class Reporter : public qg_test::service_test {
protected:
    // The player token is only there to fill the base fixture; a report is sent with the API key
    // and no Authorization header.
    Reporter() : service_test({kGameId, "at-unused", kApiKey}) {}

    void SetUp() override {
        service_test::SetUp();
        // The base must be set up first, as the reporter is opened on its server's address. If
        // this fails, the test body is skipped but TearDown still runs.
        ASSERT_EQ(qg_reporter_open(server.base_url().c_str(), kGameId, kServerId, kApiKey, &reporter), QG_OK);
        ASSERT_NE(reporter, nullptr);
    }
    void TearDown() override {
        qg_reporter_close(reporter);
        service_test::TearDown();
    }

    qg_reporter* reporter = nullptr;
};

// A plain TEST without the fixture: each fault is found in the arguments alone, so no server is
// needed. The faults come one to a case, with the other arguments good, so a refusal can only be
// due to the one named.
TEST(ReporterOpen, RefusesEveryArgumentFaultAndLeavesOutputNull) {
    struct open_case {
        const char* name;
        const char* base_url;
        int game_id;
        int server_id;
        const char* api_key;
    };
    const open_case cases[] = {
        {"server id 0", "https://store.example", 1, 0, "k"},
        {"server id -1", "https://store.example", 1, -1, "k"},
        {"game id 0", "https://store.example", 0, 1, "k"},
        {"NULL key", "https://store.example", 1, 1, nullptr},
        {"empty key", "https://store.example", 1, 1, ""},
        {"key with line feed", "https://store.example", 1, 1, "k\nX-Injected: 1"},
        {"key with DEL", "https://store.example", 1, 1, "k\x7F"},
        {"plain http to another host", "http://store.example", 1, 1, "k"},
        {"base URL with a path", "https://store.example/api", 1, 1, "k"},
        {"NULL base URL", nullptr, 1, 1, "k"},
    };
    for (const open_case& c : cases) {
        SCOPED_TRACE(c.name);
        int sentinel = 0;
        // Points at a local int just to be non-null and is never followed. Had out started as
        // null, a call that forgot to write it would pass unnoticed.
        qg_reporter* out = reinterpret_cast<qg_reporter*>(&sentinel);  // must be overwritten
        EXPECT_EQ(qg_reporter_open(c.base_url, c.game_id, c.server_id, c.api_key, &out), QG_INVALID_REQUEST);
        EXPECT_EQ(out, nullptr);
    }
    // With nowhere to put the reporter, the call must refuse instead of writing through the null
    // pointer. Closing a null reporter must simply do nothing.
    EXPECT_EQ(qg_reporter_open("https://store.example", 1, 1, "k", nullptr), QG_INVALID_REQUEST);
    qg_reporter_close(nullptr);
}

TEST_P(Reporter, OfflineReportHasTheExactBodyPathAndReceipt) {
    reply_with(receipt(1, 0));
    // The arguments after the reporter are generation 1, sequence 0, offline, no players, and -1
    // for no capacity, which has to travel as null.
    const result_ptr result = own(QG_IN_FORM(qg_reporter_report, reporter, 1, 0, 0, 0, -1, nullptr));
    ASSERT_EQ(server.request_count(), 1u);
    const qg_test::recorded_request request = server.last_request();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/store/server-reports/v1/12/7");
    EXPECT_EQ(request.header("X-Api-Key"), kApiKey);
    EXPECT_FALSE(request.has_header("Authorization"));
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Accept"), "application/json");
    // Compared as text, so the order of the members, the absence of spaces and the plain false and
    // null are part of the check.
    EXPECT_EQ(request.body, R"({"capacity":null,"generation":1,"online":false,"players":0,"sequence":0})");
    const qg_server_report* view = qg_result_server(result.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->game_id, kGameId);
    EXPECT_EQ(view->server_id, kServerId);
    EXPECT_EQ(view->generation, 1u);
    EXPECT_EQ(view->sequence, 0u);
    EXPECT_STREQ(view->received_at_utc, "2024-05-01T10:00:00Z");
}

TEST_P(Reporter, LargestNumbersTravelAndEchoExactly) {
    reply_with(receipt(kMaxSafe, kMaxSafe));
    const result_ptr result =
        own(QG_IN_FORM(qg_reporter_report, reporter, kMaxSafe, kMaxSafe, 1, 1000000, 1000000, nullptr));
    // The numbers must appear as plain digits, neither rounded nor in exponent form. The two
    // literals join into one string.
    EXPECT_EQ(server.last_request().body,
              R"({"capacity":1000000,"generation":9007199254740991,"online":true,"players":1000000,)"
              R"("sequence":9007199254740991})");
    const qg_server_report* view = qg_result_server(result.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->generation, kMaxSafe);
    EXPECT_EQ(view->sequence, kMaxSafe);
}

// generation, sequence, online, players and capacity against the report rules.
TEST_P(Reporter, ReportRulesDecideWhatIsSent) {
    struct report_case {
        uint64_t generation;
        uint64_t sequence;
        int online;
        int players;
        int capacity;
        bool accepted;
    };
    // The limits are tried from both sides: 1000000 players pass and 1000001 do not, and 500
    // players fit a capacity of 500 but not of 499. Capacity -1 stands for none, so -2 is refused
    // and not taken as another way to say it.
    const report_case cases[] = {
        {0, 0, 1, 0, -1, false},            // generation starts at 1
        {1, 0, 1, 0, -1, true},
        {kMaxSafe + 1, 0, 1, 0, -1, false},
        {UINT64_MAX, 0, 1, 0, -1, false},
        {1, kMaxSafe + 1, 1, 0, -1, false},
        {1, UINT64_MAX, 1, 0, -1, false},
        {1, 0, 2, 0, -1, false},            // online is 0 or 1
        {1, 0, -1, 0, -1, false},
        {1, 0, 0, 0, 5, true},              // offline with no players
        {1, 0, 0, 1, -1, false},            // offline with players
        {1, 0, 1, -1, -1, false},
        {1, 0, 1, 1000000, -1, true},
        {1, 0, 1, 1000001, -1, false},
        {1, 0, 1, 500, -1, true},           // no capacity, whatever the players
        {1, 0, 1, 500, 500, true},
        {1, 0, 1, 500, 499, false},
        {1, 0, 1, 0, -2, false},
        {1, 0, 1, 0, 1000001, false},
    };
    for (const report_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.generation << "/" << c.sequence << " online " << c.online
                                        << " players " << c.players << " capacity " << c.capacity);
        // Forgets the earlier cases' requests, so that the counts below speak for this case alone.
        server.clear_requests();
        // The receipt matches even a report that must be refused. Were such a report sent, the
        // call would succeed and the case would fail clearly, not be hidden by an error in the
        // reply.
        reply_with(receipt(c.generation, c.sequence));
        const result_ptr result = own(QG_IN_FORM(qg_reporter_report, reporter, c.generation, c.sequence, c.online,
                                                 c.players, c.capacity, nullptr));
        if (!c.accepted) {
            EXPECT_EQ(qg_result_error(result.get()), QG_INVALID_REQUEST);
            EXPECT_EQ(server.request_count(), 0u);
            continue;
        }
        EXPECT_EQ(qg_result_error(result.get()), QG_OK);
        ASSERT_EQ(server.request_count(), 1u);
        const json body = json::parse(server.last_request().body);
        EXPECT_EQ(body.at("online"), c.online == 1);
        EXPECT_EQ(body.at("players"), c.players);
        // Both branches are made json so that the conditional has one type; -1 must have become
        // null and any other capacity its own number.
        EXPECT_EQ(body.at("capacity"), c.capacity == -1 ? json(nullptr) : json(c.capacity));
    }
}

TEST_P(Reporter, NullReporterAndNegativeTimeoutAreRefusedUnsent) {
    // The reporter and the report are good in the call that uses this, so the refusal can only
    // come from the timeout.
    const qg_call_options negative_timeout{-1, nullptr, nullptr};
    const result_ptr no_reporter = own(QG_IN_FORM(qg_reporter_report, nullptr, 1, 0, 0, 0, -1, nullptr));
    EXPECT_EQ(qg_result_error(no_reporter.get()), QG_INVALID_REQUEST);
    const result_ptr bad_timeout = own(QG_IN_FORM(qg_reporter_report, reporter, 1, 0, 0, 0, -1, &negative_timeout));
    EXPECT_EQ(qg_result_error(bad_timeout.get()), QG_INVALID_REQUEST);
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_P(Reporter, ReceiptFaultsAreProtocolKeepingTheStatus) {
    // Each entry changes one member of a good receipt, found by its JSON pointer: nullopt takes
    // the member out, while nullptr leaves it in with the value null. The report goes out with
    // generation 9007199254740990, so the fraction case has the right value but is written as a
    // floating-point number, and must still be refused.
    const qg_test::reply_fault faults[] = {
        {"gameId of another game", "/gameId", 13},
        {"gameId missing", "/gameId", std::nullopt},
        {"serverId of another server", "/serverId", 8},
        {"serverId 0", "/serverId", 0},
        {"generation one more than sent", "/generation", kMaxSafe},
        {"generation a fraction", "/generation", 9007199254740990.0},
        {"generation as text", "/generation", "9007199254740990"},
        {"generation negative", "/generation", -1},
        {"sequence not the one sent", "/sequence", 4},
        {"sequence above the signed range", "/sequence", UINT64_MAX},
        {"sequence missing", "/sequence", std::nullopt},
        {"receivedAtUtc empty", "/receivedAtUtc", ""},
        {"receivedAtUtc null", "/receivedAtUtc", nullptr},
        {"receivedAtUtc missing", "/receivedAtUtc", std::nullopt},
    };
    // Runs the same report once for each fault. The sequence sent is 5, so the 4 in the table is a
    // valid number that only a comparison with the report can catch.
    expect_protocol(
        receipt(kMaxSafe - 1, 5), faults, std::size(faults),
        [this] { return QG_IN_FORM(qg_reporter_report, reporter, kMaxSafe - 1, 5, 1, 3, 10, nullptr); },
        qg_result_server);
    // Well-formed JSON with a good status, but with no members to look up; it must end as a
    // protocol error like the single faults do.
    reply_with(json::array(), 200);
    const result_ptr not_object = own(QG_IN_FORM(qg_reporter_report, reporter, 1, 0, 0, 0, -1, nullptr));
    EXPECT_EQ(qg_result_error(not_object.get()), QG_PROTOCOL);
}

TEST_P(Reporter, ErrorStatusIsMappedWithRetryAfter) {
    qg_test::scripted_reply reply;
    reply.status = 429;
    reply.body = R"({"errors":["too_many_reports"]})";
    // The header arrives as text and is read back below as the number 30.
    reply.headers = {{"Retry-After", "30"}};
    server.set_reply(reply);
    const result_ptr result = own(QG_IN_FORM(qg_reporter_report, reporter, 1, 0, 0, 0, -1, nullptr));
    EXPECT_EQ(qg_result_error(result.get()), QG_RATE_LIMITED);
    EXPECT_EQ(qg_http_status(result.get()), 429);
    EXPECT_EQ(qg_retry_after(result.get()), 30);
    // The code is the text found in the reply's errors list, kept beside the broader category that
    // the status 429 gives.
    EXPECT_STREQ(qg_error_code(result.get()), "too_many_reports");
}

// The TEST_P cases above do not run until they are instantiated. This does so for the blocking and
// the queued form, and QG_IN_FORM picks the one to call in each run.
QG_IN_BOTH_FORMS(Reporter);

}  // namespace
