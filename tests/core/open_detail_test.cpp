// qg_open_detail for every refusal of every open function: the argument and
// its rule, never a credential or a text the caller gave; cleared by the next
// successful open, and kept per thread.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "owners.h"
#include "quorvel_game.h"

namespace {

// Drives the C API's open functions into refusal and checks the exact text that qg_open_detail
// then gives. Small helpers wrap an open and its close, and two tables list the refused and the
// accepted calls as functions that the tests run one at a time. Each check reads the detail on the
// thread that made the open, before that thread opens anything else, because the next open
// replaces or clears it. Inputs carry the marker SECRET where a leak into the text would matter.
constexpr const char* kUrl = "https://store.example";
// Serves as access token and as API key. Both its "tok-" prefix and its SECRET marker are searched
// for in the details.
constexpr const char* kToken = "tok-SECRET-3f9a1c";
// The line feed is the control byte that gets it refused; the marker stands before it, so even a
// text cut at the line break would show the leak.
constexpr const char* kBadToken = "tok-SECRET\n-3f9a1c";

// Each open, with its object freed when one was made.
int player_open(const char* url, int game, const char* token) {
    // Starts as null so that the close below never gets an indeterminate pointer when a refused
    // open leaves it unwritten.
    qg_player* player = nullptr;
    const int category = qg_player_open(url, game, token, &player);
    // Runs on success and refusal alike, and before the test reads qg_open_detail, so the expected
    // texts also depend on a close leaving the detail alone.
    qg_player_close(player);
    return category;
}
int publisher_open(const char* url, int game, const char* key) {
    qg_publisher* publisher = nullptr;
    const int category = qg_publisher_open(url, game, key, &publisher);
    qg_publisher_close(publisher);
    return category;
}
// URL and game id are fixed at accepted values, so a refusal can only come from the server id or
// the key.
int reporter_open(int server, const char* key) {
    qg_reporter* reporter = nullptr;
    const int category = qg_reporter_open(kUrl, 7, server, key, &reporter);
    qg_reporter_close(reporter);
    return category;
}
// Only the client id and the redirect vary; the base URL is the accepted kUrl.
int login_begin(const char* client, const char* redirect) {
    qg_login* login = nullptr;
    const int category = qg_login_begin(kUrl, client, redirect, 1, &login);
    qg_login_close(login);
    return category;
}
// Takes loopback as a plain int so that a row can pass a value outside the two constants, such as
// 7.
int receiver_open(int loopback, const char* path) {
    qg_receiver* receiver = nullptr;
    const int category = qg_receiver_open(loopback, path, &receiver);
    qg_receiver_close(receiver);
    return category;
}
// Takes the tokens by pointer so that a row can pass NULL for the whole struct as well as a struct
// with a bad member.
int session_start(const char* url, int game, const char* client, const qg_tokens* tokens) {
    qg_session* session = nullptr;
    const int category = qg_session_start(url, game, client, tokens, &session);
    qg_session_close(session);
    return category;
}
// Everything but the refresh token is fixed, so "" is refused for the token and "rt" is accepted.
int session_resume(const char* refresh_token) {
    qg_session* session = nullptr;
    const int category = qg_session_resume(kUrl, 7, "client-1", refresh_token, &session);
    qg_session_close(session);
    return category;
}

// These live at namespace scope so that the captureless lambdas in the tables can take their
// addresses.
const qg_tokens kTokens{kToken, nullptr, 3600};
const qg_tokens kTokensWithLineFeed{kBadToken, nullptr, 3600};
// The second member carries the marker too, so a detail quoting it instead of naming the missing
// access token would be caught.
const qg_tokens kTokensWithoutAccess{nullptr, "rt-SECRET-c0ffee", 3600};

struct refusal_case {
    const char* name;
    // Deferred, so that the refusal happens inside the test loop, directly before its detail is
    // read.
    std::function<int()> open;
    // Compared in full, so rewording a detail in the library means changing its row here.
    const char* detail;
};

// A row breaks one rule and keeps the other arguments acceptable, so the detail can be traced to
// one cause. For example, game id 0 goes with a good URL and token and must give "game_id is below
// 1". A new row should do the same, or its text would depend on the order in which the library
// checks arguments.
std::vector<refusal_case> refusal_cases() {
    // The "NULL out" rows call the C function directly, because the helpers pass the address of
    // their own local and cannot express a NULL out-parameter. The dot segment row writes ".." as
    // "%2E%2e", so it is found only if escapes are decoded in either letter case.
    return {
        {"player: NULL out", [] { return qg_player_open(kUrl, 7, kToken, nullptr); }, "the out-parameter is NULL"},
        {"player: game id 0", [] { return player_open(kUrl, 0, kToken); }, "game_id is below 1"},
        {"player: NULL token", [] { return player_open(kUrl, 7, nullptr); }, "access_token is NULL"},
        {"player: empty token", [] { return player_open(kUrl, 7, ""); }, "access_token is empty or has a control byte"},
        {"player: token with LF", [] { return player_open(kUrl, 7, kBadToken); },
         "access_token is empty or has a control byte"},
        {"player: NULL base URL", [] { return player_open(nullptr, 7, kToken); }, "base_url is NULL"},
        {"player: mistyped scheme", [] { return player_open("htps://SECRET.example", 7, kToken); },
         "base_url is not an absolute URL of a supported scheme"},
        {"player: plain http off loopback", [] { return player_open("http://SECRET.example", 7, kToken); },
         "base_url is neither https nor http to a loopback host"},
        {"player: a path", [] { return player_open("https://store.example/SECRET", 7, kToken); }, "base_url has a path"},
        {"player: a query", [] { return player_open("https://store.example?SECRET", 7, kToken); },
         "base_url has a query, fragment, user information, backslash or white space"},
        {"publisher: NULL out", [] { return qg_publisher_open(kUrl, 7, kToken, nullptr); }, "the out-parameter is NULL"},
        {"publisher: game id -5", [] { return publisher_open(kUrl, -5, kToken); }, "game_id is below 1"},
        {"publisher: NULL key", [] { return publisher_open(kUrl, 7, nullptr); }, "api_key is NULL"},
        {"publisher: key with LF", [] { return publisher_open(kUrl, 7, kBadToken); },
         "api_key is empty or has a control byte"},
        {"reporter: server id 0", [] { return reporter_open(0, kToken); }, "server_id is below 1"},
        {"reporter: empty key", [] { return reporter_open(3, ""); }, "api_key is empty or has a control byte"},
        {"login: NULL client id", [] { return login_begin(nullptr, "http://127.0.0.1:5000/cb"); }, "client_id is NULL"},
        {"login: NULL redirect", [] { return login_begin("client-1", nullptr); }, "redirect_uri is NULL"},
        {"login: redirect with a query", [] { return login_begin("client-1", "http://127.0.0.1:5000/cb?SECRET"); },
         "redirect_uri has a query, fragment, user information, wildcard, backslash or white space"},
        {"login: redirect without scheme", [] { return login_begin("client-1", "SECRET"); }, "redirect_uri has no scheme"},
        {"login: redirect over plain http off loopback",
         [] { return login_begin("client-1", "http://SECRET.example/cb"); },
         "redirect_uri has a scheme and authority a base URL may not have"},
        {"login: redirect without \"//\"", [] { return login_begin("client-1", "https:SECRET"); },
         "redirect_uri has no \"//\" after its scheme"},
        {"login: redirect without path", [] { return login_begin("client-1", "http://127.0.0.1:5000/"); },
         "redirect_uri has no path of at least one character after its \"/\""},
        {"login: redirect host in capitals", [] { return login_begin("client-1", "https://SECRET.example/cb"); },
         "redirect_uri has a host not in lower-case ASCII"},
        {"login: redirect with default port", [] { return login_begin("client-1", "https://store.example:443/cb"); },
         "redirect_uri writes out its scheme's default port"},
        {"login: redirect with a broken escape", [] { return login_begin("client-1", "http://127.0.0.1:5000/%G1"); },
         "redirect_uri has a \"%\" not followed by two hex digits"},
        {"login: redirect with a byte to escape", [] { return login_begin("client-1", "http://127.0.0.1:5000/{SECRET}"); },
         "redirect_uri has a byte a server would escape (outside RFC 3986's path characters)"},
        {"login: redirect with a dot segment", [] { return login_begin("client-1", "http://127.0.0.1:5000/a/%2E%2e/cb"); },
         "redirect_uri has a \".\" or \"..\" path segment"},
        {"login: private scheme without a dot", [] { return login_begin("client-1", "secretgame:/cb"); },
         "redirect_uri has a private-use scheme without a \".\""},
        {"login: the store's own scheme", [] { return login_begin("client-1", "com.quorvel.gamestore.desktop:/cb"); },
         "redirect_uri has a scheme reserved for the store's own applications"},
        {"login: scheme in capitals", [] { return login_begin("client-1", "com.Secret.game:/cb"); },
         "redirect_uri has a scheme with a byte outside [a-z0-9.+-]"},
        {"receiver: NULL out", [] { return qg_receiver_open(QG_LOOPBACK_IPV4, "/cb", nullptr); },
         "the out-parameter is NULL"},
        {"receiver: loopback 7", [] { return receiver_open(7, "/cb"); },
         "loopback is neither QG_LOOPBACK_IPV4 nor QG_LOOPBACK_IPV6"},
        {"receiver: path without \"/\"", [] { return receiver_open(QG_LOOPBACK_IPV4, "SECRET"); },
         "path is not \"/\" and 1 to 255 of A-Z a-z 0-9 - . _ ~ /"},
        {"receiver: NULL path", [] { return receiver_open(QG_LOOPBACK_IPV4, nullptr); }, "path is NULL"},
        {"session start: NULL tokens", [] { return session_start(kUrl, 7, "client-1", nullptr); }, "tokens is NULL"},
        {"session start: access token with LF", [] { return session_start(kUrl, 7, "client-1", &kTokensWithLineFeed); },
         "tokens hold no access token, or one with a control byte"},
        {"session start: no access token", [] { return session_start(kUrl, 7, "client-1", &kTokensWithoutAccess); },
         "tokens hold no access token, or one with a control byte"},
        {"session start: game id 0", [] { return session_start(kUrl, 0, "client-1", &kTokens); }, "game_id is below 1"},
        {"session start: empty client id", [] { return session_start(kUrl, 7, "", &kTokens); }, "client_id is empty"},
        {"session start: base URL with a path",
         [] { return session_start("https://store.example/SECRET", 7, "client-1", &kTokens); }, "base_url has a path"},
        {"session resume: NULL out", [] { return qg_session_resume(kUrl, 7, "client-1", "rt", nullptr); },
         "the out-parameter is NULL"},
        {"session resume: empty refresh token", [] { return session_resume(""); }, "refresh_token is empty"},
        {"cancel: NULL out", [] { return qg_cancel_create(nullptr); }, "the out-parameter is NULL"},
    };
}

// A successful open of each kind, to show that it clears the last refusal.
std::vector<std::pair<const char*, std::function<int()>>> successful_opens() {
    // The tests start no server, so these opens have to succeed without any reply from kUrl.
    return {
        {"player", [] { return player_open(kUrl, 7, kToken); }},
        {"publisher", [] { return publisher_open(kUrl, 7, kToken); }},
        {"reporter", [] { return reporter_open(3, kToken); }},
        {"login", [] { return login_begin("client-1", "http://127.0.0.1:5000/cb"); }},
        {"receiver", [] { return receiver_open(QG_LOOPBACK_IPV4, "/cb"); }},
        {"session start", [] { return session_start(kUrl, 7, "client-1", &kTokens); }},
        {"session resume", [] { return session_resume("rt"); }},
        {"cancel",
         [] {
             // The open needs a plain pointer to write to, so the owner takes the handle over
             // afterwards; it goes out of scope once the category has been copied for the return.
             qg_test::cancel_ptr cancel;
             qg_cancel* raw = nullptr;
             const int category = qg_cancel_create(&raw);
             cancel.reset(raw);
             return category;
         }},
    };
}

TEST(OpenDetail, EveryRefusalNamesItsArgumentAndRuleAndNoGivenText) {
    for (const refusal_case& c : refusal_cases()) {
        // Adds the row's name to a failure, which would otherwise point at the same line for every
        // row.
        SCOPED_TRACE(c.name);
        // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
        EXPECT_EQ(c.open(), QG_INVALID_REQUEST);
        const std::string detail = qg_open_detail();
        EXPECT_EQ(detail, c.detail);
        // No expected text holds either marker, so this and the next check matter when the
        // comparison above fails, telling a leak from mere rewording, or when a leaking text is
        // put into the table.
        EXPECT_EQ(detail.find("SECRET"), std::string::npos);
        EXPECT_EQ(detail.find("tok-"), std::string::npos);
    }
}

TEST(OpenDetail, EverySuccessfulOpenClearsIt) {
    for (const auto& [name, open] : successful_opens()) {
        SCOPED_TRACE(name);
        // Leaves a detail behind first; without it, an empty text after the open would prove
        // nothing. ASSERT ends the whole test here, since the remaining kinds could not be judged
        // either.
        ASSERT_EQ(player_open(kUrl, 0, kToken), QG_INVALID_REQUEST);
        ASSERT_STRNE(qg_open_detail(), "");
        EXPECT_EQ(open(), QG_OK);
        // By now the helper has closed its object as well, so the text must be empty after open
        // and close together.
        EXPECT_STREQ(qg_open_detail(), "");
    }
}

// Another thread's refusal is its own: this thread still reads its last one.
TEST(OpenDetail, IsKeptPerThread) {
    ASSERT_EQ(player_open(kUrl, 0, kToken), QG_INVALID_REQUEST);
    // Strings of this thread's own, since the text behind the other thread's pointer may not
    // outlive that thread.
    std::string other_before;
    std::string other_after;
    std::thread other([&] {
        other_before = qg_open_detail();
        // The category is ignored; the text read next shows that the refusal took place.
        receiver_open(7, "/cb");
        other_after = qg_open_detail();
    });
    // Must come before the strings are read, as it orders the other thread's writes before these
    // checks; destroying a thread that is still joinable would end the process.
    other.join();
    EXPECT_EQ(other_before, "");
    EXPECT_EQ(other_after, "loopback is neither QG_LOOPBACK_IPV4 nor QG_LOOPBACK_IPV6");
    // The two threads were refused for different reasons, so a shared text would show up here as
    // the loopback message.
    EXPECT_STREQ(qg_open_detail(), "game_id is below 1");
}

// A service call leaves it as it was.
TEST(OpenDetail, CallsOtherThanOpensLeaveIt) {
    ASSERT_EQ(reporter_open(0, kToken), QG_INVALID_REQUEST);
    // Both calls are given NULL arguments and their results are freed unread; what counts is that
    // neither replaces nor clears the reporter's text.
    qg_result_free(qg_player_read(nullptr, nullptr));
    qg_result_free(qg_refresh(kUrl, "client-1", nullptr, nullptr));
    EXPECT_STREQ(qg_open_detail(), "server_id is below 1");
}

}  // namespace
