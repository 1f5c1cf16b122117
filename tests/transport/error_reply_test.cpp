/*
 * Checks the two parsers that take details from an error reply: the Retry-After header line and
 * the first error code in a JSON body. Both handle malformed input without reporting a failure:
 * parse_retry_after leaves the caller's value as it was, and read_error_code returns an empty
 * string.
 */
#include "transport/error_reply.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ParseRetryAfter, AcceptsDeltaSecondsOnly) {
    const struct {
        // The header name matches in any letter case, and blanks around the number are skipped.
        // 2147483647 is the largest 32-bit int, so one more is refused rather than wrapped or
        // clamped.
        const char* line;
        int expected;  // from a start value of -1
    } cases[] = {
        {"Retry-After: 30\r\n", 30},
        {"RETRY-AFTER:   120  \r\n", 120},
        {"retry-after:\t7\r\n", 7},
        {"Retry-After: 0\r\n", 0},
        {"Retry-After: -0\r\n", 0},
        {"Retry-After: 2147483647\r\n", 2147483647},
        {"Retry-After: 1.5\r\n", -1},
        {"Retry-After: -3\r\n", -1},
        {"Retry-After: 2147483648\r\n", -1},
        {"Retry-After: 99999999999999999999\r\n", -1},
        {"Retry-After: \r\n", -1},
        {"Retry-After: -\r\n", -1},
        {"Retry-After: 3 0\r\n", -1},
        {"Retry-After: Wed, 21 Oct 2026 07:28:00 GMT\r\n", -1},
        {"Retry-After-Extra: 5\r\n", -1},
        {"Retry-After 5\r\n", -1},
        {"Retry-Afte", -1},
        {"X-Retry-After: 5\r\n", -1},
    };
    for (const auto& c : cases) {
        // Reset for each case, so an ignored line shows up as -1 and not as the previous case's
        // number.
        int seconds = -1;
        qg::parse_retry_after(c.line, seconds);
        EXPECT_EQ(seconds, c.expected) << c.line;
    }
}

TEST(ParseRetryAfter, LastValidLineWinsAndInvalidLinesKeepTheValue) {
    int seconds = -1;
    qg::parse_retry_after("Retry-After: 5\r\n", seconds);
    qg::parse_retry_after("Retry-After: 9\r\n", seconds);
    EXPECT_EQ(seconds, 9);
    // The 9 from the line before must survive, since an invalid line does not reset the value to
    // -1.
    qg::parse_retry_after("Retry-After: soon\r\n", seconds);
    EXPECT_EQ(seconds, 9);
}

TEST(ReadErrorCode, TakesTheFirstWellFormedString) {
    // 64 characters is the longest code accepted; the case that appends one more "a" is refused
    // whole, not cut to 64.
    const std::string longest(64, 'a');
    const struct {
        std::string body;
        std::string expected;
    } cases[] = {
        {R"({"errors":["not_found_here","x"]})", "not_found_here"},
        {R"({"errors":["a1_b"]})", "a1_b"},
        {R"({"errors":[")" + longest + R"("]})", longest},
        {R"({"errors":[")" + longest + R"(a"]})", ""},
        {R"({"errors":["Bad"]})", ""},
        {R"({"errors":["1abc"]})", ""},
        {R"({"errors":["with-dash"]})", ""},
        {R"({"errors":[""]})", ""},
        {R"({"errors":[]})", ""},
        {R"({"errors":"not_found"})", ""},
        {R"({"errors":[42,"x"]})", ""},
        {R"({"error":["x"]})", ""},
        {R"(["x"])", ""},
        {"not json", ""},
        {"", ""},
    };
    // A bad first element gives an empty result even when a good one follows, as in [42,"x"].
    for (const auto& c : cases) EXPECT_EQ(qg::read_error_code(c.body), c.expected) << c.body;
}

}  // namespace
