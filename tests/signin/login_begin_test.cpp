/*
 * Checks which arguments qg_login_begin takes and what authorization URL it builds from them.
 * Tables of redirect URIs, base URLs and client ids run through begin(), which hands back the
 * error code, tests the out pointer and closes what was opened. The URL test goes through
 * begin_login instead, because it needs the finished URL with its state and challenge. No server
 * is started here: the verdicts come from the arguments alone, and the store host is a name to
 * parse, not one to reach.
 */
#include <gtest/gtest.h>

#include <string>

#include "signin_support.h"

namespace {

using signin_test::begin_login;
using signin_test::begun_login;
using signin_test::is_base64url;
using signin_test::login_ptr;
using signin_test::query_value;

constexpr const char* kBase = "https://store.example:8443/";

// The outcome of qg_login_begin, and that the out pointer is NULL unless it succeeded.
int begin(const char* base, const char* client, const char* redirect, int offline = 1) {
    // Starts as a non-NULL marker that is never dereferenced. With NULL here, the check after a
    // refusal would pass even if qg_login_begin had left the out pointer untouched.
    qg_login* login = reinterpret_cast<qg_login*>(0x1);
    const int error = qg_login_begin(base, client, redirect, offline, &login);
    if (error != QG_OK) {
        EXPECT_EQ(login, nullptr);
    } else {
        EXPECT_NE(login, nullptr);
    }
    // The error code decides what is closed, not the pointer: if a refusal failed to clear the
    // marker, closing it would crash the run instead of reporting the failed expectation.
    qg_login_close(error == QG_OK ? login : nullptr);
    return error;
}

TEST(LoginBegin, RedirectUriRules) {
    const struct {
        const char* uri;
        bool accepted;
    } cases[] = {
        {"http://127.0.0.1/cb", true},
        {"http://127.0.0.1:49152/callback", true},
        {"http://[::1]:8080/x", true},
        {"http://localhost/oauth/done", true},
        {"https://game.example/signed-in", true},
        {"https://game.example:444/a/b", true},
        {"com.example.game:/oauth", true},
        {"com.example.game:", true},  // nothing after the colon is tested
        {"com.example-game+1.x:anything/at/all", true},
        {"http://127.0.0.1/", false},   // path of only "/"
        {"http://127.0.0.1", false},    // no path
        {"http://127.0.0.1:8080", false},
        {"https://game.example/", false},
        {"http://game.example/cb", false},  // http only on loopback
        {"http://127.0.0.2/cb", false},
        {"http:/127.0.0.1/cb", false},  // no "://"
        {"https:game.example/cb", false},
        {"http:///cb", false},  // no host
        {"HTTP://127.0.0.1/cb", false},  // judged as a private-use scheme
        {"HTTPS://game.example/cb", false},
        {"https://game.example:/cb", false},
        {"comexamplegame:/oauth", false},  // no "."
        {"com.quorvel.gamestore.desktop:/cb", false},
        {"com.quorvel.gamestore.mobile:/cb", false},
        {"Com.example.game:/oauth", false},
        {"com.example_game:/oauth", false},
        {":com.example", false},
        {"com.example.game", false},  // no colon
        {"http://127.0.0.1/cb?x=1", false},
        {"http://127.0.0.1/cb#top", false},
        {"https://user@game.example/cb", false},
        {"https://game.example/*", false},
        {"https://game.example/a\\b", false},
        {"https://game.example/a b", false},
        {"https://game.example/a\tb", false},
        {"https://game.example/a\rb", false},
        {"https://game.example/a\nb", false},
        {"com.example.game:/a?b", false},
    };
    // One error code covers each refusal, so a row can prove that a URI is turned down but not
    // which rule did it. Rows therefore break one rule at a time where they can.
    for (const auto& c : cases) {
        EXPECT_EQ(begin(kBase, "client", c.uri), c.accepted ? QG_OK : QG_INVALID_REQUEST)
            << (c.uri ? c.uri : "(null)");
    }
}

// A server parses the redirect URI and sends the browser to its normal form;
// a URI in another form is accepted by the server but its callback can never
// match byte for byte, so it is refused before anything is drawn.
TEST(LoginBegin, RedirectUriMustBeInTheFormServersWriteBack) {
    // Rows come in pairs around a rule. Port 443 is refused on https, where a server would drop
    // it, yet accepted on http, where it has to stay. "/.well-known/cb" and "/a.../cb" pass
    // because a dot segment is a whole segment of one or two dots, with "%2e" counted as a dot in
    // either case.
    const struct {
        const char* uri;
        bool accepted;
    } cases[] = {
        {"http://127.0.0.1:80/cb", false},  // default port written out
        {"http://localhost:80/cb", false},
        {"https://game.example:443/cb", false},
        {"http://127.0.0.1:443/cb", true},  // not the default of its scheme
        {"https://game.example:80/cb", true},
        {"http://[::1]:80/cb", false},
        {"http://127.0.0.1/a/../cb", false},  // dot segments
        {"http://127.0.0.1/./cb", false},
        {"http://127.0.0.1/cb/.", false},
        {"http://127.0.0.1/cb/..", false},
        {"https://game.example/a/%2e%2E/cb", false},
        {"https://game.example/a/.%2e/cb", false},
        {"https://game.example/%2e/cb", false},
        {"https://game.example/.well-known/cb", true},
        {"https://game.example/a.../cb", true},
        {"https://game.example/a/{cb}", false},  // bytes a server escapes
        {"https://game.example/a|b", false},
        {"https://game.example/a^b", false},
        {"https://game.example/a`b", false},
        {"https://game.example/a\"b", false},
        {"https://game.example/a<b>", false},
        {"https://game.example/a[b]", false},
        {"https://game.example/caf\xC3\xA9", false},
        {"https://game.example/a\x7F", false},
        {"https://game.example/a\x01", false},
        {"https://game.example/a%zz", false},  // incomplete escapes
        {"https://game.example/a%4", false},
        {"https://game.example/a%", false},
        {"https://game.example/caf%C3%A9", true},  // escapes already made stay
        {"https://game.example/a%2fb%7e", true},
        {"https://game.example/a-b_c~d!$&'()+,;=:e", true},
        {"https://Game.example/cb", false},  // servers fold the host
        {"https://GAME.EXAMPLE/cb", false},
        {"https://g\xC3\xA4me.example/cb", false},
        {"http://127.0.0.1:49152/cb", true},
        {"http://[::1]/cb", true},
        {"http://localhost:8080/signed-in/", true},
        {"https://game.example/CB", true},  // the path keeps its case
        {"com.example.game:/a/../cb", false},
        {"com.example.game:/{cb}", false},
        {"com.example.game:/caf\xC3\xA9", false},
        {"com.example.game:/cb", true},
        {"com.example.game://Host:80/cb", true},  // no default port, host kept as written
        {"com.example.game:cb%20x", true},
        {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        // The last row passes a null URI, and streaming a null char pointer is undefined, so the
        // message substitutes a word for it.
        EXPECT_EQ(begin(kBase, "client", c.uri), c.accepted ? QG_OK : QG_INVALID_REQUEST)
            << (c.uri ? c.uri : "(null)");
    }
}

TEST(LoginBegin, ArgumentFaults) {
    // Called directly because begin() supplies an out pointer of its own and so cannot test a
    // missing one.
    EXPECT_EQ(qg_login_begin(kBase, "client", "http://127.0.0.1/cb", 1, nullptr), QG_INVALID_REQUEST);
    // The redirect URI is a good one throughout, so a refusal can come only from the base or the
    // client id. A base must be https for a host such as store.example and must carry no path
    // beyond "/"; an empty string is refused like NULL.
    const struct {
        const char* base;
        const char* client;
    } cases[] = {
        {nullptr, "client"},
        {"", "client"},
        {"http://store.example", "client"},
        {"https://store.example/api", "client"},
        {kBase, nullptr},
        {kBase, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(begin(c.base, c.client, "http://127.0.0.1/cb"), QG_INVALID_REQUEST)
            << (c.base ? c.base : "(null)") << " " << (c.client ? c.client : "(null)");
    }
}

// The offline_access argument is a flag, not a number: -7 asks for the extra scope just as 1 does,
// and 0 leaves it out.
TEST(LoginBegin, AuthorizationUrlHasItsParametersInOrder) {
    const struct {
        int offline_access;
        const char* scope;
    } cases[] = {
        {0, "openid%20game.player"},
        {1, "openid%20game.player%20offline_access"},
        {-7, "openid%20game.player%20offline_access"},
    };
    for (const auto& c : cases) {
        // The client id holds a space and an ampersand to prove the escaping. The space must
        // become %20 rather than "+", and a bare "&" would end the parameter early and start one
        // named "co".
        const begun_login begun = begin_login(kBase, "my game&co", "http://127.0.0.1:7777/callback", c.offline_access);
        ASSERT_NE(begun.login, nullptr);
        const std::string& url = begun.url;
        const std::string& state = begun.state;
        const std::string& challenge = begun.challenge;
        // Comparing the whole string fixes the order and rules out extra parameters. State and
        // challenge are random and were read from this same URL, so this comparison says nothing
        // about their form; the checks below do.
        EXPECT_EQ(url, std::string("https://store.example:8443/connect/authorize?response_type=code") +
                           "&client_id=my%20game%26co" +
                           "&redirect_uri=http%3A%2F%2F127.0.0.1%3A7777%2Fcallback" +
                           "&scope=" + c.scope + "&state=" + state +
                           "&code_challenge_method=S256&code_challenge=" + challenge);
        // 43 characters are what 32 bytes take in base64url without padding: 42 characters hold
        // 252 of the 256 bits and one more holds the last 4.
        EXPECT_EQ(state.size(), 43u);
        EXPECT_EQ(challenge.size(), 43u);
        EXPECT_TRUE(is_base64url(state)) << state;
        EXPECT_TRUE(is_base64url(challenge)) << challenge;
    }
}

TEST(LoginBegin, NullHandles) {
    EXPECT_EQ(qg_login_url(nullptr), nullptr);
    // Has no result to compare; the test passes if the call returns without crashing.
    qg_login_close(nullptr);
}

}  // namespace
