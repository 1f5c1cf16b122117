/*
 * Covers two player calls: the list of ranking definitions, and a page of standings for one
 * ranking code. kRankings and standings() give well-formed replies, which the tests read field by
 * field or spoil one place at a time. The standings tests follow a call from its arguments through
 * the query string to the page, and the viewer's own place has a separate table because its fields
 * depend on each other. A result answers only to its own accessor of the two: asking a rankings
 * result for standings, or the reverse, gives null.
 */
#include <climits>
#include <string>

#include "player_fixture.h"

namespace player_test {
namespace {

// The two definitions differ in every field, so a mixed-up order would show, and the second has
// the null unit that must be accepted.
const json kRankings = json::parse(R"([
    {"code": "high_score", "title": "High score", "order": "descending", "unit": "points"},
    {"code": "speed-run", "title": "Speed run", "order": "ascending", "unit": null}])");

// Every field follows from the rank: entry(3) is "Player 3", "p3" with score 997 and isViewer
// true. That agrees with the viewer block in standings(), so the two have to be changed together.
json entry(int rank) {
    return {{"rank", rank},
            {"displayName", "Player " + std::to_string(rank)},
            {"handle", "p" + std::to_string(rank)},
            {"score", 1000 - rank},
            {"isViewer", rank == 3}};
}

// Ranks start at 1, so entries[i] holds rank i + 1. The viewer stays at rank 3 even when count is
// smaller; StandingsQueryForms accepts such a one-entry page, so the viewer need not be among the
// entries.
json standings(size_t count) {
    json data = json::parse(R"({
        "gameId": 4021,
        "category": {"code": "high_score", "title": "High score", "order": "descending", "unit": "points"},
        "nextCursor": "page-2",
        "viewer": {"state": "ranked", "rank": 3, "score": 997}})");
    // Set even when count is 0, because an empty page needs an empty array; a missing key is a
    // fault.
    data["entries"] = json::array();
    for (size_t i = 1; i <= count; ++i) data["entries"].push_back(entry(static_cast<int>(i)));
    return data;
}

TEST_P(PlayerService, RankingsSendsGetAndReadsDefinitionsInOrder) {
    const auto r = answer(kRankings, [&] { return QG_IN_FORM(qg_player_rankings, player, nullptr); });
    expect_player_get(runtime("/rankings"));
    ASSERT_EQ(qg_result_error(r.get()), QG_OK);
    const qg_rankings* rankings = qg_result_rankings(r.get());
    ASSERT_NE(rankings, nullptr);
    ASSERT_EQ(rankings->count, 2u);
    EXPECT_STREQ(rankings->rankings[0].code, "high_score");
    EXPECT_STREQ(rankings->rankings[0].title, "High score");
    EXPECT_STREQ(rankings->rankings[0].order, "descending");
    EXPECT_STREQ(rankings->rankings[0].unit, "points");
    EXPECT_STREQ(rankings->rankings[1].code, "speed-run");
    EXPECT_STREQ(rankings->rankings[1].title, "Speed run");
    EXPECT_STREQ(rankings->rankings[1].order, "ascending");
    EXPECT_EQ(rankings->rankings[1].unit, nullptr);
    // The result holds rankings, so the standings accessor must not offer a page.
    EXPECT_EQ(qg_result_standings(r.get()), nullptr);
}

TEST_P(PlayerService, RankingsEmptyAndLongLists) {
    const auto empty = answer(json::array(), [&] { return QG_IN_FORM(qg_player_rankings, player, nullptr); });
    const qg_rankings* none = qg_result_rankings(empty.get());
    // No definitions is still a valid answer: the view exists, with a count of 0 and a null array.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->count, 0u);
    EXPECT_EQ(none->rankings, nullptr);

    // No upper bound on definitions; every text stays where the view points.
    json many = json::array();
    for (int i = 0; i < 300; ++i) {
        many.push_back({{"code", "c" + std::to_string(i)}, {"title", "T"}, {"order", "o"}, {"unit", nullptr}});
    }
    const auto r = answer(many, [&] { return QG_IN_FORM(qg_player_rankings, player, nullptr); });
    const qg_rankings* rankings = qg_result_rankings(r.get());
    ASSERT_NE(rankings, nullptr);
    ASSERT_EQ(rankings->count, 300u);
    // The codes run from c0 to c299 and are short enough for common std::string implementations to
    // keep inside the object. Pointers taken before a growing list has settled would then go
    // stale, which is why every entry is checked.
    for (size_t i = 0; i < rankings->count; ++i) {
        EXPECT_EQ(rankings->rankings[i].code, "c" + std::to_string(i));
    }
}

