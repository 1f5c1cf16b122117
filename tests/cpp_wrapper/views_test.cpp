// The C++ layer's views and errors: texts as std::string_view with
// std::nullopt for NULL, lists as views, enums and error fields, each read
// from a call made through the layer against the loopback server, with the
// request checked on the wire.
#include <chrono>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quorvel_game.hpp"
#include "test_server.h"

namespace {

using json = nlohmann::json;
using quorvel::error_category;

// The expected request targets and several scripted bodies spell this number out as 4021, so a
// change here has to be made in those literals too.
constexpr int kGame = 4021;
constexpr const char* kToken = "player-token-1";
constexpr const char* kApiKey = "publisher-key-1";

// Copies each view into an owned string, so a list can be compared with a plain vector of strings
// and gtest can print both when they differ. Empty entries stay in as empty strings.
std::vector<std::string> texts(const quorvel::text_list& list) {
    std::vector<std::string> out;
    // emplace_back is needed here: std::string converts from std::string_view only explicitly, so
    // push_back(item) would not compile.
    for (std::string_view item : list) out.emplace_back(item);
    return out;
}

// The braces pick the vector's iterator-range constructor, since the two iterators do not convert
// to int; an empty list gives an empty vector.
std::vector<int> ids(quorvel::game_ids list) { return {list.begin(), list.end()}; }

// A 200 reply in the service envelope around `data_json`.
qg_test::scripted_reply ok_reply(const std::string& data_json) {
    qg_test::scripted_reply reply;
    reply.body = qg_test::envelope(data_json);
    return reply;
}

// An error reply with its content type and headers.
qg_test::scripted_reply error_reply(int status, std::string body, std::string content_type,
                                    std::vector<std::pair<std::string, std::string>> headers = {}) {
    qg_test::scripted_reply reply;
    reply.status = status;
    // The body goes out as given, without the service envelope, so the error cases put "errors" at
    // the top level themselves.
    reply.body = std::move(body);
    reply.content_type = std::move(content_type);
    reply.headers = std::move(headers);
    return reply;
}

// Gives each test its own loopback server and two open handles on it: a player, identified by a
// token, and a publisher, identified by an API key. Tests script the reply first, then make the
// call, then inspect both the result and the recorded request.
class Views : public ::testing::Test {
protected:
    void SetUp() override {
        auto [player_error, player_handle] = quorvel::player::open(server.base_url(), kGame, kToken);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a handle
        // that did not open.
        ASSERT_EQ(player_error, error_category::ok);
        player = std::move(player_handle);
        auto [publisher_error, publisher_handle] = quorvel::publisher::open(server.base_url(), kGame, kApiKey);
        ASSERT_EQ(publisher_error, error_category::ok);
        publisher = std::move(publisher_handle);
    }

    void reply_with(const json& data) { server.set_reply(200, qg_test::envelope(data.dump())); }

    // Declared before the handles on purpose to keep: members are destroyed in reverse order, so
    // both handles are gone before the server they point at.
    qg_test::test_server server;
    quorvel::player player;
    quorvel::publisher publisher;
};

TEST_F(Views, PlayerRecordReadsThroughViews) {
    // json::array() is spelled out for the empty list because empty braces would not produce an
    // array. The nulls and the ban flag each have a matching check below.
    reply_with({{"gameId", kGame},
                {"subject", "ada"},
                {"entitled", true},
                {"contentGameIds", {4211, 4212}},
                {"expansionGameIds", json::array()},
                {"totalSeconds", 7200},
                {"membership",
                 {{"offerId", nullptr}, {"active", true}, {"asOf", "2025-01-01T00:00:00Z"}, {"validUntil", "2099"}}},
                {"betaAccess", {{"gameId", kGame}, {"programId", 7}, {"state", "enrolled"}, {"expiresAtUtc", nullptr}}},
                {"banned", true}});

    const quorvel::result r = player.read();
    const qg_test::recorded_request sent = server.last_request();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.target, "/api/store/game-runtime/v1/4021/me");
    EXPECT_EQ(sent.header("Authorization"), std::string("Bearer ") + kToken);

