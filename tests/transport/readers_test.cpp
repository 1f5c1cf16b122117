/*
 * Checks the functions that take typed members out of a parsed reply, with stress on what they
 * refuse. A reader that meets a bad member does not return an error: the failure surfaces through
 * run_service_call, so refusals go through read_outcome, which turns them into a category.
 * Successful reads are also made directly where the value matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/call_frame.h"
#include "transport/readers.h"

namespace {

using qg::json;

// Runs a reader inside the call frame and reports the category it ended with.
template <typename Read>
qg_error read_outcome(Read&& read) {
    qg_result* r = qg::run_service_call([&](qg_result& result) { read(result); });
    // The category is copied out before the result is freed.
    const qg_error error = qg_result_error(r);
    qg_result_free(r);
    return error;
}

TEST(ReadString, NonEmptyWithoutNul) {
    const struct {
        const char* reply;
        qg_error expected;
    } cases[] = {
        {R"({"v":" "})", QG_OK},          {R"({"v":"text"})", QG_OK},  {R"({"v":""})", QG_PROTOCOL},
        {R"({"v":"a\u0000b"})", QG_PROTOCOL}, {R"({"v":null})", QG_PROTOCOL}, {R"({"v":5})", QG_PROTOCOL},
        {R"({})", QG_PROTOCOL},           {R"([])", QG_PROTOCOL},
    };
    for (const auto& c : cases) {
        const json value = json::parse(c.reply);
        EXPECT_EQ(read_outcome([&](qg_result&) { qg::read_string(value, "v"); }), c.expected) << c.reply;
    }
}

TEST(ReadOptionalAndNullableText, NullIsAbsentButTheMemberMustBeThere) {
    // read_nullable_text receives this result along with the reply, so it is kept alive while the
    // returned pointers are in use.
    qg_result result;
    const json reply = json::parse(R"({"n":null,"e":"","s":"x"})");
    EXPECT_FALSE(qg::read_optional_string(reply, "n").has_value());
    EXPECT_EQ(*qg::read_optional_string(reply, "s"), "x");
    EXPECT_EQ(qg::read_nullable_text(result, reply, "n"), nullptr);
    EXPECT_STREQ(qg::read_nullable_text(result, reply, "e"), "");
    // The two readers differ on empty text: read_nullable_text returned "" for this same member,
    // whereas read_optional_string refuses it.
    EXPECT_EQ(read_outcome([&](qg_result&) { qg::read_optional_string(reply, "e"); }), QG_PROTOCOL);
    EXPECT_EQ(read_outcome([&](qg_result&) { qg::read_optional_string(reply, "missing"); }), QG_PROTOCOL);
    EXPECT_EQ(read_outcome([&](qg_result& r) { qg::read_nullable_text(r, reply, "missing"); }), QG_PROTOCOL);
    const json with_nul = json::parse(R"({"t":"a\u0000"})");
    EXPECT_EQ(read_outcome([&](qg_result& r) { qg::read_nullable_text(r, with_nul, "t"); }), QG_PROTOCOL);
}

TEST(ReadInt, IntegersWithinBoundsOnly) {
    // The form of the number matters as well as its value: 5.0 and 5e0 equal 5 but parse as
    // floating point, so they are refused. 18446744073709551615 fits an unsigned 64-bit integer
    // but not a signed one. The safe-integer limit is 2^53 - 1, and both bounds are inclusive.
    const struct {
        const char* value;
        int64_t min, max;
        qg_error expected;
    } cases[] = {
        {"1", 1, qg::kMaxId, QG_OK},
        {"2147483647", 1, qg::kMaxId, QG_OK},
        {"0", 1, qg::kMaxId, QG_PROTOCOL},
        {"2147483648", 1, qg::kMaxId, QG_PROTOCOL},
        {"5.0", 1, qg::kMaxId, QG_PROTOCOL},
        {"5e0", 1, qg::kMaxId, QG_PROTOCOL},
        {"\"5\"", 1, qg::kMaxId, QG_PROTOCOL},
        {"true", 0, 1, QG_PROTOCOL},
        {"null", 0, 1, QG_PROTOCOL},
        {"9223372036854775807", 0, qg::kMaxInt64, QG_OK},
        {"18446744073709551615", 0, qg::kMaxInt64, QG_PROTOCOL},
        {"-9007199254740991", -qg::kMaxSafeInteger, qg::kMaxSafeInteger, QG_OK},
        {"-9007199254740992", -qg::kMaxSafeInteger, qg::kMaxSafeInteger, QG_PROTOCOL},
    };
    for (const auto& c : cases) {
        const json reply = json::parse(std::string("{\"v\":") + c.value + "}");
        EXPECT_EQ(read_outcome([&](qg_result&) { qg::read_int(reply, "v", c.min, c.max); }), c.expected)
            << c.value;
    }
    EXPECT_EQ(qg::read_int(json::parse(R"({"v":-3})"), "v", -5, 5), -3);
}

TEST(ReadBool, OnlyJsonBooleans) {
    EXPECT_TRUE(qg::read_bool(json::parse(R"({"v":true})"), "v"));
    // No conversion takes place: numbers, text and null are refused, even where they look like a
    // truth value.
    for (const char* value : {"1", "0", "\"true\"", "null"}) {
        const json reply = json::parse(std::string("{\"v\":") + value + "}");
        EXPECT_EQ(read_outcome([&](qg_result&) { qg::read_bool(reply, "v"); }), QG_PROTOCOL) << value;
    }
}

TEST(ReadPrefixedId, PrefixAndThirtyTwoLowerCaseHexDigits) {
    // Exactly 32 digits, so the cases can drop one, add one or swap the last for an upper-case A.
    const std::string digits = "0123456789abcdef0123456789abcdef";
    const struct {
        std::string id;
        qg_error expected;
    } cases[] = {
        {"rp_" + digits, QG_OK},
        {"rp_" + digits.substr(0, 31) + "A", QG_PROTOCOL},
        {"rp_" + digits.substr(0, 31), QG_PROTOCOL},
        {"rp_" + digits + "0", QG_PROTOCOL},
        {"gb_" + digits, QG_PROTOCOL},
        {"rp-" + digits, QG_PROTOCOL},
    };
    for (const auto& c : cases) {
        const json reply = {{"id", c.id}};
        EXPECT_EQ(read_outcome([&](qg_result& r) { qg::read_prefixed_id(r, reply, "id", "rp_"); }), c.expected)
            << c.id;
    }
}

TEST(KeepString, PointersSurviveLaterAdditions) {
    qg_result result;
    const char* first = qg::keep_string(result, "first");
    // Enough additions to make a growing container reallocate many times. Short strings are
    // commonly stored inside the std::string object itself, so moving the elements would leave
    // `first` dangling.
    for (int i = 0; i < 10000; ++i) qg::keep_string(result, std::string(40, 'x'));
    EXPECT_STREQ(first, "first");
    // A member holding null counts as present; a value that is not an object has no members and
    // gives false.
    EXPECT_TRUE(qg::has_member(json::parse(R"({"a":null})"), "a"));
    EXPECT_FALSE(qg::has_member(json::parse(R"({"a":1})"), "b"));
    EXPECT_FALSE(qg::has_member(json::parse(R"([1])"), "a"));
}

}  // namespace
