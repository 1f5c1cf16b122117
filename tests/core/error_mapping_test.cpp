#include "core/error_mapping.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ErrorName, NamesEveryCategoryAndUnknownOutsideTheTable) {
    const char* const names[] = {"ok",           "invalid_request", "unauthenticated", "forbidden",
                                 "not_found",    "conflict",        "rate_limited",    "server",
                                 "protocol",     "transport",       "cancelled",       "timeout"};
    for (int value = 0; value < 12; ++value) EXPECT_STREQ(qg_error_name(value), names[value]) << value;
    for (int value : {12, -1, 1000, -2147483647 - 1}) EXPECT_STREQ(qg_error_name(value), "unknown") << value;
}

TEST(ErrorFromStatus, MapsEveryStatusClass) {
    const struct {
        int status;
        qg_error category;
    } cases[] = {
        {400, QG_INVALID_REQUEST}, {422, QG_INVALID_REQUEST}, {401, QG_UNAUTHENTICATED},
        {403, QG_FORBIDDEN},       {404, QG_NOT_FOUND},       {409, QG_CONFLICT},
        {429, QG_RATE_LIMITED},    {500, QG_SERVER},          {503, QG_SERVER},
        {599, QG_SERVER},          {100, QG_PROTOCOL},        {301, QG_PROTOCOL},
        {302, QG_PROTOCOL},        {402, QG_PROTOCOL},        {405, QG_PROTOCOL},
        {408, QG_PROTOCOL},        {410, QG_PROTOCOL},        {600, QG_PROTOCOL},
        {0, QG_PROTOCOL},
    };
    for (const auto& c : cases) EXPECT_EQ(qg::error_from_status(c.status), c.category) << c.status;
}

TEST(ParseRetryAfter, AcceptsDeltaSecondsOnly) {
    const struct {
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
    qg::parse_retry_after("Retry-After: soon\r\n", seconds);
    EXPECT_EQ(seconds, 9);
}

TEST(ReadErrorCode, TakesTheFirstWellFormedString) {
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
    for (const auto& c : cases) EXPECT_EQ(qg::read_error_code(c.body), c.expected) << c.body;
}

}  // namespace
