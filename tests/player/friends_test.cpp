/*
 * Checks the friends listing through both the player and the publisher handle, from the request
 * target with its optional cursor to the page read out of the reply. friends_page() builds a
 * well-formed page of a chosen size, used as it is or as the base to which each reply fault is
 * applied. Null and empty are kept apart throughout: a null cursor asks for the first page while
 * an empty one is refused, and an empty friend id is accepted while a null one is not.
 */
#include <string>

#include "player_fixture.h"

namespace player_test {
namespace {

// Ids are numbered from 0, so each can be checked by its position. The size is not limited here,
// which lets FriendsPageFaultsAreProtocol build a list of 51.
json friends_page(size_t count) {
    json friends = json::array();
    for (size_t i = 0; i < count; ++i) friends.push_back("friend-" + std::to_string(i));
    return {{"friends", friends}, {"self", "me-1"}, {"nextCursor", "page-2"}};
}

TEST_P(PlayerService, PlayerFriendsFirstPageHasNoQuery) {
    const json data = json::parse(R"({"friends": ["f-1", "", "f-3"], "self": "me-1", "nextCursor": null})");
    // With a null cursor the target must end at "/me/friends", without even a bare "?".
    const auto r = answer(data, [&] { return QG_IN_FORM(qg_player_friends, player, nullptr, nullptr); });
    expect_player_get(runtime("/me/friends"));
    ASSERT_EQ(qg_result_error(r.get()), QG_OK);
    const qg_friends_page* page = qg_result_friends(r.get());
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(page->self, "me-1");
    ASSERT_EQ(page->count, 3u);
    EXPECT_STREQ(page->friends[0], "f-1");
    EXPECT_STREQ(page->friends[1], "");  // an empty id is listed as it came
    EXPECT_STREQ(page->friends[2], "f-3");
    EXPECT_EQ(page->next_cursor, nullptr);
}

TEST_P(PlayerService, PublisherFriendsSendsSubjectAndEncodedCursor) {
    const json data = json::parse(R"({"friends": [], "self": null, "nextCursor": "c+2/="})");
    // The space becomes %20 and "/", "+" and "=" are escaped, while "~" goes out as it is. An
    // unescaped "+" could be read as a space in a query. The cursor in the reply, "c+2/=", is
    // handed back unencoded, since encoding happens when it is sent.
    const auto r =
        answer(data, [&] { return QG_IN_FORM(qg_publisher_friends, publisher, "sub 1", "a/b+c=d e~", nullptr); });
    expect_publisher_get(game_access("sub%201/friends?cursor=a%2Fb%2Bc%3Dd%20e~"));
    ASSERT_EQ(qg_result_error(r.get()), QG_OK);
    const qg_friends_page* page = qg_result_friends(r.get());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->self, nullptr);
    EXPECT_EQ(page->count, 0u);
    // As with the other lists, no entries means a null array and a count of 0.
    EXPECT_EQ(page->friends, nullptr);
    EXPECT_STREQ(page->next_cursor, "c+2/=");
}

// A cursor may have up to 2048 bytes. The empty cursor is refused rather than taken as "first
// page", so a caller has to pass null for that.
TEST_P(PlayerService, FriendsCursorLimits) {
    const std::string longest(2048, 'c');
    // The result is dropped because only the request matters here.
    answer(friends_page(1), [&] { return QG_IN_FORM(qg_player_friends, player, longest.c_str(), nullptr); });
    expect_player_get(runtime("/me/friends?cursor=" + longest));

    const std::string too_long(2049, 'c');
    for (const char* cursor : {"", too_long.c_str()}) {
        SCOPED_TRACE(std::string(cursor).size());
        expect_refused([&] { return QG_IN_FORM(qg_player_friends, player, cursor, nullptr); });
        expect_refused([&] { return QG_IN_FORM(qg_publisher_friends, publisher, "sub-1", cursor, nullptr); });
    }
}

TEST_P(PlayerService, FriendsArgumentFaultsSendNothing) {
    expect_refused([&] { return QG_IN_FORM(qg_player_friends, nullptr, nullptr, nullptr); });
    expect_refused([&] { return QG_IN_FORM(qg_publisher_friends, nullptr, "sub-1", nullptr, nullptr); });
    // An invalid subject is refused whatever the cursor.
    const std::string too_long(129, 's');
    // Five bad subjects with three cursors each make 15 calls, so neither a usable cursor nor a
    // second bad argument changes the outcome.
    for (const char* subject : {"", ".", "..", too_long.c_str(), static_cast<const char*>(nullptr)}) {
        for (const char* cursor : {static_cast<const char*>(nullptr), "next", ""}) {
            expect_refused([&] { return QG_IN_FORM(qg_publisher_friends, publisher, subject, cursor, nullptr); });
        }
    }
}

// Fifty is the largest page; the fault list below has the first size that fails, 51.
TEST_P(PlayerService, FullPageOfFiftyFriends) {
    const auto r = answer(friends_page(50), [&] { return QG_IN_FORM(qg_player_friends, player, nullptr, nullptr); });
    const qg_friends_page* page = qg_result_friends(r.get());
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->count, 50u);
    for (size_t i = 0; i < page->count; ++i) {
        // The std::string on the right makes this a comparison of text and not of pointer
        // addresses.
        EXPECT_EQ(page->friends[i], "friend-" + std::to_string(i));
    }
    EXPECT_STREQ(page->next_cursor, "page-2");
}

TEST_P(PlayerService, FriendsPageFaultsAreProtocol) {
    // An empty text at "/friends/0" is not listed because it is a valid entry, but an empty "self"
    // or "nextCursor" is a fault: those two are either null or a real text.
    const std::vector<reply_fault> faults = {
        {"", json(nullptr)},
        {"", json::array()},
        {"/friends", friends_page(51)["friends"]},
        {"/friends", json(nullptr)},
        {"/friends", json::object()},
        {"/friends", std::nullopt},
        {"/friends/0", json(7)},
        {"/friends/0", json(nullptr)},
        {"/friends/0", with_nul()},  // would reach the caller cut short
        {"/self", std::nullopt},
        {"/self", json("")},
        {"/self", json(5)},
        {"/self", with_nul()},
        {"/nextCursor", std::nullopt},
        {"/nextCursor", json("")},
        {"/nextCursor", json(false)},
    };
    expect_protocol_for_each(friends_page(2), faults,
                             [&] { return QG_IN_FORM(qg_player_friends, player, nullptr, nullptr); });
    expect_protocol_for_each(friends_page(2), faults,
                             [&] { return QG_IN_FORM(qg_publisher_friends, publisher, "sub-1", "cursor-1", nullptr); });
}

}  // namespace
}  // namespace player_test