    ASSERT_TRUE(r) << quorvel::to_string(r.category());
    const auto record = r.player();
    // Fatal, because the lines below dereference the record.
    ASSERT_TRUE(record);
    EXPECT_EQ(record->game_id(), kGame);
    EXPECT_EQ(record->subject(), "ada");
    EXPECT_TRUE(record->entitled());
    EXPECT_EQ(ids(record->content_game_ids()), (std::vector<int>{4211, 4212}));
    EXPECT_TRUE(record->expansion_game_ids().empty());
    // An empty list is expected to have a null data pointer as well as no elements, so code using
    // data() must look at the size first.
    EXPECT_EQ(record->expansion_game_ids().data(), nullptr);
    EXPECT_EQ(record->total_seconds(), 7200);
    EXPECT_FALSE(record->membership().offer_id());  // NULL in C
    EXPECT_TRUE(record->membership().active());
    // "2099" is no full timestamp, yet it comes back unchanged: the time members are handed over
    // as text and not parsed.
    EXPECT_EQ(record->membership().valid_until(), std::optional<std::string_view>("2099"));
    EXPECT_EQ(record->beta_access().program_id(), 7);
    EXPECT_EQ(record->beta_access().state(), "enrolled");
    EXPECT_FALSE(record->beta_access().expires_at_utc());
    // Compared with an engaged optional rather than tested for truth: a plain truth test would
    // also pass for a reply that said "banned": false.
    EXPECT_EQ(r.player_banned(), std::optional<bool>(true));

    // The views are the C views: same storage, no copies.
    EXPECT_EQ(record->subject().data(), qg_result_player(r.get())->subject);
    // Compares addresses, not contents, so a layer that copied the record would fail here even
    // with equal fields.
    EXPECT_EQ(&record->raw(), qg_result_player(r.get()));

    // Other payloads of the same result are absent, as in C.
    EXPECT_FALSE(r.membership());
    EXPECT_FALSE(r.beta());
    EXPECT_FALSE(r.tokens());
    EXPECT_FALSE(r.error_code());
    EXPECT_FALSE(r.retry_after());
    EXPECT_EQ(r.http_status(), 200);
}

// Runs one publisher read per row and compares the whole error: category, HTTP status, retry hint
// and service code. The two optional columns keep "not sent" apart from a value, so a missing
// Retry-After must read as nullopt and not as zero seconds.
TEST_F(Views, ErrorsReadAsCategoryStatusRetryAfterAndCode) {
    struct error_case {
        const char* name;
        qg_test::scripted_reply reply;
        error_category category;
        int status;
        std::optional<std::chrono::seconds> retry_after;
        std::optional<std::string_view> code;
    };
    // The last row is the odd one: the exchange itself succeeds with 200, but the data is an empty
    // object without the record's members. The category becomes protocol while the status stays
    // 200, so the status alone does not tell success.
    const error_case cases[] = {
        {"rate limited with a hint and a code",
         error_reply(429, R"({"errors":["slow_down"]})", "application/json", {{"Retry-After", "30"}}),
         error_category::rate_limited, 429, std::chrono::seconds(30), "slow_down"},
        {"server failure without body", error_reply(503, "", "text/plain"), error_category::server, 503, std::nullopt,
         std::nullopt},
        {"not found with a code", error_reply(404, R"({"errors":["player_not_found"]})", "application/json"),
         error_category::not_found, 404,
         std::nullopt, "player_not_found"},
        {"success status with a broken record", ok_reply("{}"), error_category::protocol, 200,
         std::nullopt, std::nullopt},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.name);
        server.set_reply(c.reply);
        // The result stays alive until the end of the iteration, past the last use of the error
        // fields read from it.
        const quorvel::result r = publisher.read("ada");
        EXPECT_EQ(server.last_request().header("X-Api-Key"), kApiKey);
        EXPECT_FALSE(r);
        // A failed read gives neither a record nor a ban state; the ban state is absent, which is
        // different from false.
        EXPECT_FALSE(r.player());
        EXPECT_FALSE(r.player_banned());

        const quorvel::error_info e = r.error();
        EXPECT_EQ(e.category, c.category);
        EXPECT_EQ(e.http_status, c.status);
        EXPECT_EQ(e.retry_after, c.retry_after);
        EXPECT_EQ(e.code, c.code);
        // The cast feeds the C++ enumerator's number to the C function, so this fails if the two
        // sets of codes ever get different numbers or names.
        EXPECT_EQ(quorvel::to_string(e.category), qg_error_name(static_cast<int>(c.category)));
    }
    // The comparison in the loop would still pass if both layers changed a name together; this
    // literal pins the text itself.
    EXPECT_EQ(quorvel::to_string(error_category::rate_limited), "rate_limited");
}

