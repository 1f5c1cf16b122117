/*
 * Checks how player and publisher handles are opened and closed: which arguments are refused, what
 * happens to the out pointer, and what a handle stores. The accepted case looks inside the opaque
 * handle through its client_handle base.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/client_handle.h"

namespace {

constexpr const char* kUrl = "https://store.example:8443/";

TEST(OpenHandle, NullOutIsInvalidRequest) {
    EXPECT_EQ(qg_player_open(kUrl, 1, "token", nullptr), QG_INVALID_REQUEST);
    EXPECT_EQ(qg_publisher_open(nullptr, 0, nullptr, nullptr), QG_INVALID_REQUEST);
}

TEST(OpenHandle, EveryRefusalLeavesTheOutPointerNull) {
    const struct {
        const char* url;
        int game_id;
        const char* credential;
    } cases[] = {
        {kUrl, 0, "token"},
        {kUrl, -5, "token"},
        {"not a url", 0, "token"},  // the game id is checked first
        {kUrl, 1, nullptr},
        {kUrl, 1, ""},
        {kUrl, 1, "to\tken"},
        {kUrl, 1, "to\nken"},
        {kUrl, 1, "to\x7Fken"},
        {"http://store.example", 1, "token"},
        {nullptr, 1, "token"},
    };
    for (const auto& c : cases) {
        // A non-null start value, never dereferenced, so finding nullptr afterwards proves that
        // the refused call wrote it.
        auto* sentinel = reinterpret_cast<qg_player*>(0x1);
        qg_player* player = sentinel;
        EXPECT_EQ(qg_player_open(c.url, c.game_id, c.credential, &player), QG_INVALID_REQUEST);
        EXPECT_EQ(player, nullptr);
        qg_publisher* publisher = reinterpret_cast<qg_publisher*>(0x1);
        EXPECT_EQ(qg_publisher_open(c.url, c.game_id, c.credential, &publisher), QG_INVALID_REQUEST);
        EXPECT_EQ(publisher, nullptr);
    }
}

TEST(OpenHandle, StoresTheNormalisedUrlAndTheCredentialByteForByte) {
    // Holds a two-byte UTF-8 letter, a space and a lone 0x80, which is not valid UTF-8. All are
    // accepted, unlike the tab, newline and 0x7F refused above.
    const char* token = "tok\xC3\xA9n \x80";
    qg_player* player = nullptr;
    ASSERT_EQ(qg_player_open(kUrl, 42, token, &player), QG_OK);
    ASSERT_NE(player, nullptr);
    const auto& handle = static_cast<const qg::client_handle&>(*player);
    // The trailing slash of kUrl is gone and the port is kept.
    EXPECT_EQ(handle.base_url, "https://store.example:8443");
    EXPECT_EQ(handle.game_id, 42);
    EXPECT_EQ(handle.credential, token);
    qg_player_close(player);
}

TEST(OpenHandle, CloseAcceptsNull) {
    qg_player_close(nullptr);
    qg_publisher_close(nullptr);
}

}  // namespace
