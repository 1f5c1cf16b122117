// The simulator started in-process on a free port and driven over HTTP.
#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "query_value.h"
#include "raw_client.h"
#include "sim_instance.h"

namespace {

using json = nlohmann::json;

// RFC 7636, appendix B.
const char kVerifier[] = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
const char kChallenge[] = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
const char kClient[] = "lanternfall-desktop";
const char kRedirect[] = "http://127.0.0.1:5555/callback";
const char kRedirectEncoded[] = "http%3A%2F%2F127.0.0.1%3A5555%2Fcallback";
const char kPublisherKey[] = "demo-publisher-key";

std::string authorize_path(const std::string& client, const std::string& redirect, const std::string& challenge) {
    return "/connect/authorize?response_type=code&client_id=" + client + "&redirect_uri=" + redirect +
           "&scope=openid%20game.player%20offline_access&state=st-1&code_challenge_method=S256&code_challenge=" +
           challenge;
}

using qg_test::query_value;

class Simulator : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_GT(sim_.port(), 0); }

    httplib::Result get(const std::string& path, const httplib::Headers& headers = {}) {
        return sim_.client().Get(path.c_str(), headers);
    }
    httplib::Result post(const std::string& path, const httplib::Headers& headers, const std::string& body,
                         const char* type = "application/json") {
        return sim_.client().Post(path.c_str(), headers, body, type);
    }
    httplib::Result player_get(const std::string& path, const std::string& token = "demo-token-ada") {
        return get(path, {{"Authorization", "Bearer " + token}});
    }
    httplib::Result publisher_post(const std::string& path, const json& body, const std::string& key = kPublisherKey) {
        return post(path, {{"X-Api-Key", key}}, body.dump());
    }
    httplib::Result token_request(const std::string& form) {
        return post("/connect/token", {}, form, "application/x-www-form-urlencoded");
    }

    // A fresh authorization code for the demo client.
    std::string authorize() {
        auto res = get(authorize_path(kClient, kRedirectEncoded, kChallenge));
        if (!res || res->status != 302) return {};
        return query_value(res->get_header_value("Location"), "code");
    }

    std::string redeem_body(const std::string& code, const std::string& verifier) {
        return "grant_type=authorization_code&client_id=" + std::string(kClient) + "&redirect_uri=" +
               kRedirectEncoded + "&code=" + code + "&code_verifier=" + verifier;
    }

    static json data_of(const httplib::Result& res) {
        const json body = json::parse(res->body);
        EXPECT_EQ(body.at("succeeded"), true);
        return body.at("data");
    }
    static std::string error_of(const httplib::Result& res) {
        const json body = json::parse(res->body, nullptr, false);
        return body.is_object() && body.contains("errors") ? body["errors"][0].get<std::string>()
               : body.is_object() && body.contains("error") ? body["error"].get<std::string>()
                                                            : std::string("(none)");
    }

    qg_test::sim_instance sim_;
};

TEST_F(Simulator, AuthorizeRedirectsWithCodeAndStateOnlyToARegisteredUri) {
    auto res = get(authorize_path(kClient, kRedirectEncoded, kChallenge));
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 302);
    const std::string location = res->get_header_value("Location");
    EXPECT_EQ(location.rfind(std::string(kRedirect) + "?code=", 0), 0u) << location;
    EXPECT_EQ(query_value(location, "state"), "st-1");

    struct refused_case {
        std::string path;
        int status;
        std::string error;  // in the body (400) or in the redirect (302)
    };
    const refused_case cases[] = {
        {authorize_path("no-such-client", kRedirectEncoded, kChallenge), 400, "invalid_client"},
        {authorize_path(kClient, "http%3A%2F%2Fevil.example%2Fcallback", kChallenge), 400, "invalid_request"},
        {authorize_path(kClient, "http%3A%2F%2F127.0.0.1%3A5555%2Fother", kChallenge), 400, "invalid_request"},
        {authorize_path(kClient, kRedirectEncoded, "short"), 302, "invalid_request"},
        {authorize_path(kClient, kRedirectEncoded, kChallenge) + "&login_hint=nobody", 302, "access_denied"},
    };
    for (const auto& c : cases) {
        auto refused = get(c.path);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, c.status) << c.path;
        if (c.status == 302) {
            EXPECT_EQ(query_value(refused->get_header_value("Location"), "error"), c.error) << c.path;
        } else {
            EXPECT_FALSE(refused->has_header("Location")) << c.path;
            EXPECT_EQ(error_of(refused), c.error) << c.path;
        }
    }
}