TEST_P(PlayerService, RankingsFaultsAreProtocol) {
    // The index in the pointer picks the definition, and one bad definition is enough to fail the
    // whole list. A null unit is accepted, so the list has only the missing, empty and non-text
    // forms of it.
    const std::vector<reply_fault> faults = {
        {"", json::object()},
        {"", json(nullptr)},
        {"/0", json(5)},
        {"/0", json::array()},
        {"/0/code", std::nullopt},
        {"/0/code", json("")},
        {"/1/title", json("")},
        {"/1/title", json(nullptr)},
        {"/0/order", json(nullptr)},
        {"/0/order", with_nul()},
        {"/1/unit", std::nullopt},
        {"/1/unit", json("")},
        {"/1/unit", json(1)},
    };
    expect_protocol_for_each(kRankings, faults, [&] { return QG_IN_FORM(qg_player_rankings, player, nullptr); });
}

TEST_P(PlayerService, StandingsQueryForms) {
    // A page size of 0 means that pageSize is left out, not sent as 0. With both values given, the
    // cursor comes first, and "c/1 =" goes out as "c%2F1%20%3D".
    const struct {
        const char* cursor;
        int page_size;
        const char* query;
    } cases[] = {
        {nullptr, 0, ""},
        {nullptr, 1, "?pageSize=1"},
        {nullptr, 10, "?pageSize=10"},
        {nullptr, 50, "?pageSize=50"},
        {"c/1 =", 0, "?cursor=c%2F1%20%3D"},
        {"c/1 =", 10, "?cursor=c%2F1%20%3D&pageSize=10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const auto r = answer(standings(1), [&] {
            return QG_IN_FORM(qg_player_standings, player, "high_score", c.cursor, c.page_size, nullptr);
        });
        expect_player_get(runtime("/rankings/high_score/standings") + c.query);
        EXPECT_NE(qg_result_standings(r.get()), nullptr);
    }
    // The same upper bound of 2048 bytes as for the friends cursor.
    const std::string longest_cursor(2048, 'c');
    answer(standings(1),
           [&] { return QG_IN_FORM(qg_player_standings, player, "high_score", longest_cursor.c_str(), 0, nullptr); });
    expect_player_get(runtime("/rankings/high_score/standings?cursor=" + longest_cursor));
}

// "top_10-all" has lower-case letters, digits, an underscore and a hyphen, all of which are
// allowed, and 64 characters is the longest code. Upper case, dots, spaces and slashes are refused
// in the next test.
TEST_P(PlayerService, StandingsCodeRule) {
    const std::string longest(64, 'a');
    for (const std::string& code : {std::string("top_10-all"), longest}) {
        // The reply still names "high_score" as its category and the result is dropped, so this
        // test checks the request alone.
        answer(standings(1),
               [&] { return QG_IN_FORM(qg_player_standings, player, code.c_str(), nullptr, 0, nullptr); });
        expect_player_get(runtime("/rankings/" + code + "/standings"));
    }
}

TEST_P(PlayerService, StandingsArgumentFaultsSendNothing) {
    // The table below keeps only the c_str() pointers, so these strings need names that live as
    // long as it does.
    const std::string too_long_code(65, 'a');
    const std::string too_long_cursor(2049, 'c');
    // Each row has one bad argument among good ones. Page sizes run from 0 to 50, so 51 and -1 lie
    // just outside, and an empty cursor is refused while a null one is fine.
    const struct {
        const char* code;
        const char* cursor;
        int page_size;
    } cases[] = {
        {"high_score", nullptr, 51},
        {"high_score", nullptr, -1},
        {"high_score", nullptr, INT_MIN},
        {nullptr, nullptr, 0},
        {"", nullptr, 0},
        {"High_score", nullptr, 0},
        {"high.score", nullptr, 0},
        {"high score", nullptr, 0},
        {"high/score", nullptr, 0},
        {too_long_code.c_str(), nullptr, 0},
        {"high_score", "", 0},
        {"high_score", too_long_cursor.c_str(), 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code ? c.code : "NULL") + " " + std::to_string(c.page_size));
        expect_refused([&] { return QG_IN_FORM(qg_player_standings, player, c.code, c.cursor, c.page_size, nullptr); });
    }
    expect_refused([&] { return QG_IN_FORM(qg_player_standings, nullptr, "high_score", nullptr, 0, nullptr); });
    expect_refused([&] { return QG_IN_FORM(qg_player_rankings, nullptr, nullptr); });
}