// error() carries the library's line on what failed, next to the fields it
// leaves unchanged; a success and an empty result carry none.
TEST_F(Views, ErrorsCarryWhatFailed) {
    server.set_reply(error_reply(503, "", "text/plain"));
    const quorvel::result busy = publisher.read("ada");
    // One call, one request: the 503 is not retried behind the caller's back.
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_EQ(busy.error().detail, "the service answered with status 503");
    EXPECT_EQ(busy.error().http_status, 503);

    const quorvel::result refused = publisher.redeem("");
    EXPECT_EQ(server.request_count(), 1u);  // refused before sending
    EXPECT_EQ(refused.error().category, error_category::invalid_request);
    EXPECT_EQ(refused.error().detail, "ticket is empty");

    // The record's members are expected directly in the data, as in the reply further down.
    // Wrapped in "membership" they are not found, and the detail names the first one missed,
    // offerId.
    server.set_reply(ok_reply(R"({"membership":{}})"));
    const quorvel::result ok_but_broken = player.membership();
    EXPECT_EQ(ok_but_broken.error().detail, "member \"offerId\" is missing");

    // Here offerId and validUntil are null and the read succeeds: a null member counts as present,
    // while a member left out is a protocol error.
    server.set_reply(ok_reply(R"({"offerId":null,"active":true,"asOf":"2026","validUntil":null})"));
    const quorvel::result fine = player.membership();
    ASSERT_TRUE(fine);
    EXPECT_TRUE(fine.error().detail.empty());
    // A default-constructed result belongs to no call, and error() must still be callable on it.
    const quorvel::result none;
    EXPECT_TRUE(none.error().detail.empty());
}

TEST_F(Views, FriendsPagesWalkWithTheirCursor) {
    // Both replies are queued before the first call, and the calls take them in order. The empty
    // name in the middle checks that it keeps its place, with "linus" still at index 2. The cursor
    // holds a slash, a space and a plus because each of them needs escaping in a query.
    server.enqueue(ok_reply(R"({"friends":["grace","","linus"],"self":null,"nextCursor":"c/1 +"})"));
    server.enqueue(ok_reply(R"({"friends":[],"self":"ada","nextCursor":null})"));

    const quorvel::result first = player.friends();
    EXPECT_EQ(server.last_request().target, "/api/store/game-runtime/v1/4021/me/friends");
    const auto page = first.friends();
    ASSERT_TRUE(page);
    EXPECT_EQ(texts(page->friends()), (std::vector<std::string>{"grace", "", "linus"}));
    EXPECT_EQ(page->friends()[2], "linus");
    EXPECT_FALSE(page->self());
    // Fatal, because the next call passes this cursor on.
    ASSERT_EQ(page->next_cursor(), std::optional<std::string_view>("c/1 +"));

    // The next call takes the C cursor back as it is.
    const quorvel::result second = player.friends(page->raw().next_cursor);
    // The cursor "c/1 +" becomes "c%2F1%20%2B": slash to %2F, space to %20, plus to %2B. A plus
    // left bare could be decoded as a space and would ask for a different page. The raw pointer
    // used for it belongs to `first`, which has to outlive that call.
    EXPECT_EQ(server.last_request().target, "/api/store/game-runtime/v1/4021/me/friends?cursor=c%2F1%20%2B");
    const auto last = second.friends();
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->friends().empty());
    // Beyond empty(), a loop over the list must also end at once.
    EXPECT_EQ(last->friends().begin(), last->friends().end());
    EXPECT_EQ(last->self(), std::optional<std::string_view>("ada"));
    EXPECT_FALSE(last->next_cursor());
}