TEST_F(Simulator, TokenEndpointVerifiesThePkceVerifierAndUsesACodeOnce) {
    const std::string burned = authorize();
    auto wrong = token_request(redeem_body(burned, std::string(43, 'a')));
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 400);
    EXPECT_EQ(error_of(wrong), "invalid_grant");
    // A code that met a wrong verifier is spent.
    EXPECT_EQ(token_request(redeem_body(burned, kVerifier))->status, 400);

    const std::string code = authorize();
    auto res = token_request(redeem_body(code, kVerifier));
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    const json tokens = json::parse(res->body);
    EXPECT_EQ(tokens["token_type"], "Bearer");
    EXPECT_EQ(tokens["expires_in"], 3600);
    ASSERT_TRUE(tokens.contains("refresh_token"));
    const std::string access = tokens["access_token"];
    auto me = player_get("/api/store/game-runtime/v1/4201/me", access);
    ASSERT_EQ(me->status, 200);
    EXPECT_EQ(data_of(me)["subject"], "ada");

    // The code's second use fails and takes the tokens it gave with it.
    EXPECT_EQ(token_request(redeem_body(code, kVerifier))->status, 400);
    EXPECT_EQ(player_get("/api/store/game-runtime/v1/4201/me", access)->status, 401);
}

TEST_F(Simulator, RefreshTokensRotateAndRevocationEndsTheGrant) {
    const json first = json::parse(token_request(redeem_body(authorize(), kVerifier))->body);
    const std::string refresh = "grant_type=refresh_token&client_id=" + std::string(kClient) + "&refresh_token=";
    auto rotated = token_request(refresh + first["refresh_token"].get<std::string>());
    ASSERT_EQ(rotated->status, 200);
    const json second = json::parse(rotated->body);
    EXPECT_NE(second["refresh_token"], first["refresh_token"]);
    EXPECT_EQ(player_get("/api/store/game-runtime/v1/4201/me", second["access_token"])->status, 200);

    auto revoke = post("/connect/revoke", {},
                       "client_id=" + std::string(kClient) + "&token=" + second["refresh_token"].get<std::string>() +
                           "&token_type_hint=refresh_token",
                       "application/x-www-form-urlencoded");
    ASSERT_EQ(revoke->status, 200);
    EXPECT_EQ(player_get("/api/store/game-runtime/v1/4201/me", second["access_token"])->status, 401);
    EXPECT_EQ(token_request(refresh + second["refresh_token"].get<std::string>())->status, 400);
    // An unknown token is no error to revoke.
    EXPECT_EQ(post("/connect/revoke", {}, "client_id=" + std::string(kClient) + "&token=nothing",
                   "application/x-www-form-urlencoded")
                  ->status,
              200);
}

TEST_F(Simulator, ExpiringTokensEndsIssuedAccessTokensOnly) {
    const json first = json::parse(token_request(redeem_body(authorize(), kVerifier))->body);
    const std::string access = first["access_token"];
    const std::string me = "/api/store/game-runtime/v1/4201/me";
    ASSERT_EQ(player_get(me, access)->status, 200);

    auto expired = post("/_sim/tokens/expire", {}, "");
    ASSERT_TRUE(expired);
    ASSERT_EQ(expired->status, 200) << expired->body;
    EXPECT_EQ(data_of(expired)["expired"], 1);
    auto refused = player_get(me, access);
    EXPECT_EQ(refused->status, 401);
    EXPECT_EQ(error_of(refused), "invalid_token");
    EXPECT_EQ(player_get(me)->status, 200);  // a seeded token never expires

    // The refresh token still works and its new access token is good.
    auto renewed = token_request("grant_type=refresh_token&client_id=" + std::string(kClient) +
                                 "&refresh_token=" + first["refresh_token"].get<std::string>());
    ASSERT_EQ(renewed->status, 200);
    EXPECT_EQ(player_get(me, json::parse(renewed->body)["access_token"])->status, 200);
}

