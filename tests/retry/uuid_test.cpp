// New ids: their text form, that they differ, and the buffers refused.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "quorvel_game.h"
#include "transport/checks.h"

namespace {

// 8-4-4-4-12 lower-case hex digits, version 4, RFC 4122 variant.
void expect_version4_text(const std::string& id) {
    ASSERT_EQ(id.size(), 36u) << id;
    for (size_t i = 0; i < id.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            EXPECT_EQ(id[i], '-') << id;
        } else {
            EXPECT_NE(std::strchr("0123456789abcdef", id[i]), nullptr) << id << " at " << i;
        }
    }
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::strchr("89ab", id[19]), nullptr) << id;
}

TEST(UuidNew, DrawsDistinctVersion4TextsTheLibraryAcceptsAsIds) {
    std::set<std::string> seen;
    std::set<char> variant_digits;
    for (int i = 0; i < 4000; ++i) {
        char id[37];
        std::memset(id, 'x', sizeof id);
        ASSERT_EQ(qg_uuid_new(id, sizeof id), QG_OK);
        ASSERT_EQ(id[36], '\0');
        expect_version4_text(id);
        if (HasFailure()) return;
        EXPECT_EQ(qg::check_uuid(id, "id"), id);  // the rule every call's ids meet, unchanged
        variant_digits.insert(id[19]);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 4000u);
    EXPECT_EQ(variant_digits.size(), 4u);  // the variant's two free bits are random too
}

TEST(UuidNew, RefusesNullAndShortBuffersLeavingThemEmpty) {
    const struct {
        const char* name;
        bool null_buffer;
        size_t size;
        int expected;
    } cases[] = {
        {"NULL buffer", true, 37, QG_INVALID_REQUEST},
        {"size 0", false, 0, QG_INVALID_REQUEST},
        {"size 1", false, 1, QG_INVALID_REQUEST},
        {"no room for the NUL", false, 36, QG_INVALID_REQUEST},
        {"exact size", false, 37, QG_OK},
        {"larger buffer", false, 64, QG_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(qg_uuid_new(c.null_buffer ? nullptr : buffer, c.size), c.expected);
        if (c.expected == QG_OK) {
            expect_version4_text(buffer);
            EXPECT_EQ(buffer[36], '\0');
            EXPECT_EQ(buffer[37], 'x');  // nothing written past the NUL
        } else if (c.size == 0 || c.null_buffer) {
            EXPECT_EQ(buffer[0], 'x');  // not one byte it was not given
        } else {
            EXPECT_EQ(buffer[0], '\0');
            EXPECT_EQ(buffer[1], 'x');
        }
    }
}

}  // namespace
