// qg_result_detail for every refusal before sending: each case names the
// argument and the rule it broke, nothing reaches the loopback server, and no
// detail holds one of the distinctive credentials, tickets, codes or states
// the calls were given.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/call_frame.h"
#include "owners.h"
#include "query_value.h"
#include "quorvel_game.h"
#include "test_server.h"

namespace {

constexpr int kGame = 42;
// The token, key, ticket, refresh token and code all carry the marker SECRET, so one search for
// that word also finds a partial quote that includes it.
constexpr const char* kToken = "tok-SECRET-3f9a1c";
constexpr const char* kKey = "key-SECRET-77b2e0";
constexpr const char* kTicket = "tkt-SECRET-5d14aa";
constexpr const char* kRefresh = "rt-SECRET-c0ffee";
constexpr const char* kCode = "code-SECRET-9e8d";
// A well-formed id without the marker, passed where the id has to be accepted so that a different
// argument is the one refused.
constexpr const char* kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

// What the cases call into: one loopback server and the handles opened against it. The server is
// declared first and so destroyed last, after the handles that were given its URL. One object
// serves the whole list, so what a case does to the login is seen by the cases after it.
struct handles {
    qg_test::test_server server;
    qg_test::player_ptr player;
    qg_test::publisher_ptr publisher;
    qg_test::reporter_ptr reporter;
    qg_test::login_ptr login;
    std::string redirect;
    std::string state;