TEST_F(Views, RankingsAndStandingsListsKeepEmptyApartFromAbsent) {
    // The data is a bare array here, not an object with a list member. The two rankings differ in
    // unit, text in one and null in the other, to check both readings.
    server.enqueue(ok_reply(R"([{"code":"high-score","title":"High score","order":"descending","unit":"points"},)"
                            R"({"code":"weekly","title":"Weekly","order":"descending","unit":null}])"));
    const quorvel::result rankings = player.rankings();
    const auto list = rankings.rankings();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    std::vector<std::string> codes;
    for (quorvel::ranking_view ranking : *list) codes.emplace_back(ranking.code());
    EXPECT_EQ(codes, (std::vector<std::string>{"high-score", "weekly"}));
    EXPECT_EQ((*list)[0].unit(), std::optional<std::string_view>("points"));
    EXPECT_FALSE((*list)[1].unit());

    // The first row has an empty displayName and a null handle side by side, so a layer that
    // folded the two into one state would fail on one of the checks below.
    const json rows = {
        {{"rank", 1}, {"displayName", ""}, {"handle", nullptr}, {"score", 90}, {"isViewer", false}},
        {{"rank", 2}, {"displayName", "Ada"}, {"handle", "ada"}, {"score", 80}, {"isViewer", true}}};
    const json standings_data = {
        {"gameId", kGame},
        {"category", {{"code", "high-score"}, {"title", "T"}, {"order", "d"}, {"unit", nullptr}}},
        {"entries", rows},
        {"nextCursor", nullptr},
        {"viewer", {{"state", "ranked"}, {"rank", 2}, {"score", 80}}}};
    server.enqueue(ok_reply(standings_data.dump()));
    const quorvel::result standings = player.standings("high-score", nullptr, 10);
    // The null cursor leaves no trace in the query: the target carries pageSize=10 alone, not an
    // empty cursor parameter.
    EXPECT_EQ(server.last_request().target, "/api/store/game-runtime/v1/4021/rankings/high-score/standings?pageSize=10");
    const auto page = standings.standings();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->category().code(), "high-score");
    const auto entries = page->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].display_name(), std::optional<std::string_view>(""));  // empty, not absent
    EXPECT_FALSE(entries[0].handle());                                           // absent
    EXPECT_TRUE(entries[1].is_viewer());
    EXPECT_EQ(entries[1].score(), 80);
    // The C++ list wraps the C array in place; equal pointers show that the entries were not
    // copied.
    EXPECT_EQ(entries.raw().data(), page->raw().entries);
    EXPECT_EQ(page->viewer().state(), "ranked");
    EXPECT_EQ(page->viewer().rank(), 2);
}

// The accessor's optional_view gives its view by value, not a reference into
// itself: a range-for may start from `*result.rankings()`, whose
// optional_view dies before the loop runs, and each element binds to
// `auto&`. (A temporary result's list does not compile: compile/.)
static_assert(!std::is_reference_v<decltype(*std::declval<quorvel::result&>().rankings())>);
// The same rule for a page reached through a const result: the dereference yields a value, whose
// lifetime a range-for extends through the loop.
static_assert(!std::is_reference_v<decltype(*std::declval<const quorvel::result&>().friends())>);
// Iterators yield elements by value as well. For `auto&` to bind to such a value its type must be
// const, so dropping that const would stop the loops below from compiling.
static_assert(!std::is_reference_v<decltype(*std::declval<quorvel::rankings_view&>().begin())>);

TEST_F(Views, ARangeForStartsFromTheOptionalViewOfAListAndEnds) {
    server.enqueue(ok_reply(R"([{"code":"high-score","title":"High score","order":"descending","unit":"points"},)"
                            R"({"code":"weekly","title":"Weekly","order":"descending","unit":null}])"));
    const quorvel::result result = player.rankings();
    std::vector<std::string> codes;
    // Both forms of the loop are run over the same result, which must outlive them; codes come
    // first and titles second, hence the order expected below.
    for (auto& r : *result.rankings()) codes.emplace_back(r.code());
    for (const auto& r : *result.rankings()) codes.emplace_back(r.title());
    EXPECT_EQ(codes, (std::vector<std::string>{"high-score", "weekly", "High score", "Weekly"}));

    server.enqueue(ok_reply(R"({"self":"ada","friends":["bo","cy"],"nextCursor":null})"));
    const quorvel::result page = player.friends();
    std::vector<std::string> friends;
    // Two temporaries are involved: the optional_view and the page view reached through it. Only
    // the list returned last is kept alive by the loop, so it must hold no pointer into either;
    // the texts themselves belong to `page`.
    for (auto& id : page.friends()->friends()) friends.emplace_back(id);
    EXPECT_EQ(friends, (std::vector<std::string>{"bo", "cy"}));
}

