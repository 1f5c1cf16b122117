/*
 * Checks the play event call: the POST with its JSON body, the session read back from the reply,
 * and the arguments that are refused. play_session() supplies the good reply, and its session id
 * ties reply to call, since a reply that names another session is a protocol error. The sequence
 * number depends on the kind: a start is sent with 0, while a heartbeat or an end with 0 is
 * refused.
 */
#include <cstdint>
#include <string>

#include "player_fixture.h"

namespace player_test {
namespace {

// One id in two spellings. A reply is matched against the lower-case form, so kUpperSession is
// good as an argument but a fault in a reply.
constexpr const char* kSession = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kUpperSession = "0F8FAD5B-D9CB-469F-A165-70867728950E";

// The default id matches calls made with kSession, so a test that changes one field has just that
// one fault.
json play_session(const std::string& session_id = kSession) {
    return {{"sessionId", session_id}, {"gameId", kGame}, {"totalSeconds", 3600},
            {"active", true}, {"preview", false}};
}

TEST_P(PlayerService, PlaytimeSendsEachKindAsPostWithBody) {
    // The last row uses 9007199254740991, which is 2^53 - 1. Up to there a double holds every
    // integer exactly, and the next number is refused as an argument below.
    const struct {
        int kind;
        uint64_t sequence;
        const char* body;
    } cases[] = {
        {QG_PLAY_START, 0, R"({"kind":"start","sequence":0})"},
        {QG_PLAY_HEARTBEAT, 7, R"({"kind":"heartbeat","sequence":7})"},
        {QG_PLAY_END, 9007199254740991ULL, R"({"kind":"end","sequence":9007199254740991})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto r = answer(play_session(), [&] {
            return QG_IN_FORM(qg_player_playtime, player, kSession, c.kind, c.sequence, nullptr);
        });
        const auto sent = server.last_request();
        // This is 1 in each round and not a running total, so the count has to start over with
        // every answer().
        EXPECT_EQ(server.request_count(), 1u);
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.target, runtime(std::string("/playtime/") + kSession + "/events"));
        EXPECT_EQ(sent.header("Authorization"), std::string("Bearer ") + kToken);
        // A player call identifies itself by the bearer token alone; the publisher key header must
        // be absent.
        EXPECT_FALSE(sent.has_header("X-Api-Key"));
        EXPECT_EQ(sent.header("Content-Type"), "application/json");
        // The body is compared as text, so key order and the lack of spaces are part of what is
        // expected.
        EXPECT_EQ(sent.body, c.body);
        EXPECT_EQ(qg_result_error(r.get()), QG_OK);
    }
}

TEST_P(PlayerService, PlaytimeReadsSessionFieldByField) {
    json data = play_session();
    // Both flags are the opposite of the play_session() defaults, so a swapped or fixed value
    // would show, and the total is the largest signed 64-bit number.
    data["totalSeconds"] = 9223372036854775807LL;
    data["active"] = false;
    data["preview"] = true;
    const auto r =
        answer(data, [&] { return QG_IN_FORM(qg_player_playtime, player, kSession, QG_PLAY_END, 12, nullptr); });
    ASSERT_EQ(qg_result_error(r.get()), QG_OK);
    const qg_play_session* play = qg_result_play(r.get());
    ASSERT_NE(play, nullptr);
    EXPECT_STREQ(play->session_id, kSession);
    EXPECT_EQ(play->game_id, kGame);
    EXPECT_EQ(play->total_seconds, INT64_MAX);
    EXPECT_EQ(play->active, 0);
    EXPECT_EQ(play->preview, 1);
}

// The id goes out as written; the service answers with its lower-case form.
TEST_P(PlayerService, PlaytimeUpperCaseSessionId) {
    const auto r = answer(play_session(kSession), [&] {
        return QG_IN_FORM(qg_player_playtime, player, kUpperSession, QG_PLAY_HEARTBEAT, 1, nullptr);
    });
    EXPECT_EQ(server.last_request().target, runtime(std::string("/playtime/") + kUpperSession + "/events"));
    const qg_play_session* play = qg_result_play(r.get());
    ASSERT_NE(play, nullptr);
    EXPECT_STREQ(play->session_id, kSession);

    // The echo is byte for byte what was sent and still fails, because the reply is held against
    // the lower-case id and not against the argument.
    const auto echoed = answer(play_session(kUpperSession), [&] {
        return QG_IN_FORM(qg_player_playtime, player, kUpperSession, QG_PLAY_HEARTBEAT, 1, nullptr);
    });
    EXPECT_EQ(qg_result_error(echoed.get()), QG_PROTOCOL);
    EXPECT_EQ(qg_http_status(echoed.get()), 200);
}