    handles() {
        const std::string base = server.base_url();
        redirect = base + "/cb";
        // A gtest ASSERT cannot be used in a constructor, because it returns from the function. A
        // failed open therefore shows up as an empty owner, which the test asserts on before it
        // runs the first case.
        qg_player* raw_player = nullptr;
        qg_publisher* raw_publisher = nullptr;
        qg_reporter* raw_reporter = nullptr;
        qg_player_open(base.c_str(), kGame, kToken, &raw_player);
        qg_publisher_open(base.c_str(), kGame, kKey, &raw_publisher);
        qg_reporter_open(base.c_str(), kGame, 3, kKey, &raw_reporter);
        player.reset(raw_player);
        publisher.reset(raw_publisher);
        reporter.reset(raw_reporter);
        renew_login();
    }
    // A login whose state has not been used yet.
    qg_login* renew_login() {
        // The old login is closed first, so a failed begin leaves this member empty instead of
        // holding a login that may be used up.
        login.reset();
        qg_login* raw = nullptr;
        qg_login_begin(server.base_url().c_str(), "client-1", redirect.c_str(), 1, &raw);
        login.reset(raw);
        // The state is read back from the sign-in URL and belongs to this login alone. It has to
        // be replaced together with the login, or callbacks built from it would be refused for a
        // wrong state.
        state = raw ? qg_test::query_value(qg_login_url(raw), "state") : "";
        // The pointer is borrowed; the login member keeps ownership.
        return raw;
    }
    // A callback for the login with the right state and code, plus `extra`.
    std::string callback(const std::string& query) const { return redirect + "?" + query; }
    // Uses the state held at the time of the call, so call it after renew_login, not before.
    std::string good_query() const { return "code=" + std::string(kCode) + "&state=" + state; }
};

qg_call_options negative_timeout() {
    // The braces zero the other options, which leaves the timeout as the one value that is set.
    qg_call_options options{};
    options.timeout_ms = -1;
    return options;
}

// One row of the table. The call receives the handles as a parameter instead of capturing them, so
// the list can be built without them and each row reads the login and state as they stand when it
// runs. The category comes last with a default, so a row names it only when it differs.
struct refusal_case {
    const char* name;
    std::function<qg_result*(handles&)> call;
    const char* detail;
    qg_error category = QG_INVALID_REQUEST;
};

// Each text is one past its limit: 129 bytes against 128, 65 against 64, 2049 against 2048, and
// 501 against 500. They live at namespace scope, so the lambdas below can use them without a
// capture.
const std::string kLongText(129, 's');
const std::string kLongSlug(65, 'c');
const std::string kLongCursor(2049, 'x');
const std::string kLongExplanation(501, 'e');

// Builds the table in the order it is run. The order matters for the sign-in rows at the end,
// which share one login until a row renews it. The detail is compared in full, so rewording a
// message in the library means changing its row here.
std::vector<refusal_case> refusal_cases() {
    // The lambdas capture this by copy, because they run after this function has returned and its
    // locals are gone.
    const qg_call_options negative = negative_timeout();
    return {
        // Handles and options.
        {"null player", [](handles&) { return qg_player_read(nullptr, nullptr); }, "player is NULL"},
        {"null publisher", [](handles&) { return qg_publisher_redeem(nullptr, kTicket, nullptr); }, "publisher is NULL"},
        {"null reporter", [](handles&) { return qg_reporter_report(nullptr, 1, 0, 1, 1, 1, nullptr); },
         "reporter is NULL"},
        {"negative timeout", [negative](handles& h) { return qg_player_read(h.player.get(), &negative); },
         "timeout_ms is negative"},
        {"negative timeout, token call",
         [negative](handles& h) { return qg_refresh(h.server.base_url().c_str(), "client-1", kRefresh, &negative); },
         "timeout_ms is negative"},
        // Shared text, id and code rules.
        {"subject too long",
         [](handles& h) { return qg_publisher_read(h.publisher.get(), kLongText.c_str(), nullptr); },
         "subject is longer than 128 bytes"},
        {"subject NULL", [](handles& h) { return qg_publisher_friends(h.publisher.get(), nullptr, nullptr, nullptr); },
         "subject is NULL"},
        {"subject dot-dot", [](handles& h) { return qg_publisher_player_ban(h.publisher.get(), "..", nullptr); },
         "subject is \".\" or \"..\""},
        {"cursor empty", [](handles& h) { return qg_player_friends(h.player.get(), "", nullptr); }, "cursor is empty"},
        {"cursor too long",
         [](handles& h) { return qg_player_friends(h.player.get(), kLongCursor.c_str(), nullptr); },
         "cursor is longer than 2048 bytes"},
        {"ranking code upper case",
         [](handles& h) { return qg_player_standings(h.player.get(), "High", nullptr, 0, nullptr); },
         "code has a byte outside [a-z0-9_-]"},
        {"ranking code too long",
         [](handles& h) { return qg_player_standings(h.player.get(), kLongSlug.c_str(), nullptr, 0, nullptr); },
         "code is longer than 64 bytes"},
        {"page size negative", [](handles& h) { return qg_player_standings(h.player.get(), "high", nullptr, -1, nullptr); },
         "page_size is negative"},
        {"page size above 50", [](handles& h) { return qg_player_standings(h.player.get(), "high", nullptr, 51, nullptr); },
         "page_size is above 50"},
        // Playtime.
        {"session id empty", [](handles& h) { return qg_player_playtime(h.player.get(), "", QG_PLAY_START, 0, nullptr); },
         "session_id is empty"},
        {"session id nil",
         [](handles& h) {
             // The nil id has the right 8-4-4-4-12 shape, so this row tests the non-nil half of
             // the rule.
             return qg_player_playtime(h.player.get(), "00000000-0000-0000-0000-000000000000", QG_PLAY_START, 0, nullptr);
         },
         "session_id is not a non-nil UUID (8-4-4-4-12 hexadecimal digits)"},
        {"play kind", [](handles& h) { return qg_player_playtime(h.player.get(), kUuid, 7, 1, nullptr); },
         "kind is not a qg_play_event"},
        {"start with sequence",
         [](handles& h) { return qg_player_playtime(h.player.get(), kUuid, QG_PLAY_START, 3, nullptr); },
         "sequence is not 0 for a start"},
        {"heartbeat with zero",
         [](handles& h) { return qg_player_playtime(h.player.get(), kUuid, QG_PLAY_HEARTBEAT, 0, nullptr); },
         "sequence is 0 for an event other than a start"},
        {"sequence too large",
         [](handles& h) { return qg_player_playtime(h.player.get(), kUuid, QG_PLAY_END, UINT64_C(1) << 53, nullptr); },
         "sequence is above 2^53 - 1"},
        // Redemption, bans, reports, scores, unlocks.
        {"ticket empty", [](handles& h) { return qg_publisher_redeem(h.publisher.get(), "", nullptr); }, "ticket is empty"},
        {"ticket NULL", [](handles& h) { return qg_publisher_redeem(h.publisher.get(), nullptr, nullptr); }, "ticket is NULL"},
        {"command id braces",
         [](handles& h) {
             // The digits are those of kUuid, which is accepted elsewhere; the braces alone make
             // the id invalid.
             return qg_publisher_ban_player(h.publisher.get(), "{0f8fad5b-d9cb-469f-a165-70867728950e}", "p-1", "cheating",
                                            nullptr, nullptr, nullptr);
         },
         "command_id is not a non-nil UUID (8-4-4-4-12 hexadecimal digits)"},
        {"reason code empty",
         [](handles& h) { return qg_publisher_ban_player(h.publisher.get(), kUuid, "p-1", "", nullptr, nullptr, nullptr); },
         "reason_code is empty"},
        {"ban explanation too long",
         [](handles& h) {
             // Each ASCII letter is one UTF-16 code unit, so 501 letters are 501 units. Text
             // outside ASCII would give different byte and unit counts.
             return qg_publisher_ban_player(h.publisher.get(), kUuid, "p-1", "cheating", kLongExplanation.c_str(), nullptr,
                                            nullptr);
         },
         "explanation is longer than 500 UTF-16 code units"},
        {"ban explanation blank",
         [](handles& h) {
             // A space and a tab: the text is not empty, yet it is still refused because it holds
             // nothing but white space.
             return qg_publisher_ban_player(h.publisher.get(), kUuid, "p-1", "cheating", " \t", nullptr, nullptr);
         },
         "explanation is blank"},
        {"ban explanation not UTF-8",
         [](handles& h) {
             // 0xC3 opens a two-byte UTF-8 sequence and needs a byte from 0x80 to 0xBF after it.
             // The '(' is 0x28, so the sequence is broken.
             return qg_publisher_ban_player(h.publisher.get(), kUuid, "p-1", "cheating", "\xC3(", nullptr, nullptr);
         },
         "explanation is not valid UTF-8"},
        {"ban report id upper case",
         [](handles& h) {
             // The prefix and the 32 digits are right, and only the capitals A to F break the
             // rule. The next row has a wrong prefix instead and gets a different message.
             return qg_publisher_ban_player(h.publisher.get(), kUuid, "p-1", "cheating", nullptr,
                                            "rp_0123456789ABCDEF0123456789abcdef", nullptr);
         },
         "report_id has a digit outside [0-9a-f]"},
        {"report id prefix",
         [](handles& h) { return qg_publisher_report_status(h.publisher.get(), "gb_0123456789abcdef0123456789abcdef", nullptr); },
         "report_id is not \"rp_\" and 32 hexadecimal digits"},
        {"subject with control byte",
         [](handles& h) {
             return qg_player_report_player(h.player.get(), kUuid, "p\x01", QG_REPORT_REASON_SPAM, nullptr, nullptr);
         },
         "subject has a control byte"},
        {"report reason",
         [](handles& h) { return qg_player_report_player(h.player.get(), kUuid, "p-1", 99, nullptr, nullptr); },
         "reason is not a qg_report_reason"},
        {"reason other without explanation",
         [](handles& h) {
             // The request id and subject are valid here. Reason other needs an explanation, so
             // leaving it out is what gets refused.
             return qg_player_report_player(h.player.get(), kUuid, "p-1", QG_REPORT_REASON_OTHER, nullptr, nullptr);
         },
         "explanation is NULL for reason other"},
        {"reporter subject empty",
         [](handles& h) {
             // This call takes two subjects. The reported one, "p-1", is valid, so the detail has
             // to name reporter_subject and not subject.
             return qg_publisher_report_player(h.publisher.get(), kUuid, "p-1", QG_REPORT_REASON_SPAM, nullptr, "", nullptr,
                                               nullptr);
         },
         "reporter_subject is empty"},
        {"request id NULL",
         [](handles& h) { return qg_publisher_submit_score(h.publisher.get(), "p-1", "high", 5, nullptr, nullptr); },
         "request_id is NULL"},
        {"score too large",
         [](handles& h) {
             // This is 2^53, one more than the largest accepted score. Up to 2^53 - 1 a double
             // holds every integer exactly; from 2^53 on, neighbouring integers can collapse into
             // one.
             return qg_publisher_submit_score(h.publisher.get(), "p-1", "high", INT64_C(9007199254740992), kUuid, nullptr);
         },
         "score is beyond +-(2^53 - 1)"},
        {"unlock game id", [](handles& h) { return qg_publisher_unlock(h.publisher.get(), 0, "p-1", "a1", nullptr); },
         "game_id is not positive"},
        {"unlock code empty", [](handles& h) { return qg_publisher_unlock(h.publisher.get(), kGame, "p-1", "", nullptr); },
         "code is empty"},
        {"unlock subject not UTF-8",
         [](handles& h) { return qg_publisher_unlock(h.publisher.get(), kGame, "p\xFF", "a1", nullptr); },
         "request member \"subject\" is not valid UTF-8"},
        // Each argument of the same rule names itself, not its neighbour.
        {"ban subject NULL",
         [](handles& h) { return qg_publisher_ban_player(h.publisher.get(), kUuid, nullptr, "cheating", nullptr, nullptr, nullptr); },
         "subject is NULL"},
        {"score category upper case",
         [](handles& h) { return qg_publisher_submit_score(h.publisher.get(), "p-1", "High", 5, kUuid, nullptr); },
         "category has a byte outside [a-z0-9_-]"},
        {"score subject with control byte",
         [](handles& h) { return qg_publisher_submit_score(h.publisher.get(), "p\x01", "high", 5, kUuid, nullptr); },
         "subject has a control byte"},
        {"report request id NULL",
         [](handles& h) {
             return qg_player_report_player(h.player.get(), nullptr, "p-1", QG_REPORT_REASON_SPAM, nullptr, nullptr);
         },
         "request_id is NULL"},
        {"report subject empty",
         [](handles& h) {
             // The counterpart of the reporter_subject row: here the reported player is the empty
             // one, and the detail must say subject.
             return qg_publisher_report_player(h.publisher.get(), kUuid, "", QG_REPORT_REASON_SPAM, nullptr, nullptr,
                                               nullptr, nullptr);
         },
         "subject is empty"},
        {"report explanation not UTF-8",
         [](handles& h) {
             // An explanation is given, so the NULL rule for reason other is met and the encoding
             // rule is the one that refuses.
             return qg_player_report_player(h.player.get(), kUuid, "p-1", QG_REPORT_REASON_OTHER, "\xC3(", nullptr);
         },
         "explanation is not valid UTF-8"},
        {"report evidence not UTF-8",
         [](handles& h) {
             // The same broken bytes as in the explanation rows, now in the evidence, which must
             // be named instead.
             return qg_publisher_report_player(h.publisher.get(), kUuid, "p-1", QG_REPORT_REASON_SPAM, nullptr, nullptr,
                                               "\xC3(", nullptr);
         },
         "evidence is not valid UTF-8"},
        {"unlock subject empty", [](handles& h) { return qg_publisher_unlock(h.publisher.get(), kGame, "", "a1", nullptr); },
         "subject is empty"},
        {"revoke client id NULL",
         [](handles& h) { return qg_revoke(h.server.base_url().c_str(), nullptr, kToken, 0, nullptr); },
         "client_id is NULL"},
        {"refresh client id empty",
         [](handles& h) { return qg_refresh(h.server.base_url().c_str(), "", kRefresh, nullptr); },
         "client_id is empty"},
        {"playtime session id NULL",
         [](handles& h) { return qg_player_playtime(h.player.get(), nullptr, QG_PLAY_START, 0, nullptr); },
         "session_id is NULL"},
        // Reporter.
        {"generation 0", [](handles& h) { return qg_reporter_report(h.reporter.get(), 0, 0, 1, 1, 1, nullptr); },
         "generation is 0"},
        {"online 2", [](handles& h) { return qg_reporter_report(h.reporter.get(), 1, 0, 2, 1, 1, nullptr); },
         "online is neither 0 nor 1"},
        {"players while offline", [](handles& h) { return qg_reporter_report(h.reporter.get(), 1, 0, 0, 1, 1, nullptr); },
         "players is not 0 while offline"},
        {"capacity below players", [](handles& h) { return qg_reporter_report(h.reporter.get(), 1, 0, 1, 5, 4, nullptr); },
         "capacity is below players"},
        // Token endpoint calls.
        {"refresh token empty",
         [](handles& h) { return qg_refresh(h.server.base_url().c_str(), "client-1", "", nullptr); },
         "refresh_token is empty"},
        {"refresh client id NULL",
         [](handles& h) { return qg_refresh(h.server.base_url().c_str(), nullptr, kRefresh, nullptr); },
         "client_id is NULL"},
        {"refresh base URL plain http",
         [](handles&) { return qg_refresh("http://store.example", "client-1", kRefresh, nullptr); },
         "base_url is neither https nor http to a loopback host"},
        {"revoke base URL with path",
         [](handles&) { return qg_revoke("https://store.example/api", "client-1", kToken, 0, nullptr); },
         "base_url has a path"},
        {"revoke base URL with user information",
         [](handles&) { return qg_revoke("https://user:pw@store.example", "client-1", kToken, 0, nullptr); },
         "base_url has a query, fragment, user information, backslash or white space"},
        {"revoke token NULL",
         [](handles& h) { return qg_revoke(h.server.base_url().c_str(), "client-1", nullptr, 1, nullptr); },
         "token is NULL"},
        // Sign-in callbacks.
        {"login NULL", [](handles& h) { return qg_login_finish(nullptr, h.callback(h.good_query()).c_str(), nullptr); },
         "login is NULL"},
        {"callback without query", [](handles& h) { return qg_login_finish(h.login.get(), h.redirect.c_str(), nullptr); },
         "callback_url has no query"},
        {"callback with fragment",
         [](handles& h) { return qg_login_finish(h.login.get(), (h.callback(h.good_query()) + "#x").c_str(), nullptr); },
         "callback_url has a fragment"},
        {"callback to another redirect",
         [](handles& h) {
             // The callback does begin with the redirect's characters, but an "x" follows where
             // the query should start. A bare prefix comparison would let this one through.
             return qg_login_finish(h.login.get(), (h.redirect + "x?" + h.good_query()).c_str(), nullptr);
         },
         "callback_url does not begin with the login's redirect URI"},
        {"callback with wrong state",
         [](handles& h) {
             // The wrong state carries the marker too, so the search for SECRET in the test would
             // catch a detail that quoted it.
             return qg_login_finish(h.login.get(), h.callback("code=" + std::string(kCode) + "&state=SECRET-other").c_str(),
                                    nullptr);
         },
         "callback_url has a state that is not this login's"},
        {"callback naming code twice",
         [](handles& h) {
             // The second code has the same value as the first; repeating the name is enough to be
             // refused.
             return qg_login_finish(h.login.get(), h.callback(h.good_query() + "&code=" + kCode).c_str(), nullptr);
         },
         "callback_url names a query parameter twice"},
        {"callback with broken escape",
         [](handles& h) { return qg_login_finish(h.login.get(), h.callback(h.good_query() + "%G1").c_str(), nullptr); },
         "callback_url has a percent escape that is not hexadecimal"},
        {"callback without code",
         [](handles& h) {
             // Starts from an unused login, so the result cannot depend on what the earlier
             // callback rows did to the old one.
             h.renew_login();
             // The state is right and only the code is missing. A callback like this uses the
             // login up, as the last row shows, which is why the next row renews it again.
             return qg_login_finish(h.login.get(), h.callback("state=" + h.state).c_str(), nullptr);
         },
         "callback_url has no code"},
        {"callback carrying an error",
         [](handles& h) {
             h.renew_login();
             // A well-formed callback that reports a refused sign-in. It is the one row that is
             // not an invalid request: the category is unauthenticated.
             return qg_login_finish(h.login.get(), h.callback("error=access_denied&state=" + h.state).c_str(), nullptr);
         },
         "the sign-in was refused: callback_url carries an error", QG_UNAUTHENTICATED},
        {"login used up",
         [](handles& h) {
             h.renew_login();
             // The matching state without a code spends the login. The result is freed at once,
             // since the row is about the call that follows.
             qg_result_free(qg_login_finish(h.login.get(), h.callback("state=" + h.state).c_str(), nullptr));
             // Right state and code, yet refused, because a login can be finished only once even
             // if the first attempt failed.
             return qg_login_finish(h.login.get(), h.callback(h.good_query()).c_str(), nullptr);
         },
         "login is already finished"},
    };
}

// Runs the table against one set of handles and checks that a refusal looks the same everywhere:
// its category, no HTTP data, the exact detail and none of the secrets.
TEST(ResultDetail, EveryRefusalNamesItsArgumentAndRuleAndNoSecret) {
    handles h;
    ASSERT_NE(h.player, nullptr);
    ASSERT_NE(h.publisher, nullptr);
    ASSERT_NE(h.reporter, nullptr);
    ASSERT_NE(h.login, nullptr);
    // The bare marker covers cut-off secrets and the wrong state, which the full values would
    // miss.
    const std::vector<std::string> secrets = {kToken, kKey, kTicket, kRefresh, kCode, "SECRET"};
    // The temporary list lives until the loop ends, so the references into it stay valid.
    for (const refusal_case& c : refusal_cases()) {
        SCOPED_TRACE(c.name);
        const qg_test::result_ptr r = qg_test::own(c.call(h));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(qg_result_error(r.get()), c.category);
        // With no reply received, the status is 0, retry-after is -1 and there is no server code.
        EXPECT_EQ(qg_http_status(r.get()), 0);
        EXPECT_EQ(qg_retry_after(r.get()), -1);
        EXPECT_EQ(qg_error_code(r.get()), nullptr);
        const char* detail = qg_result_detail(r.get());
        ASSERT_NE(detail, nullptr);
        EXPECT_STREQ(detail, c.detail);
        for (const std::string& secret : secrets) EXPECT_EQ(std::string(detail).find(secret), std::string::npos);
        // The login's state is generated and has no marker, so it is searched for by value, after
        // the call because a row may have renewed it.
        EXPECT_EQ(std::string(detail).find(h.state), std::string::npos);
    }
    // Checked once after the loop, so a request sent by any row fails the test.
    EXPECT_EQ(h.server.request_count(), 0u);
}

TEST(ResultDetail, NullForSuccessAndForNoResult) {
    EXPECT_EQ(qg_result_detail(nullptr), nullptr);
    // Sets a result kind and throws nothing, which run_service_call treats as success.
    qg_result* r = qg::run_service_call([](qg_result& result) { result.kind = qg::result_kind::membership; });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(qg_result_detail(r), nullptr);
    // Looks at the stored member as well, since the accessor's NULL alone would not show that it
    // is empty.
    EXPECT_TRUE(r->detail.empty());  // nothing stored on success
    qg_result_free(r);
}

// A failure that names no cause still gets a line, and the category, status
// and retry-after travel unchanged beside it.
TEST(ResultDetail, FailureWithoutTextNamesItsCategory) {
    qg_result* r = qg::run_service_call([](qg_result&) { throw qg::failure{QG_RATE_LIMITED, 429, 30}; });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(qg_result_error(r), QG_RATE_LIMITED);
    EXPECT_EQ(qg_http_status(r), 429);
    EXPECT_EQ(qg_retry_after(r), 30);
    EXPECT_STREQ(qg_result_detail(r), "too many requests");
    qg_result_free(r);

    // An int is neither a qg::failure nor a std::exception. It must still come back as a result,
    // with the protocol category and its stock sentence, and not escape through the C interface.
    r = qg::run_service_call([](qg_result&) { throw 5; });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(qg_result_error(r), QG_PROTOCOL);
    EXPECT_STREQ(qg_result_detail(r), "the reply is not in the form the call expects");
    qg_result_free(r);
}

// The composed text is cut at the buffer's end rather than overrunning it.
TEST(ResultDetail, LongTextIsCutNotOverrun) {
    const std::string long_part(1000, 'x');
    // The pieces join to 6 + 1000 + 1 = 1007 bytes. The test relies on this being at least
    // kCapacity - 1, so raise the 1000 if the buffer grows past that.
    qg_result* r = qg::run_service_call([&](qg_result&) { qg::fail(QG_PROTOCOL, "start ", long_part, 7); });
    ASSERT_NE(r, nullptr);
    const std::string detail = qg_result_detail(r);
    // One byte of the capacity goes to the terminating zero.
    EXPECT_EQ(detail.size(), qg::detail_text::kCapacity - 1);
    // rfind from position 0 can match only at the start, so this checks the prefix: the cut
    // removes the end of the text, not its beginning.
    EXPECT_EQ(detail.rfind("start xxx", 0), 0u);
    qg_result_free(r);
}

}  // namespace