// Passes enumerators through three kinds of call and reads the text they become in the request,
// then checks the reply's record. Values the caller does not supply are followed to the wire as
// null.
TEST_F(Views, EnumsReachTheWireAsTheirCValues) {
    server.set_reply(200, qg_test::envelope(R"({"sessionId":"0f8e7d6c-5b4a-4f3e-9d2c-1b0a9f8e7d6c","gameId":4021,)"
                                            R"("totalSeconds":60,"active":true,"preview":false})"));
    const quorvel::result play =
        player.playtime("0f8e7d6c-5b4a-4f3e-9d2c-1b0a9f8e7d6c", quorvel::play_event::heartbeat, 3);
    // play_event::heartbeat goes out as the word "heartbeat", not as a number. The string
    // comparison also fixes the member order and shows that the session id is not in the body.
    EXPECT_EQ(server.last_request().body, R"({"kind":"heartbeat","sequence":3})");
    ASSERT_TRUE(play.play());
    EXPECT_TRUE(play.play()->active());
    EXPECT_FALSE(play.play()->preview());

    server.set_reply(200, qg_test::envelope(R"({"reportId":"rp_0123456789abcdef0123456789abcdef","state":"open",)"
                                            R"("outcome":null})"));
    const quorvel::result report = publisher.report_player("6D3F2A10-0000-4000-8000-000000000001", "mallory",
                                                           quorvel::report_reason::other, "aim assistance");
    // Parsed instead of compared as text, since just a few members matter here. The two that the
    // call did not supply, reporterSubject and evidence, are expected as null.
    const json body = json::parse(server.last_request().body);
    EXPECT_EQ(body["reasonCode"], "other");
    EXPECT_TRUE(body["reporterSubject"].is_null());
    EXPECT_TRUE(body["evidence"].is_null());
    ASSERT_TRUE(report.conduct_report());
    EXPECT_FALSE(report.conduct_report()->outcome());

    // Opening and reporting through the reporter; capacity not reported goes out as null.
    auto [error, reporter] = quorvel::reporter::open(server.base_url(), kGame, 7, kApiKey);
    ASSERT_EQ(error, error_category::ok);
    server.set_reply(200, qg_test::envelope(R"({"gameId":4021,"serverId":7,"generation":1,"sequence":0,)"
                                            R"("receivedAtUtc":"2025-05-01T10:00:00Z"})"));
    const quorvel::result receipt = reporter.report(1, 0, false, 0, quorvel::capacity_not_reported);
    EXPECT_EQ(server.last_request().target, "/api/store/server-reports/v1/4021/7");
    // Zeros and false are real values and go out as such; only the capacity constant turns into
    // null. Sending that constant as a number would report a capacity nobody stated.
    EXPECT_EQ(server.last_request().body, R"({"capacity":null,"generation":1,"online":false,"players":0,"sequence":0})");
    ASSERT_TRUE(receipt.server());
    EXPECT_EQ(receipt.server()->received_at_utc(), "2025-05-01T10:00:00Z");
}

TEST_F(Views, RedemptionAndBanRecordsShowAbsentRecordsAsNullopt) {
    // Membership is null as a whole, while betaAccess is an object whose members say "none". The
    // first must read as no record, the second as a record that is there.
    server.set_reply(200, qg_test::envelope(json{{"gameId", kGame},
                                                 {"buildId", 17},
                                                 {"subject", "ada"},
                                                 {"purpose", "join-server"},
                                                 {"preview", false},
                                                 {"contentGameIds", {4211}},
                                                 {"expansionGameIds", json::array()},
                                                 {"membership", nullptr},
                                                 {"betaAccess",
                                                  {{"gameId", kGame},
                                                   {"programId", nullptr},
                                                   {"state", "none"},
                                                   {"expiresAtUtc", nullptr}}}}
                                                .dump()));
    const quorvel::result redeemed = publisher.redeem("ticket-1");
    EXPECT_EQ(server.last_request().body, R"({"ticket":"ticket-1"})");
    const auto redemption = redeemed.redemption();
    ASSERT_TRUE(redemption);
    EXPECT_EQ(redemption->build_id(), 17);
    EXPECT_FALSE(redemption->membership());
    ASSERT_TRUE(redemption->beta_access());
    // A null programId reads as 0, since this accessor returns a plain number; a null text would
    // read as nullopt instead.
    EXPECT_EQ(redemption->beta_access()->program_id(), 0);
    EXPECT_EQ(ids(redemption->content_game_ids()), (std::vector<int>{4211}));

    // The ban lookup itself succeeds for a player who is not banned: the outer record is present
    // with banned false, and just the inner ban is absent.
    server.set_reply(200, qg_test::envelope(R"({"gameId":4021,"subject":"grace","banned":false,"ban":null})"));
    const quorvel::result state = publisher.player_ban("grace");
    EXPECT_EQ(server.last_request().target, "/api/store/game-access/v1/4021/players/grace/ban");
    ASSERT_TRUE(state.player_ban());
    EXPECT_FALSE(state.player_ban()->banned());
    EXPECT_FALSE(state.player_ban()->ban());
}