TEST_P(PlayerService, PlaytimeArgumentFaultsSendNothing) {
    // The first rows break the id: null, empty, all zeros, in braces, without hyphens, with a
    // hyphen one place early, with the non-hex digit "g", and one digit short. The others have a
    // good id and break the kind or the sequence: a start with 1, a heartbeat or end with 0, kinds
    // 3 and -1, and sequences from 2^53 upwards.
    const struct {
        const char* session;
        int kind;
        uint64_t sequence;
    } cases[] = {
        {nullptr, QG_PLAY_START, 0},
        {"", QG_PLAY_START, 0},
        {"00000000-0000-0000-0000-000000000000", QG_PLAY_START, 0},
        {"{0f8fad5b-d9cb-469f-a165-70867728950e}", QG_PLAY_START, 0},
        {"0f8fad5bd9cb469fa16570867728950e", QG_PLAY_START, 0},
        {"0f8fad5-bd9cb-469f-a165-70867728950e", QG_PLAY_START, 0},
        {"0f8fad5b-d9cb-469f-a165-70867728950g", QG_PLAY_START, 0},
        {"0f8fad5b-d9cb-469f-a165-70867728950", QG_PLAY_START, 0},
        {kSession, QG_PLAY_START, 1},
        {kSession, QG_PLAY_HEARTBEAT, 0},
        {kSession, QG_PLAY_END, 0},
        {kSession, 3, 1},
        {kSession, -1, 1},
        {kSession, QG_PLAY_HEARTBEAT, 9007199254740992ULL},
        {kSession, QG_PLAY_HEARTBEAT, UINT64_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.session ? c.session : "NULL") + " kind " + std::to_string(c.kind) +
                     " sequence " + std::to_string(c.sequence));
        expect_refused([&] { return QG_IN_FORM(qg_player_playtime, player, c.session, c.kind, c.sequence, nullptr); });
    }
    // An empty session id is refused even before the handle is looked at.
    expect_refused([&] { return QG_IN_FORM(qg_player_playtime, nullptr, "", QG_PLAY_START, 0, nullptr); });
    expect_refused([&] { return QG_IN_FORM(qg_player_playtime, nullptr, nullptr, QG_PLAY_START, 0, nullptr); });
    // The id is good this time, so the null handle alone must be enough for the refusal.
    expect_refused([&] { return QG_IN_FORM(qg_player_playtime, nullptr, kSession, QG_PLAY_START, 0, nullptr); });
}

TEST_P(PlayerService, PlaytimeFaultsAreProtocol) {
    // The second session id differs from kSession in its first digit only. A total of 60.0 fails
    // for being a floating-point number, not for its size.
    const std::vector<reply_fault> faults = {
        {"", json(nullptr)},
        {"", json::array()},
        {"/sessionId", json(kUpperSession)},
        {"/sessionId", json("1f8fad5b-d9cb-469f-a165-70867728950e")},
        {"/sessionId", json("")},
        {"/sessionId", std::nullopt},
        {"/gameId", json(4022)},
        {"/gameId", std::nullopt},
        {"/totalSeconds", json(-1)},
        {"/totalSeconds", json(60.0)},
        {"/totalSeconds", std::nullopt},
        {"/active", json(1)},
        {"/active", std::nullopt},
        {"/preview", json(nullptr)},
        {"/preview", std::nullopt},
    };
    expect_protocol_for_each(play_session(), faults, [&] {
        return QG_IN_FORM(qg_player_playtime, player, kSession, QG_PLAY_HEARTBEAT, 2, nullptr);
    });
}

}  // namespace
}  // namespace player_test