TEST_P(PlayerService, StandingsReadsFullPageFieldByField) {
    json data = standings(50);
    // An empty display name and a null handle are both accepted, and they must come out
    // differently: one as an empty text, the other as a null pointer.
    data["entries"][0]["displayName"] = "";
    data["entries"][0]["handle"] = nullptr;
    // Scores reach from -(2^53 - 1) to 2^53 - 1. Both ends are read back exactly here, and one
    // step beyond either is in the fault list.
    data["entries"][1]["score"] = 9007199254740991LL;
    data["entries"][2]["score"] = -9007199254740991LL;
    const auto r =
        answer(data, [&] { return QG_IN_FORM(qg_player_standings, player, "high_score", nullptr, 50, nullptr); });
    ASSERT_EQ(qg_result_error(r.get()), QG_OK);
    const qg_standings* page = qg_result_standings(r.get());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->game_id, kGame);
    EXPECT_STREQ(page->category.code, "high_score");
    EXPECT_STREQ(page->category.title, "High score");
    EXPECT_STREQ(page->category.order, "descending");
    EXPECT_STREQ(page->category.unit, "points");
    EXPECT_STREQ(page->next_cursor, "page-2");
    EXPECT_STREQ(page->viewer.state, "ranked");
    EXPECT_EQ(page->viewer.rank, 3);
    EXPECT_EQ(page->viewer.score, 997);
    ASSERT_EQ(page->count, 50u);
    EXPECT_STREQ(page->entries[0].display_name, "");  // empty, not absent
    EXPECT_EQ(page->entries[0].handle, nullptr);
    EXPECT_EQ(page->entries[1].score, 9007199254740991LL);
    EXPECT_EQ(page->entries[2].score, -9007199254740991LL);
    // The first three entries carry the edits above, so the regular pattern starts at index 3,
    // which must be rank 4, "Player 4", "p4" and score 996.
    for (size_t i = 3; i < page->count; ++i) {
        const int rank = static_cast<int>(i + 1);
        EXPECT_EQ(page->entries[i].rank, rank);
        EXPECT_EQ(page->entries[i].display_name, "Player " + std::to_string(rank));
        EXPECT_EQ(page->entries[i].handle, "p" + std::to_string(rank));
        EXPECT_EQ(page->entries[i].score, 1000 - rank);
    }
    // entry() marks rank 3 alone as the viewer, which is index 2; the neighbour at index 3 shows
    // that the flag is read per entry.
    EXPECT_EQ(page->entries[2].is_viewer, 1);
    EXPECT_EQ(page->entries[3].is_viewer, 0);
    EXPECT_EQ(qg_result_rankings(r.get()), nullptr);
}

// The last page is known by its null cursor. The count says nothing about that on its own, as both
// are sent separately.
TEST_P(PlayerService, StandingsEmptyPageAndLastPage) {
    json data = standings(0);
    data["nextCursor"] = nullptr;
    data["category"]["unit"] = nullptr;
    const auto r = answer(data, [&] { return QG_IN_FORM(qg_player_standings, player, "high_score", "p", 0, nullptr); });
    const qg_standings* page = qg_result_standings(r.get());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->count, 0u);
    EXPECT_EQ(page->entries, nullptr);
    EXPECT_EQ(page->next_cursor, nullptr);
    EXPECT_EQ(page->category.unit, nullptr);
}

