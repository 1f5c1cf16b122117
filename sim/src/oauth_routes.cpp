// OAuth 2.0 endpoints: authorization with PKCE (approved at once for the
// client's player), the token endpoint (code and refresh grants, refresh
// tokens rotate) and revocation.
#include <httplib.h>

#include "credentials.h"
#include "router.h"
#include "sim_crypto.h"
#include "store_state.h"
#include "url_text.h"

namespace sim {
namespace {

const char* const kLoopbackHosts[] = {"127.0.0.1", "[::1]", "localhost"};
const char* const kScopes[] = {"openid", "game.player", "offline_access"};

bool is_loopback_host(const std::string& host) {
    for (const char* candidate : kLoopbackHosts) {
        if (host == candidate) return true;
    }
    return false;
}

// The length is checked before std::stoi runs, so the number has at most five digits and cannot
// overflow. Zero and leading zeros are refused: "8080" passes, "08080" and "70000" do not.
bool is_port(const std::string& text) {
    if (text.empty() || text.size() > 5 || text[0] == '0') return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return std::stoi(text) <= 65535;
}

// A registered loopback URI without a port admits the same URI with any
// port, as native apps pick a free port when they listen for the redirect.
bool loopback_match(const std::string& registered, const std::string& requested) {
    static const std::string scheme = "http://";
    if (registered.compare(0, scheme.size(), scheme) != 0 || requested.compare(0, scheme.size(), scheme) != 0) {
        return false;
    }
    const size_t registered_slash = registered.find('/', scheme.size());
    const size_t requested_slash = requested.find('/', scheme.size());
    if (registered_slash == std::string::npos || requested_slash == std::string::npos) return false;
    // With localhost/cb registered and localhost:49152/cb requested, host is "localhost" and
    // authority is "localhost:49152", whose part after the colon must be a port. A URI registered
    // with its own port gives a host such as "localhost:8080", which is not in kLoopbackHosts, so
    // it is matched only as a whole string in redirect_allowed.
    const std::string host = registered.substr(scheme.size(), registered_slash - scheme.size());
    const std::string authority = requested.substr(scheme.size(), requested_slash - scheme.size());
    if (!is_loopback_host(host) || authority.size() <= host.size() + 1 || authority.compare(0, host.size(), host) != 0 ||
        authority[host.size()] != ':' || !is_port(authority.substr(host.size() + 1))) {
        return false;
    }
    // The path and all that follows it must be equal, so the port is the one part that may differ.
    return registered.substr(registered_slash) == requested.substr(requested_slash);
}

// A URI passes when it equals a registered one in full or differs from a loopback one only by an
// added port; a shared prefix does not count.
bool redirect_allowed(const client_app& client, const std::string& uri) {
    for (const auto& registered : client.redirect_uris) {
        if (uri == registered || loopback_match(registered, uri)) return true;
    }
    return false;
}

bool known_scope(const std::string& scope) {
    for (const char* candidate : kScopes) {
        if (scope == candidate) return true;
    }
    return false;
}

// Compares whole words between spaces, so a longer name that contains the wanted one does not
// count. After the last word, end is the size of the text, which sets start past it and ends the
// loop.
bool scope_has(const std::string& scope, const std::string& wanted) {
    size_t start = 0;
    while (start <= scope.size()) {
        size_t end = scope.find(' ', start);
        if (end == std::string::npos) end = scope.size();
        if (scope.compare(start, end - start, wanted) == 0 && end - start == wanted.size()) return true;
        start = end + 1;
    }
    return false;
}

// The scope is a space-separated list of known scopes that includes the
// player scope; nothing on a bad one.
bool valid_scope(const std::string& scope) {
    if (scope.empty()) return false;
    size_t start = 0;
    // A leading, trailing or doubled space yields an empty word, which is not a known scope, so
    // the whole value is refused: "openid game.player" passes, the same text with a space at the
    // end does not.
    while (start <= scope.size()) {
        size_t end = scope.find(' ', start);
        if (end == std::string::npos) end = scope.size();
        if (!known_scope(scope.substr(start, end - start))) return false;
        start = end + 1;
    }
    return scope_has(scope, "game.player");
}

bool is_pkce_text(const std::string& text, size_t min, size_t max) {
    if (text.size() < min || text.size() > max) return false;
    for (char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.' || c == '_' || c == '~';
        if (!ok) return false;
    }
    return true;
}

sim_reply redirect_to(const std::string& uri, const std::string& query) {
    sim_reply reply;
    reply.status = 302;
    reply.content_type = "text/plain";
    // The query must already be encoded. It is joined with '&' when the URI carries a query of its
    // own, else with '?'.
    reply.headers.emplace_back("Location", uri + (uri.find('?') == std::string::npos ? "?" : "&") + query);
    reply.headers.emplace_back("Cache-Control", "no-store");
    return reply;
}

// The client's state goes back percent-encoded, and is left out when it is empty.
std::string with_state(std::string query, const std::string& state) {
    if (!state.empty()) query += "&state=" + percent_encode(state);
    return query;
}

// Sends the error through the browser, so the URI must have passed redirect_allowed first.
// error_code is set as well, because the 302 status alone does not show a failure.
sim_reply redirect_error(const std::string& uri, const char* error, const std::string& state) {
    sim_reply reply = redirect_to(uri, with_state(std::string("error=") + error, state));
    reply.error_code = error;
    return reply;
}

// The returned reference points into state, so use it only while the lock on state is held. The
// caller name is set only once the lookup has succeeded.
const client_app& require_client(request_context& ctx, store_state& state, const std::string& client_id) {
    const auto it = state.clients.find(client_id);
    if (client_id.empty() || it == state.clients.end()) refuse(401, "invalid_client", "unknown client id");
    ctx.caller = "client:" + client_id;
    return it->second;
}

// The client and its redirect URI are checked first and answered with a direct refusal; later
// problems are answered by a redirect to that URI. The record made at the end holds what
// redeem_code needs: the client, redirect URI and challenge to compare, and the subject, scope and
// grant to pass on to issue_tokens.
sim_reply authorize(request_context& ctx) {
    const form_fields fields = read_query(ctx.http);
    auto [lock, state] = ctx.services.data.open();
    const std::string client_id = field(fields, "client_id");
    const auto client = state.clients.find(client_id);
    // Without a known client and one of its redirect URIs the browser is
    // not sent anywhere.
    if (client_id.empty() || client == state.clients.end()) refuse(400, "invalid_client", "unknown client id");
    ctx.caller = "client:" + client_id;
    const std::string redirect_uri = field(fields, "redirect_uri");
    if (!redirect_allowed(client->second, redirect_uri)) {
        refuse(400, "invalid_request", "the redirect URI is not registered for this client");
    }
    const std::string state_value = field(fields, "state");
    if (field(fields, "response_type") != "code") {
        return redirect_error(redirect_uri, "unsupported_response_type", state_value);
    }
    const std::string challenge = field(fields, "code_challenge");
    // S256 is the one accepted method. A SHA-256 digest has 32 bytes, which base64url without
    // padding writes as 43 characters, hence the exact length.
    if (field(fields, "code_challenge_method") != "S256" || !is_pkce_text(challenge, 43, 43)) {
        return redirect_error(redirect_uri, "invalid_request", state_value);
    }
    const std::string scope = field(fields, "scope");
    if (!valid_scope(scope)) return redirect_error(redirect_uri, "invalid_scope", state_value);
    std::string subject = client->second.default_subject;
    // A login_hint that is present, even an empty one, replaces the client's default player and
    // must name a known player.
    if (fields.count("login_hint") != 0) {
        subject = field(fields, "login_hint");
        if (state.find_player(subject) == nullptr) return redirect_error(redirect_uri, "access_denied", state_value);
    }

    const std::string code = random_token(32);
    authorization_code record;
    record.client_id = client_id;
    record.redirect_uri = redirect_uri;
    record.code_challenge = challenge;
    record.scope = scope;
    record.subject = subject;
    // The grant id is made here and copied to each token that comes from this code, so one entry
    // in revoked_grants stands for them all.
    record.grant_id = random_token(12);
    // The steady clock does not jump when the system time is set, so the lifetime keeps its
    // length.
    record.expires_at =
        std::chrono::steady_clock::now() + std::chrono::seconds(state.settings.authorization_code_seconds);
    state.codes[secret_key(code)] = record;
    return redirect_to(redirect_uri, with_state("code=" + code, state_value));
}

// Used by both grant types. Makes a new access token each time, and a refresh token only when the
// scope has offline_access. Both carry the grant_id passed in, so tokens from later refreshes stay
// under the grant of the first sign-in.
sim_reply issue_tokens(store_state& state, const std::string& subject, const std::string& client_id,
                       const std::string& grant_id, const std::string& scope) {
    const std::string access = "at_" + random_token(32);
    access_token token;
    token.subject = subject;
    token.client_id = client_id;
    token.grant_id = grant_id;
    token.expires_at = std::chrono::steady_clock::now() + std::chrono::seconds(state.settings.access_token_seconds);
    state.access_tokens[secret_key(access)] = token;
    json reply{{"access_token", access},
               {"token_type", "Bearer"},
               {"expires_in", state.settings.access_token_seconds},
               {"scope", scope}};
    if (scope_has(scope, "offline_access")) {
        const std::string refresh = "rt_" + random_token(32);
        state.refresh_tokens[secret_key(refresh)] = refresh_token{subject, client_id, grant_id, scope, false};
        reply["refresh_token"] = refresh;
    }
    return bare_json_reply(reply);
}

sim_reply redeem_code(store_state& state, const form_fields& fields, const std::string& client_id) {
    const std::string code = field(fields, "code");
    const std::string redirect_uri = field(fields, "redirect_uri");
    const std::string verifier = field(fields, "code_verifier");
    if (code.empty() || redirect_uri.empty() || verifier.empty()) {
        refuse(400, "invalid_request", "code, redirect_uri and code_verifier are required");
    }
    const auto it = state.codes.find(secret_key(code));
    if (it == state.codes.end()) refuse(400, "invalid_grant", "unknown authorization code");
    authorization_code& record = it->second;
    if (record.used) {
        // A code presented twice may have been stolen: its tokens go too.
        state.revoked_grants.insert(record.grant_id);
        refuse(400, "invalid_grant", "the authorization code was already used");
    }
    // Marked before the checks below, so a code is spent by its first presentation even when the
    // expiry, client or verifier check then refuses it. A second try counts as reuse and revokes
    // the grant.
    record.used = true;
    if (std::chrono::steady_clock::now() >= record.expires_at) {
        refuse(400, "invalid_grant", "the authorization code has expired");
    }
    if (record.client_id != client_id || record.redirect_uri != redirect_uri) {
        refuse(400, "invalid_grant", "the code was issued to another client or redirect URI");
    }
    if (!is_pkce_text(verifier, 43, 128)) refuse(400, "invalid_request", "malformed code_verifier");
    // The verifier sent now must hash to the challenge stored by authorize, which ties the
    // exchange to the party that began the sign-in.
    if (!same_secret(sha256_base64url(verifier), record.code_challenge)) {
        refuse(400, "invalid_grant", "the code_verifier does not match the code challenge");
    }
    return issue_tokens(state, record.subject, client_id, record.grant_id, record.scope);
}

// Each refresh token works once: a successful call marks it rotated, and issue_tokens adds its
// successor under the same grant. If token A was exchanged for token B, a second use of A revokes
// the grant, and B is then refused by the revoked_grants test.
sim_reply redeem_refresh(store_state& state, const form_fields& fields, const std::string& client_id) {
    const std::string token = field(fields, "refresh_token");
    if (token.empty()) refuse(400, "invalid_request", "refresh_token is required");
    const auto it = state.refresh_tokens.find(secret_key(token));
    if (it == state.refresh_tokens.end()) refuse(400, "invalid_grant", "unknown refresh token");
    refresh_token& record = it->second;
    // Tested before the reuse check, so a token presented by another client neither rotates it nor
    // ends the grant.
    if (record.client_id != client_id) refuse(400, "invalid_grant", "the refresh token belongs to another client");
    if (state.revoked_grants.count(record.grant_id) != 0) refuse(400, "invalid_grant", "the grant was revoked");
    if (record.rotated) {
        // A rotated-out token coming back means two holders: end the grant.
        state.revoked_grants.insert(record.grant_id);
        refuse(400, "invalid_grant", "the refresh token was already used; the grant is revoked");
    }
    record.rotated = true;
    return issue_tokens(state, record.subject, client_id, record.grant_id, record.scope);
}

sim_reply token(request_context& ctx) {
    const form_fields fields = read_form_body(ctx.http);
    auto [lock, state] = ctx.services.data.open();
    const std::string client_id = field(fields, "client_id");
    require_client(ctx, state, client_id);
    const std::string grant_type = field(fields, "grant_type");
    if (grant_type == "authorization_code") return redeem_code(state, fields, client_id);
    if (grant_type == "refresh_token") return redeem_refresh(state, fields, client_id);
    if (grant_type.empty()) refuse(400, "invalid_request", "grant_type is required");
    refuse(400, "unsupported_grant_type", "the store takes authorization_code and refresh_token");
}

sim_reply revoke(request_context& ctx) {
    const form_fields fields = read_form_body(ctx.http);
    auto [lock, state] = ctx.services.data.open();
    const std::string client_id = field(fields, "client_id");
    require_client(ctx, state, client_id);
    const std::string token = field(fields, "token");
    if (token.empty()) refuse(400, "invalid_request", "token is required");
    const std::string key = secret_key(token);
    // The hint only orders the search; an unknown token is not an error.
    if (const auto access = state.access_tokens.find(key); access != state.access_tokens.end()) {
        if (access->second.client_id != client_id) refuse(400, "unauthorized_client", "the token belongs to another client");
        // Only this access token ends. The grant stays, so its refresh token can still obtain new
        // ones.
        access->second.revoked = true;
    } else if (const auto refresh = state.refresh_tokens.find(key); refresh != state.refresh_tokens.end()) {
        if (refresh->second.client_id != client_id) {
            refuse(400, "unauthorized_client", "the token belongs to another client");
        }
        // A refresh token stands for the whole grant and its access tokens.
        state.revoked_grants.insert(refresh->second.grant_id);
    }
    // Reached for an unknown token as well, which gets the same empty reply as a revoked one.
    sim_reply reply;
    reply.content_type = "application/json";
    reply.headers.emplace_back("Cache-Control", "no-store");
    return reply;
}

const route_row kOauthRoutes[] = {
    {"GET", "/connect/authorize", authorize},
    {"POST", "/connect/token", token},
    {"POST", "/connect/revoke", revoke},
};

}  // namespace

void add_oauth_routes(router& routes) { routes.add(kOauthRoutes, reply_style::oauth); }

}  // namespace sim
