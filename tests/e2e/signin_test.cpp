// Signing in against the store: the authorization URL, the redirect, the
// code redeemed with the PKCE verifier that the store checks against the
// challenge, refresh with rotation, and revocation that really revokes.
#include <cstring>
#include <string>
#include <vector>

#include "sim_fixture.h"

namespace e2e {
namespace {

// Registered without a port: the store takes it with any port.
const char kRedirect[] = "http://127.0.0.1:5555/callback";
// Has no status, so each expected line adds its own 200 or 401.
const char kMe[] = "GET /api/store/game-runtime/v1/4201/me";

class SignIn : public StoreSim {
public:
    // Starts a new login, with its own authorization URL, on each call. It checks with EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    login_ptr begin() {
        qg_login* login = nullptr;
        EXPECT_EQ(qg_login_begin(base_url.c_str(), kClient, kRedirect, 1, &login), QG_OK);
        return login_ptr(login);
    }
    // Turns the whole journal into lines, so one comparison covers the order and the number of
    // requests as well as their content.
    std::vector<std::string> wires() {
        std::vector<std::string> out;
        for (const auto& entry : journal()) out.push_back(wire(entry));
        return out;
    }
};

TEST_F(SignIn, AuthorizeRedeemRefreshAndRevokeAgainstTheStore) {
    const login_ptr login = begin();
    const std::string callback = authorize(qg_login_url(login.get()));
    // rfind with position 0 can only match at the start, so this is a prefix test.
    ASSERT_EQ(callback.rfind(std::string(kRedirect) + "?code=", 0), 0u) << callback;

    const result_ptr signed_in(qg_login_finish(login.get(), callback.c_str(), nullptr));
    const qg_tokens* tokens = qg_result_tokens(signed_in.get());
    ASSERT_NE(tokens, nullptr) << outcome(signed_in.get());
    ASSERT_NE(tokens->refresh_token, nullptr);
    EXPECT_EQ(tokens->expires_in, 3600);
    // Kept for comparison with the renewed pair and for the search through the journal at the end.
    const std::string access = tokens->access_token;
    const std::string refresh = tokens->refresh_token;

    const player_ptr first = player(access.c_str());
    result_ptr record(qg_player_read(first.get(), nullptr));
    ASSERT_NE(qg_result_player(record.get()), nullptr) << outcome(record.get());
    // The authorization named no player, so the simulator signed in ada by default.
    EXPECT_STREQ(qg_result_player(record.get())->subject, "ada");

    const result_ptr refreshed(qg_refresh(base_url.c_str(), kClient, refresh.c_str(), nullptr));
    const qg_tokens* renewed = qg_result_tokens(refreshed.get());
    ASSERT_NE(renewed, nullptr) << outcome(refreshed.get());
    ASSERT_NE(renewed->refresh_token, nullptr);
    const std::string access2 = renewed->access_token;
    const std::string refresh2 = renewed->refresh_token;
    // Refreshing must replace both tokens, not just the access token.
    EXPECT_NE(access2, access);
    EXPECT_NE(refresh2, refresh);  // rotated

    // A handle keeps the token it was opened with, so the renewed one needs a second handle. The
    // first stays open for the check after revocation.
    const player_ptr second = player(access2.c_str());
    record.reset(qg_player_read(second.get(), nullptr));
    EXPECT_EQ(qg_result_error(record.get()), QG_OK) << outcome(record.get());

    // Revoking the refresh token ends the whole sign-in: every access token of it too.
    const result_ptr revoked(qg_revoke(base_url.c_str(), kClient, refresh2.c_str(), 1, nullptr));
    EXPECT_EQ(qg_result_error(revoked.get()), QG_OK) << outcome(revoked.get());
    // Neither access token was named in the revocation, and the first even dates from before the
    // refresh, yet both must stop working.
    for (qg_player* handle : {first.get(), second.get()}) {
        record.reset(qg_player_read(handle, nullptr));
        EXPECT_EQ(outcome(record.get()), "unauthenticated 401 invalid_token");
    }
    // The token endpoint's refusals carry no store error code.
    const result_ptr refused(qg_refresh(base_url.c_str(), kClient, refresh2.c_str(), nullptr));
    EXPECT_EQ(outcome(refused.get()), "invalid_request 400 -");

    // The exact list also proves that the library made no request of its own, such as a refresh
    // after a 401.
    EXPECT_EQ(wires(), (std::vector<std::string>{
                           "GET /connect/authorize 302", "POST /connect/token 200", std::string(kMe) + " 200",
                           "POST /connect/token 200", std::string(kMe) + " 200", "POST /connect/revoke 200",
                           std::string(kMe) + " 401", std::string(kMe) + " 401", "POST /connect/token 400"}));
    const json requests = journal();
    // Indexes follow the list above: 1 is the code redemption, made by the client, and 2 is the
    // first read, made by the player.
    EXPECT_EQ(requests[1].at("caller"), "client:lanternfall-desktop");
    EXPECT_EQ(requests[2].at("caller"), "player:ada");
    // The endpoint's own reason is visible only here; the caller saw just the category and the
    // status.
    EXPECT_EQ(requests.back().at("errorCode"), "invalid_grant");
    // The search runs over the whole journal as text, so a token in any field of any entry would
    // be found.
    const std::string text = requests.dump();
    for (const std::string& secret : {access, refresh, access2, refresh2}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << "a token in the journal";
    }
}

TEST_F(SignIn, TheStoreRefusesAVerifierThatDoesNotMatchTheChallenge) {
    const login_ptr login = begin();
    // Only this copy of the URL is altered; the login keeps the verifier that belongs to the
    // original challenge.
    std::string url = qg_login_url(login.get());
    const std::string name = "code_challenge=";
    const size_t start = url.find(name);
    ASSERT_NE(start, std::string::npos);
    const size_t at = start + name.size();
    // A SHA-256 hash has 32 bytes, or 256 bits, which take 43 base64url characters without
    // padding. The length is measured up to the next & or, if there is none, to the end of the
    // URL.
    ASSERT_EQ(url.find('&', at) == std::string::npos ? url.size() - at : url.find('&', at) - at, 43u);
    // The swap always changes the character and keeps the length, so authorization still succeeds
    // and the mismatch appears only when the code is redeemed.
    url[at] = url[at] == 'A' ? 'B' : 'A';  // the store now holds another challenge

    const std::string callback = authorize(url);
    const result_ptr r(qg_login_finish(login.get(), callback.c_str(), nullptr));
    EXPECT_EQ(outcome(r.get()), "invalid_request 400 -");
    EXPECT_EQ(qg_result_tokens(r.get()), nullptr);
    const json requests = journal();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(wire(requests[1]), "POST /connect/token 400");
    EXPECT_EQ(requests[1].at("errorCode"), "invalid_grant");
}

TEST_F(SignIn, ADeniedAuthorizationIsUnauthenticatedWithoutATokenRequest) {
    const login_ptr login = begin();
    // The URL already has a query, so the hint is appended with &. An unknown player makes the
    // store redirect with an error instead of a code.
    const std::string callback = authorize(std::string(qg_login_url(login.get())) + "&login_hint=nobody");
    ASSERT_NE(callback.find("error=access_denied"), std::string::npos) << callback;

    const result_ptr denied(qg_login_finish(login.get(), callback.c_str(), nullptr));
    // Status 0 shows that the library decided this from the callback alone.
    EXPECT_EQ(outcome(denied.get()), "unauthenticated 0 -");
    // The state matched, so the login is spent.
    const result_ptr again(qg_login_finish(login.get(), callback.c_str(), nullptr));
    // The same callback now gives another category, because the login is spent and not because
    // access was denied.
    EXPECT_EQ(outcome(again.get()), "invalid_request 0 -");
    // Neither finish reached the token endpoint.
    EXPECT_EQ(wires(), std::vector<std::string>{"GET /connect/authorize 302"});
}

TEST_F(SignIn, ARevokedAccessTokenIsRefused) {
    const player_ptr linus = player("demo-token-linus");
    result_ptr record(qg_player_read(linus.get(), nullptr));
    ASSERT_EQ(qg_result_error(record.get()), QG_OK) << outcome(record.get());

    // The 0 goes with an access token here, where the 1 in the first test went with a refresh
    // token.
    const result_ptr revoked(qg_revoke(base_url.c_str(), kClient, "demo-token-linus", 0, nullptr));
    ASSERT_EQ(qg_result_error(revoked.get()), QG_OK) << outcome(revoked.get());
    // The same handle sends its token again, and the 401 in the list below shows that the store,
    // not the library, refused it.
    record.reset(qg_player_read(linus.get(), nullptr));
    EXPECT_EQ(outcome(record.get()), "unauthenticated 401 invalid_token");
    EXPECT_EQ(wires(), (std::vector<std::string>{std::string(kMe) + " 200", "POST /connect/revoke 200",
                                                 std::string(kMe) + " 401"}));
}

}  // namespace
}  // namespace e2e
