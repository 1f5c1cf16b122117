// qg_version and qg_version_number tell the version the library was built as,
// and the two agree.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "quorvel_game.h"

namespace {

TEST(Version, TextIsTheProjectVersionAndTheNumberAgrees) {
    const char* text = qg_version();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, QG_PROJECT_VERSION);
    int major = -1, minor = -1, patch = -1;
    char rest = 0;
    ASSERT_EQ(std::sscanf(text, "%d.%d.%d%c", &major, &minor, &patch, &rest), 3) << text;
    EXPECT_EQ(qg_version_number(), major * 10000 + minor * 100 + patch);
    EXPECT_EQ(qg_version(), text);  // one static text
}

}  // namespace