TEST_F(Simulator, CredentialsAndResourcesAreCheckedCarefully) {
    struct credential_case {
        const char* path;
        const char* header;
        const char* value;
        int status;
        const char* code;
    };
    const credential_case cases[] = {
        {"/api/store/game-runtime/v1/4201/me", nullptr, nullptr, 401, "missing_token"},
        {"/api/store/game-runtime/v1/4201/me", "Authorization", "Bearer not-a-token", 401, "invalid_token"},
        {"/api/store/game-runtime/v1/4201/me", "X-Api-Key", kPublisherKey, 401, "missing_token"},
        {"/api/store/game-runtime/v1/4201/me", "Authorization", "Bearer demo-token-ada-arena", 403, "wrong_game"},
        {"/api/store/game-runtime/v1/4201/rankings/nope/standings", "Authorization", "Bearer demo-token-ada", 404,
         "ranking_not_found"},
        {"/api/store/game-access/v1/4201/players/ada", "X-Api-Key", "wrong-key", 401, "invalid_api_key"},
        {"/api/store/game-access/v1/4201/players/ada", "X-Api-Key", "arena-publisher-key", 403, "wrong_game"},
        {"/api/store/game-access/v1/4201/players/nobody", "X-Api-Key", kPublisherKey, 404, "player_not_found"},
        {"/api/moderation/game-reports/v1/4201/server/rp_00000000000000000000000000000000", "X-Api-Key",
         kPublisherKey, 404, "report_not_found"},
        {"/api/store/game-runtime/v1/4201/nothing-here", "Authorization", "Bearer demo-token-ada", 404, "not_found"},
    };
    for (const auto& c : cases) {
        httplib::Headers headers;
        if (c.header != nullptr) headers.emplace(c.header, c.value);
        auto res = get(c.path, headers);
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->status, c.status) << c.path << " " << (c.value ? c.value : "");
        EXPECT_EQ(error_of(res), c.code) << c.path;
    }
    // A subject that needs encoding is decoded as one path segment.
    EXPECT_EQ(get("/api/store/game-access/v1/4201/players/a%2Fda", {{"X-Api-Key", kPublisherKey}})->status, 404);
}

