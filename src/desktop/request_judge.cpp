/*
 * Checks one HTTP request head against the rules for a sign-in callback and keeps a fixed reply
 * for each outcome. judge_request narrows step by step, from request line to method, target, path,
 * query members and the login's state, and the first check that fails decides the answer.
 * reply_for turns an answer into text by using its enumeration value as an index, so the table and
 * the enumeration must stay in step. judge_request never returns head_too_long itself, though the
 * table has a row for it.
 */
#include "desktop/request_judge.h"

#include <string>

#include "core/ascii.h"
#include "signin/callback_query.h"

namespace qg::desktop {
namespace {

constexpr std::string_view kReceivedPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Sign-in</title></head>"
    "<body><p>The game has received your sign-in. This page may be closed now.</p></body></html>\n";

constexpr std::string_view kRefusedPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Sign-in</title></head>"
    "<body><p>This is not the sign-in the game is waiting for.</p></body></html>\n";

struct reply_rule {
    answer reply;
    std::string_view status;
    std::string_view page;
    bool allow_get;
};

// One row per answer, in the order of the enumeration.
constexpr reply_rule kReplies[] = {
    {answer::taken, "200 OK", kReceivedPage, false},
    {answer::malformed, "400 Bad Request", kRefusedPage, false},
    {answer::not_get, "405 Method Not Allowed", kRefusedPage, true},
    {answer::other_path, "404 Not Found", kRefusedPage, false},
    {answer::not_callback, "400 Bad Request", kRefusedPage, false},
    {answer::other_sign_in, "400 Bad Request", kRefusedPage, false},
    {answer::head_too_long, "431 Request Header Fields Too Large", kRefusedPage, false},
};
constexpr size_t kAnswers = sizeof kReplies / sizeof kReplies[0];

// Runs at compile time, so a row placed out of turn stops the build instead of sending the wrong
// status.
constexpr bool in_enumeration_order() {
    for (size_t i = 0; i < kAnswers; ++i) {
        if (static_cast<size_t>(kReplies[i].reply) != i) return false;
    }
    return true;
}
static_assert(in_enumeration_order(), "reply_for finds an answer's row by its value");

// The page is never cached or sent on as a referrer: its address holds the code.
std::string compose(const reply_rule& rule) {
    std::string reply = "HTTP/1.1 ";
    reply += rule.status;
    reply += "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
             "Referrer-Policy: no-referrer\r\nConnection: close\r\n";
    if (rule.allow_get) reply += "Allow: GET\r\n";
    // Counts the page's bytes without a terminator. The empty line after it ends the headers, so
    // any new header has to go above.
    reply += "Content-Length: " + std::to_string(rule.page.size()) + "\r\n\r\n";
    reply += rule.page;
    return reply;
}

// Origin form only, visible ASCII without a fragment: what a browser sends
// for the redirect URI the receiver gave.
bool is_plain_target(std::string_view target) {
    // Emptiness is tested first because front() on an empty view is undefined.
    if (target.empty() || target.front() != '/') return false;
    for (const char c : target) {
        if (!ascii::is_printable(c) || c == ' ' || c == '#') return false;
    }
    return true;
}

// True when the query has a member `name`, written plainly, with a value that
// is not empty (or any value when `may_be_empty`).
bool has_member(std::string_view query, std::string_view name, bool may_be_empty) {
    for (;;) {
        // Without a further '&', amp is npos and substr takes all that is left, so the last member
        // is checked too.
        const size_t amp = query.find('&');
        const std::string_view segment = query.substr(0, amp);
        // For the name "code", "code=" has 5 characters and passes only with may_be_empty, since 5
        // > 5 is false; "code=x" passes either way. "codex=1" fails at the '=' test, and
        // "%63ode=x" does not match because nothing is decoded.
        if (segment.size() > name.size() && segment.substr(0, name.size()) == name && segment[name.size()] == '=' &&
            (may_be_empty || segment.size() > name.size() + 1)) {
            return true;
        }
        if (amp == std::string_view::npos) return false;
        query.remove_prefix(amp + 1);
    }
}

}  // namespace

judgement judge_request(std::string_view head, std::string_view path, const qg_login* login) {
    const std::string_view line = head.substr(0, head.find("\r\n"));
    const size_t first = line.find(' ');
    // A missing first space is passed on as npos; adding 1 to it would wrap to 0 and search from
    // the start.
    const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos) return {answer::malformed, {}};
    const std::string_view method = line.substr(0, first);
    // In "GET /cb?x HTTP/1.1" the spaces are at 3 and 9, so the target is the 5 characters from 4:
    // "/cb?x".
    const std::string_view target = line.substr(first + 1, second - first - 1);
    const std::string_view version = line.substr(second + 1);
    // A third space would end up in the version, so such a line is refused here too.
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return {answer::malformed, {}};
    if (method != "GET") return {answer::not_get, {}};
    if (!is_plain_target(target)) return {answer::malformed, {}};
    const size_t question = target.find('?');
    if (target.substr(0, question) != path) return {answer::other_path, {}};
    // The case without '?' is kept apart because npos + 1 is 0, which would make the whole target
    // the query.
    const std::string_view query = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    if (!has_member(query, "state", false) || !(has_member(query, "code", false) || has_member(query, "error", true))) {
        return {answer::not_callback, {}};
    }
    // A null login skips this comparison; a non-empty state was still required above.
    if (login != nullptr && !has_login_state(*login, query)) return {answer::other_sign_in, {}};
    // The target is a view into head, so it is valid only as long as the caller's buffer.
    return {answer::taken, target};
}

std::string_view reply_for(answer reply) {
    // Built on the first call, which C++ makes once even with several threads; the returned views
    // stay valid until the program's statics are destroyed.
    static const struct composed {
        std::string text[kAnswers];
        composed() {
            for (size_t i = 0; i < kAnswers; ++i) text[i] = compose(kReplies[i]);
        }
    } replies;
    return replies.text[static_cast<size_t>(reply)];
}

}  // namespace qg::desktop