// The viewer has a place only with both rank and score; "ranked" without
// them is a contradiction, any other state without them means no place.
TEST_P(PlayerService, StandingsViewerRule) {
    // The rank key is always needed, though it may be null, and then the score is not looked at:
    // even the text "not read" passes. Once the rank is a number, the score key must be there too,
    // so an unranked viewer with rank 4 fails without a score but passes with a null one. "Ranked"
    // counts as another state, since the comparison respects case. Rows that are not accepted
    // never use their last two values.
    const struct {
        const char* viewer;
        bool accepted;
        int rank;
        int64_t score;
    } cases[] = {
        {R"({"state": "ranked", "rank": 3, "score": 120})", true, 3, 120},
        {R"({"state": "provisional", "rank": 4, "score": -7})", true, 4, -7},
        {R"({"state": "unranked", "rank": null})", true, 0, 0},
        {R"({"state": "unranked", "rank": null, "score": "not read"})", true, 0, 0},
        {R"({"state": "unranked", "rank": 4, "score": null})", true, 0, 0},
        {R"({"state": "Ranked", "rank": null})", true, 0, 0},
        {R"({"state": "ranked", "rank": null, "score": 5})", false, 0, 0},
        {R"({"state": "ranked", "rank": 3, "score": null})", false, 0, 0},
        {R"({"state": "ranked", "rank": null})", false, 0, 0},
        {R"({"state": "unranked", "rank": 4})", false, 0, 0},
        {R"({"state": "unranked"})", false, 0, 0},
        {R"({"state": "ranked", "rank": 0, "score": 1})", false, 0, 0},
        {R"({"state": "ranked", "rank": 1, "score": 9007199254740992})", false, 0, 0},
        {R"({"state": "", "rank": null})", false, 0, 0},
        {R"({"rank": null})", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.viewer);
        json data = standings(1);
        // Replaces the viewer as a whole, so a key left out of the row is also missing from the
        // reply.
        data["viewer"] = json::parse(c.viewer);
        const auto r =
            answer(data, [&] { return QG_IN_FORM(qg_player_standings, player, "high_score", nullptr, 0, nullptr); });
        // A contradictory viewer fails the entire page, not just the viewer block, while the HTTP
        // status stays 200.
        if (!c.accepted) {
            EXPECT_EQ(qg_result_error(r.get()), QG_PROTOCOL);
            EXPECT_EQ(qg_http_status(r.get()), 200);
            continue;
        }
        const qg_standings* page = qg_result_standings(r.get());
        ASSERT_NE(page, nullptr);
        // The state is passed on as the service wrote it, including values such as "provisional".
        EXPECT_EQ(page->viewer.state, data["viewer"]["state"].get<std::string>());
        // Without a complete place both numbers are 0: rank 4 with a null score comes out as rank
        // 0, not as 4.
        EXPECT_EQ(page->viewer.rank, c.rank);
        EXPECT_EQ(page->viewer.score, c.score);
    }
}

TEST_P(PlayerService, StandingsFaultsAreProtocol) {
    // displayName may be empty and handle may be null, as the full-page test shows, but neither
    // key may be missing. A rank starts at 1 and must be an integer, so 0 and 1.0 both fail.
    const std::vector<reply_fault> faults = {
        {"", json(nullptr)},
        {"", json::array()},
        {"/gameId", json(4022)},
        {"/gameId", std::nullopt},
        {"/category", json(nullptr)},
        {"/category", std::nullopt},
        {"/category/title", json("")},
        {"/category/unit", std::nullopt},
        {"/entries", standings(51)["entries"]},
        {"/entries", json::object()},
        {"/entries", json(nullptr)},
        {"/entries", std::nullopt},
        {"/entries/0", json(1)},
        {"/entries/0/rank", json(0)},
        {"/entries/0/rank", json(1.0)},
        {"/entries/0/rank", std::nullopt},
        {"/entries/1/displayName", std::nullopt},
        {"/entries/1/displayName", json(5)},
        {"/entries/1/displayName", with_nul()},
        {"/entries/1/handle", std::nullopt},
        {"/entries/1/score", json(9007199254740992LL)},
        {"/entries/1/score", json(-9007199254740992LL)},
        {"/entries/1/score", json(1.5)},
        {"/entries/1/score", json(nullptr)},
        {"/entries/1/isViewer", json(0)},
        {"/entries/1/isViewer", std::nullopt},
        {"/nextCursor", json("")},
        {"/nextCursor", std::nullopt},
        {"/viewer", json(nullptr)},
        {"/viewer", std::nullopt},
    };
    // Three entries make sure that the pointers to entries 0 and 1 have something to change. The
    // page size is 0 here, so the limit of 50 entries holds even when the caller asked for no
    // size.
    expect_protocol_for_each(standings(3), faults, [&] {
        return QG_IN_FORM(qg_player_standings, player, "high_score", nullptr, 0, nullptr);
    });
}

}  // namespace
}  // namespace player_test