TEST_F(Simulator, ReusedIdsReplayTheSameReplyOrConflict) {
    const json ban{{"commandId", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
                   {"explanation", nullptr},
                   {"reasonCode", "griefing"},
                   {"reportId", nullptr},
                   {"subject", "linus"}};
    auto first = publisher_post("/api/store/game-bans/v1/4201", ban);
    ASSERT_EQ(first->status, 200) << first->body;
    const json record = data_of(first);
    EXPECT_EQ(record["outcome"], "created");
    EXPECT_EQ(record["banId"].get<std::string>().rfind("gb_", 0), 0u);

    json lower = ban;
    lower["commandId"] = "6f9619ff-8b86-d011-b42d-00c04fc964ff";
    auto again = publisher_post("/api/store/game-bans/v1/4201", lower);
    ASSERT_EQ(again->status, 200);
    EXPECT_EQ(again->body, first->body);

    json changed = lower;
    changed["reasonCode"] = "cheating";
    auto conflict = publisher_post("/api/store/game-bans/v1/4201", changed);
    EXPECT_EQ(conflict->status, 409);
    EXPECT_EQ(error_of(conflict), "command_id_reused");

    auto state = get("/api/store/game-access/v1/4201/players/linus/ban", {{"X-Api-Key", kPublisherKey}});
    EXPECT_EQ(data_of(state)["ban"]["banId"], record["banId"]);

    const json score{{"category", "high-score"},
                     {"gameId", 4201},
                     {"requestId", "1b4e28ba-2fa1-11d2-883f-0016d3cca427"},
                     {"score", 100},
                     {"subject", "linus"}};
    auto scored = publisher_post("/api/store/rankings/v1/scores", score);
    ASSERT_EQ(scored->status, 200);
    EXPECT_EQ(publisher_post("/api/store/rankings/v1/scores", score)->body, scored->body);
    json other = score;
    other["score"] = 101;
    EXPECT_EQ(publisher_post("/api/store/rankings/v1/scores", other)->status, 409);
}

TEST_F(Simulator, CallsChangeTheState) {
    const std::string events = "/api/store/game-runtime/v1/4201/playtime/0F8FAD5B-D9CB-469F-A165-70867728950E/events";
    const httplib::Headers ada{{"Authorization", "Bearer demo-token-ada"}};
    auto start = post(events, ada, R"({"kind":"start","sequence":0})");
    ASSERT_EQ(start->status, 200) << start->body;
    EXPECT_EQ(data_of(start)["sessionId"], "0f8fad5b-d9cb-469f-a165-70867728950e");
    const int64_t before = data_of(start)["totalSeconds"];
    auto beat = post(events, ada, R"({"kind":"heartbeat","sequence":1})");
    EXPECT_EQ(data_of(beat)["totalSeconds"], before + 60);
    EXPECT_EQ(post(events, ada, R"({"kind":"heartbeat","sequence":1})")->body, beat->body);
    EXPECT_EQ(post(events, ada, R"({"kind":"end","sequence":1})")->status, 409);
    auto end = post(events, ada, R"({"kind":"end","sequence":2})");
    EXPECT_EQ(data_of(end)["active"], false);
    EXPECT_EQ(post(events, ada, R"({"kind":"heartbeat","sequence":3})")->status, 409);

    json score{{"category", "high-score"},
               {"gameId", 4201},
               {"requestId", "8c4cb5f6-7ae5-4d5e-9e0b-1c1f3f0e0a01"},
               {"score", 99999},
               {"subject", "ada"}};
    auto improved = data_of(publisher_post("/api/store/rankings/v1/scores", score));
    EXPECT_EQ(improved["improved"], true);
    score["requestId"] = "8c4cb5f6-7ae5-4d5e-9e0b-1c1f3f0e0a02";
    score["score"] = 5;
    auto kept = data_of(publisher_post("/api/store/rankings/v1/scores", score));
    EXPECT_EQ(kept["improved"], false);
    EXPECT_EQ(kept["bestScore"], 99999);
    auto standings = data_of(player_get("/api/store/game-runtime/v1/4201/rankings/high-score/standings?pageSize=2"));
    EXPECT_EQ(standings["viewer"], (json{{"state", "ranked"}, {"rank", 1}, {"score", 99999}}));
    EXPECT_EQ(standings["entries"][0]["isViewer"], true);
}

TEST_F(Simulator, InjectedFaultsApplyToTheirPathForTheirCount) {
    const std::string me = "/api/store/game-runtime/v1/4201/me";
    auto added = post("/_sim/faults", {}, json{{"path", me}, {"status", 503}, {"retryAfter", 7}, {"count", 1}}.dump());
    ASSERT_EQ(added->status, 201) << added->body;
    auto faulted = player_get(me);
    EXPECT_EQ(faulted->status, 503);
    EXPECT_EQ(faulted->get_header_value("Retry-After"), "7");
    EXPECT_EQ(error_of(faulted), "service_unavailable");
    EXPECT_EQ(player_get(me)->status, 200);

    post("/_sim/faults", {}, json{{"path", "/api/store/game-runtime/*"}, {"delayMs", 300}, {"count", -1}}.dump());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(player_get(me)->status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
    EXPECT_EQ(data_of(get("/_sim/faults")).size(), 1u);
    EXPECT_EQ(post("/_sim/faults/clear", {}, "")->status, 200);
    EXPECT_TRUE(data_of(get("/_sim/faults")).empty());

    auto bad = post("/_sim/faults", {}, json{{"path", "/_sim/journal"}, {"status", 500}}.dump());
    EXPECT_EQ(bad->status, 422);
}

// `curl -X POST URL` sends neither a body nor Content-Length: the body is
// empty, and the reply comes at once, not after the server's read time-out.
TEST_F(Simulator, BodilessRequestsAreAnsweredAtOnce) {
    struct bodiless_case {
        const char* request_line;
        const char* headers;  // besides Host and Connection
        const char* status_line;
    };
    const bodiless_case cases[] = {
        {"POST /_sim/reset", "", "HTTP/1.1 200 OK"},
        {"POST /_sim/reset", "Content-Length: 0\r\n", "HTTP/1.1 200 OK"},
        {"POST /_sim/reset", "Content-Length: 0\r\nContent-Type: application/json\r\n", "HTTP/1.1 200 OK"},
        {"POST /_sim/faults/clear", "", "HTTP/1.1 200 OK"},
        {"POST /_sim/faults/clear", "Content-Length: 0\r\n", "HTTP/1.1 200 OK"},
        {"DELETE /_sim/faults", "", "HTTP/1.1 200 OK"},
        {"DELETE /_sim/journal", "", "HTTP/1.1 200 OK"},
        // Routes that need a body refuse its absence as they refuse a wrong one.
        {"POST /_sim/faults", "", "HTTP/1.1 415 Unsupported Media Type"},
        {"POST /api/store/tickets/v1/redeem", "X-Api-Key: demo-publisher-key\r\n",
         "HTTP/1.1 415 Unsupported Media Type"},
    };
    const int port = sim_.port();
    for (const auto& c : cases) {
        post("/_sim/faults", {}, json{{"path", "/api/store/game-runtime/v1/4201/me"}, {"status", 503}}.dump());
        publisher_post("/api/store/server-reports/v1/4201/7",
                       json{{"capacity", nullptr}, {"generation", 1}, {"online", false}, {"players", 0}, {"sequence", 0}});
        ASSERT_FALSE(data_of(get("/_sim/state"))["games"][0]["servers"].empty());
        const auto started = std::chrono::steady_clock::now();
        const std::string reply = qg_test::exchange(
            port, std::string(c.request_line) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + c.headers + "Connection: close\r\n\r\n");
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << c.request_line;
        EXPECT_EQ(qg_test::status_line(reply), c.status_line) << c.request_line << " " << c.headers;
        if (std::string(c.status_line).find("200") == std::string::npos) continue;
        EXPECT_NE(reply.find("\r\n\r\n{\"data\":{},\"succeeded\":true}"), std::string::npos) << reply;
        // And it did what it says.
        const std::string route = c.request_line;
        if (route.find("/_sim/reset") != std::string::npos) {
            EXPECT_TRUE(data_of(get("/_sim/state"))["games"][0]["servers"].empty());
        } else if (route.find("/_sim/faults") != std::string::npos) {
            EXPECT_TRUE(data_of(get("/_sim/faults")).empty());
        } else {
            EXPECT_TRUE(data_of(get("/_sim/journal")).empty());
        }
        post("/_sim/faults/clear", {}, "");
    }
}

TEST_F(Simulator, JournalRecordsCallsWithoutAnySecret) {
    const std::string code = authorize();
    const json tokens = json::parse(token_request(redeem_body(code, kVerifier))->body);
    const std::string access = tokens["access_token"];
    const std::string refresh = tokens["refresh_token"];
    player_get("/api/store/game-runtime/v1/4201/me/friends?cursor=friends~50", access);
    publisher_post("/api/store/tickets/v1/redeem", json{{"ticket", "demo-ticket-ada"}});
    post("/connect/revoke", {}, "client_id=" + std::string(kClient) + "&token=" + refresh,
         "application/x-www-form-urlencoded");

    auto res = get("/_sim/journal");
    ASSERT_EQ(res->status, 200);
    const json entries = data_of(res);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[2]["caller"], "player:ada");
    EXPECT_EQ(entries[2]["query"]["cursor"], "friends~50");
    EXPECT_EQ(entries[3]["caller"], "publisher:Demo Studio");
    EXPECT_EQ(entries[3]["body"]["ticket"], "(masked)");
    const std::string text = res->body;
    for (const std::string& secret : {code, std::string(kVerifier), access, refresh, std::string(kPublisherKey),
                                      std::string("demo-ticket-ada")}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
}

TEST_F(Simulator, MalformedRequestsAreRefusedAndTheServerCarriesOn) {
    struct bad_case {
        const char* path;
        const char* type;
        const char* body;
        int status;
        const char* code;
    };
    const bad_case cases[] = {
        {"/api/store/game-bans/v1/4201", "application/json", "{not json", 400, "malformed_json"},
        {"/api/store/game-bans/v1/4201", "text/plain", "{}", 415, "unsupported_media_type"},
        {"/api/store/game-bans/v1/4201", "application/json", "[]", 422, "invalid_body"},
        {"/api/store/game-bans/v1/4201", "application/json", R"({"subject":"ada"})", 422, "missing_member"},
        {"/api/store/tickets/v1/redeem", "application/json", R"({"ticket":"demo-ticket-ada","extra":1})", 422,
         "unexpected_member"},
        {"/api/store/game-bans/v1/4201", "application/json",
         R"({"commandId":"x","explanation":null,"reasonCode":"a","reportId":null,"subject":"ada"})", 422,
         "invalid_command_id"},
        {"/api/store/rankings/v1/scores", "application/json",
         R"({"category":"high-score","gameId":4201,"requestId":"1b4e28ba-2fa1-11d2-883f-0016d3cca427","score":1.5,"subject":"ada"})",
         422, "invalid_score"},
        {"/api/store/server-reports/v1/4201/7", "application/json",
         R"({"capacity":null,"generation":1,"online":false,"players":3,"sequence":0})", 422, "invalid_players"},
        {"/api/store/tickets/v1/redeem", "application/json", R"({"ticket":"no-such-ticket"})", 404,
         "ticket_not_found"},
        {"/api/store/tickets/v1/redeem", "application/json", "\xff\xfe", 400, "malformed_json"},
    };
    for (const auto& c : cases) {
        auto res = post(c.path, {{"X-Api-Key", kPublisherKey}}, c.body, c.type);
        ASSERT_TRUE(res) << c.body;
        EXPECT_EQ(res->status, c.status) << c.body;
        EXPECT_EQ(error_of(res), c.code) << c.body;
    }
    auto deep = post("/api/store/tickets/v1/redeem", {{"X-Api-Key", kPublisherKey}},
                     std::string(100000, '[') + std::string(100000, ']'));
    EXPECT_EQ(deep->status, 422);
    EXPECT_EQ(get("/_sim/health")->status, 200);
}

}  // namespace
