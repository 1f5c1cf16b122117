/*
 * Pins two tables that callers depend on: the name of each error value, by number, and the
 * category given to an HTTP status.
 */
#include "core/error_mapping.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ErrorName, NamesEveryCategoryAndUnknownOutsideTheTable) {
    const char* const names[] = {"ok",           "invalid_request", "unauthenticated", "forbidden",
                                 "not_found",    "conflict",        "rate_limited",    "server",
                                 "protocol",     "transport",       "cancelled",       "timeout"};
    // The index is the enum value, so reordering or inserting a category breaks this test.
    for (int value = 0; value < 12; ++value) EXPECT_STREQ(qg_error_name(value), names[value]) << value;
    // Tries the first value past the table, then negative ones down to the smallest int, written
    // as a subtraction because 2147483648 does not fit an int.
    for (int value : {12, -1, 1000, -2147483647 - 1}) EXPECT_STREQ(qg_error_name(value), "unknown") << value;
}

TEST(ErrorFromStatus, MapsEveryStatusClass) {
    // Statuses without a category of their own, redirects and 600 included, count as protocol
    // errors.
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

}  // namespace
