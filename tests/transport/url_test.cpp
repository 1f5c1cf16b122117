/*
 * Exercises the URL, path and argument checks by comparing the text they return for good input and
 * the failure category they raise for bad input. Tables of cases go straight to the functions
 * under test, and the outcome helper turns a thrown qg::failure into a value that can be compared.
 * The tests share no state, so they can run alone or in another order.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/failure.h"
#include "transport/checks.h"
#include "transport/url.h"

namespace {

// The category a check raised, or QG_OK when it accepted.
template <typename Check>
qg_error outcome(Check&& check) {
    // Only qg::failure counts as a refusal; an exception of another type leaves this helper
    // instead of passing for one.
    try {
        check();
        return QG_OK;
    } catch (const qg::failure& f) {
        return f.category;
    }
}

TEST(NormaliseBaseUrl, AcceptedForms) {
    const struct {
        const char* text;
        const char* normalised;
    } cases[] = {
        {"https://store.example:8443/", "https://store.example:8443"},
        {"https://store.example", "https://store.example"},
        {"https://localhost", "https://localhost"},
        {"http://localhost", "http://localhost"},
        {"http://localhost:8080/", "http://localhost:8080"},
        {"http://127.0.0.1:1", "http://127.0.0.1:1"},
        {"http://[::1]", "http://[::1]"},
        {"http://[::1]:9000/", "http://[::1]:9000"},
    };
    for (const auto& c : cases) EXPECT_EQ(qg::normalise_base_url(c.text), c.normalised) << c.text;
}

TEST(NormaliseBaseUrl, RefusedForms) {
    const char* const cases[] = {
        "https://store.example:8443//",
        "http://store.example",
        "http://127.0.0.2",
        "HTTPS://store.example",
        "https://store.example/api",
        "https://user@store.example",
        "https://user:pw@store.example",
        "https://store.example?x=1",
        "https://store.example/#top",
        "https://store example",
        "https://store.example\\",
        "https://store.example\t",
        "store.example",
        "//store.example",
        "ftp://store.example",
        "https://",
        "",
    };
    for (const char* text : cases) {
        EXPECT_EQ(outcome([&] { qg::normalise_base_url(text); }), QG_INVALID_REQUEST) << text;
    }
    EXPECT_EQ(outcome([] { qg::normalise_base_url(nullptr); }), QG_INVALID_REQUEST);
}

TEST(PercentEncode, EncodesEveryByteOutsideTheUnreservedSet) {
    // Encoding works on bytes, not characters: the two UTF-8 bytes C3 BC become %C3%BC. A space
    // becomes %20, not a plus sign.
    EXPECT_EQ(qg::percent_encode("a b/\xC3\xBC"), "a%20b%2F%C3%BC");
    EXPECT_EQ(qg::percent_encode("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(qg::percent_encode(""), "");
    // The explicit length of 6 keeps the leading NUL; built from the bare literal, the string
    // would be empty. The percent sign is itself encoded, so encoding a text twice changes it.
    EXPECT_EQ(qg::percent_encode(std::string("\0+%&=\xFF", 6)), "%00%2B%25%26%3D%FF");
}

TEST(PathRoots, ComposeTheGameAndThePlayer) {
    EXPECT_EQ(qg::runtime_path(42), "/api/store/game-runtime/v1/42");
    EXPECT_EQ(qg::game_access_player_path(42, "p 1/x"), "/api/store/game-access/v1/42/players/p%201%2Fx");
    // Three dots are an ordinary name, while "." and ".." are refused below: dots pass through
    // encoding unchanged, and those two would act as relative path segments.
    EXPECT_EQ(qg::game_access_player_path(7, "..."), "/api/store/game-access/v1/7/players/...");
    const std::string longest(128, 'p');
    EXPECT_EQ(qg::game_access_player_path(1, longest.c_str()), "/api/store/game-access/v1/1/players/" + longest);
    const std::string too_long(129, 'p');
    // The cast gives the null the same type as the other elements, without which the list's type
    // could not be deduced.
    for (const char* player : {too_long.c_str(), ".", "..", "", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(outcome([&] { qg::game_access_player_path(1, player); }), QG_INVALID_REQUEST);
    }
}

TEST(CheckUuid, AcceptsAnyCaseAndReturnsLowerCase) {
    EXPECT_EQ(qg::check_uuid("0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D", "id"), "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d");
    // The all-zero UUID is well formed but still refused. The misplaced dash and the braces keep
    // the length at 36, so a length check alone would let them through.
    const char* const refused[] = {
        "00000000-0000-0000-0000-000000000000",
        "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5",
        "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d0",
        "0a1b2c3d4-e5f-6a7b-8c9d-0e1f2a3b4c5d",
        "{a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5}",
        "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5g",
        "",
        nullptr,
    };
    for (const char* text : refused) {
        EXPECT_EQ(outcome([&] { qg::check_uuid(text, "id"); }), QG_INVALID_REQUEST) << (text ? text : "NULL");
    }
}

TEST(CheckText, BoundsLengthAndControlBytes) {
    const std::string longest(128, 'x');
    EXPECT_EQ(qg::check_text(longest.c_str(), "subject"), longest);
    // Bytes above 0x7F and inner spaces pass unchanged; the control bytes refused below are 0x09,
    // 0x1F and 0x7F.
    EXPECT_EQ(qg::check_text("pl\xC3\xA4yer one", "subject"), "pl\xC3\xA4yer one");
    const std::string too_long(129, 'x');
    for (const char* text : {too_long.c_str(), "", "a\tb", "a\x7F", "\x1F", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(outcome([&] { qg::check_text(text, "subject"); }), QG_INVALID_REQUEST);
    }
}

TEST(CheckSlug, AllowsLowerCaseDigitsUnderscoreAndDash) {
    const std::string longest(64, 'a');
    EXPECT_EQ(qg::check_slug(longest.c_str(), "code"), longest);
    EXPECT_EQ(qg::check_slug("weekly_top-10", "code"), "weekly_top-10");
    const std::string too_long(65, 'a');
    // Upper case is refused here, not lowered as check_uuid does.
    for (const char* text : {too_long.c_str(), "Weekly", "a b", "a.b", "", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(outcome([&] { qg::check_slug(text, "code"); }), QG_INVALID_REQUEST);
    }
}

// Decides which calls bypass environment proxies: only the loopback hosts.
TEST(LoopbackHost, OnlyTheThreeLoopbackHostsWhateverThePortAndPath) {
    // The whole host must match: 127.0.0.1.example merely starts like a loopback address, and one
    // in the path does not count.
    const struct {
        const char* url;
        bool loopback;
    } cases[] = {
        {"http://127.0.0.1/x", true},
        {"http://127.0.0.1:8080/api/x", true},
        {"http://[::1]:99/a", true},
        {"http://[::1]/a", true},
        {"https://localhost", true},
        {"http://localhost:1/connect/token", true},
        {"https://store.example/x", false},
        {"https://127.0.0.1.example/x", false},
        {"https://localhost.example:1/x", false},
        {"https://[::2]:1/x", false},
        {"https://store.example/127.0.0.1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(qg::has_loopback_host(c.url), c.loopback) << c.url;
}

}  // namespace
