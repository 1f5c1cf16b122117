// Lists paged with the store's own opaque cursors, passed back unchanged
// until the last page: every friend and every standing exactly once.
#include <set>
#include <string>

#include "sim_fixture.h"

namespace e2e {
namespace {

TEST_F(StoreSim, FriendsAndStandingsArePagedToTheEndWithTheStoresCursors) {
    const player_ptr ada = player();
    std::set<std::string> friends;
    std::string cursor;
    int pages = 0;
    // An empty cursor asks for the first page and is passed as NULL. The limit of ten pages keeps
    // a list that never ends from looping forever; the counts below then fail.
    do {
        const result_ptr r(qg_player_friends(ada.get(), cursor.empty() ? nullptr : cursor.c_str(), nullptr));
        const qg_friends_page* page = qg_result_friends(r.get());
        ASSERT_NE(page, nullptr) << outcome(r.get());
        for (size_t i = 0; i < page->count; ++i) friends.insert(page->friends[i]);
        // Copied because the page belongs to r, which is gone before the next request uses the
        // cursor.
        cursor = page->next_cursor != nullptr ? page->next_cursor : "";
    } while (!cursor.empty() && ++pages < 10);
    EXPECT_EQ(friends.size(), 120u);
    EXPECT_EQ(friends.count("grace"), 1u);
    EXPECT_EQ(friends.count("friend-0120"), 1u);

    json requests = journal();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].at("query"), nullptr);
    EXPECT_TRUE(requests[1].at("query").contains("cursor"));
    // Different queries show that the cursor moved on between the second and third page.
    EXPECT_NE(requests[1].at("query"), requests[2].at("query"));

    // Clearing makes the standings' requests start at index 0 again. The cursor is already empty,
    // as the first loop ran to its end.
    clear_journal();
    std::set<int> ranks;
    int viewer_rank = 0;
    pages = 0;
    do {
        const result_ptr r(
            qg_player_standings(ada.get(), "high-score", cursor.empty() ? nullptr : cursor.c_str(), 10, nullptr));
        const qg_standings* page = qg_result_standings(r.get());
        ASSERT_NE(page, nullptr) << outcome(r.get());
        // The viewer's own rank comes with every page, not just the one that lists it.
        EXPECT_EQ(page->viewer.rank, 8);
        EXPECT_EQ(page->viewer.score, 15200);
        for (size_t i = 0; i < page->count; ++i) {
            ranks.insert(page->entries[i].rank);
            if (page->entries[i].is_viewer) viewer_rank = page->entries[i].rank;
        }
        cursor = page->next_cursor != nullptr ? page->next_cursor : "";
    } while (!cursor.empty() && ++pages < 10);
    // Pages of ten give 10, 10 and 4 entries, hence the three requests below.
    EXPECT_EQ(ranks.size(), 24u);
    EXPECT_EQ(*ranks.rbegin(), 24);
    EXPECT_EQ(viewer_rank, 8);

    requests = journal();
    ASSERT_EQ(requests.size(), 3u);
    // The first request carries the page size alone; later ones repeat it beside the cursor.
    EXPECT_EQ(requests[0].at("query"), json({{"pageSize", "10"}}));
    EXPECT_EQ(requests[2].at("query").at("pageSize"), "10");
    EXPECT_TRUE(requests[2].at("query").contains("cursor"));
}

}  // namespace
}  // namespace e2e