// Follows one refresh token through the flow: sign-in issues it, the refresh call spends it and
// the revoke call withdraws it. The steps depend on that order, because the later requests are
// checked for "rt-1".
TEST_F(Views, SignInRefreshAndRevokeThroughTheLayer) {
    const std::string redirect = "http://127.0.0.1:8123/callback";
    auto [error, login] = quorvel::login::begin(server.base_url(), "game-client", redirect, true);
    ASSERT_EQ(error, error_category::ok);
    const std::string url(login.url());
    // 7 is the length of "&state=", so `at` is where the value starts. In "?a=1&state=xyz&b=2" the
    // match is at 4, `at` is 11 and the next '&' is at 14, giving three characters, "xyz". With no
    // further '&' the value runs to the end. The search needs state not to be the first parameter.
    const size_t at = url.find("&state=") + 7;
    const std::string state = url.substr(at, url.find('&', at) - at);

    // Token replies are plain JSON without the service envelope the other calls expect.
    server.set_reply(200, R"({"token_type":"Bearer","access_token":"at-1","expires_in":3600,"refresh_token":"rt-1"})");
    // The test builds the callback URL itself and returns the state taken from the login URL, so
    // the answer belongs to this login.
    const quorvel::result signed_in = login.finish(redirect + "?code=c-1&state=" + state);
    EXPECT_EQ(server.last_request().target, "/connect/token");
    ASSERT_TRUE(signed_in.tokens()) << quorvel::to_string(signed_in.category());
    EXPECT_EQ(signed_in.tokens()->access_token(), "at-1");
    EXPECT_EQ(signed_in.tokens()->expires_in(), 3600);
    // Copied into an owned string because it is used in two later calls. The fallback avoids
    // reading an absent optional; the next check then reports the empty text.
    const std::string refresh_token(signed_in.tokens()->refresh_token().value_or(""));
    EXPECT_EQ(refresh_token, "rt-1");

    // The token type is lower case this time and must be accepted just like "Bearer" above.
    server.set_reply(200, R"({"token_type":"bearer","access_token":"at-2","expires_in":60})");
    const quorvel::result refreshed = quorvel::refresh(server.base_url(), "game-client", refresh_token);
    // Token requests are form-encoded, unlike the JSON bodies of the game calls.
    EXPECT_EQ(server.last_request().body, "grant_type=refresh_token&client_id=game-client&refresh_token=rt-1");
    ASSERT_TRUE(refreshed.tokens());
    EXPECT_FALSE(refreshed.tokens()->refresh_token());  // none issued

    // An empty body is enough for a revocation to succeed, so ok() is true although the result
    // carries no tokens.
    server.set_reply(200, "");
    const quorvel::result revoked =
        quorvel::revoke(server.base_url(), "game-client", refresh_token, quorvel::token_kind::refresh);
    EXPECT_EQ(server.last_request().target, "/connect/revoke");
    // token_kind::refresh appears as the hint "refresh_token". The token is still rt-1, as the
    // refresh reply issued no replacement.
    EXPECT_EQ(server.last_request().body, "client_id=game-client&token=rt-1&token_type_hint=refresh_token");
    EXPECT_TRUE(revoked.ok());
    EXPECT_FALSE(revoked.tokens());
}

}  // namespace
