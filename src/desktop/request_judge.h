// What the redirect receiver answers one request with: the rules a request
// head must meet to be the sign-in's callback, and the reply each answer
// sends the browser.
#pragma once

#include <cstddef>
#include <string_view>

#include "quorvel_game.h"

namespace qg::desktop {

// Longest request head read: the request line and the headers.
constexpr size_t kMostHeadBytes = 8192;

enum class answer {
    taken,          // 200: the callback; the page says it may be closed
    malformed,      // 400: no HTTP/1.x request line, or a target that is not plain visible ASCII
    not_get,        // 405 with "Allow: GET"
    other_path,     // 404: browsers ask for /favicon.ico
    not_callback,   // 400: no "state", or neither a "code" nor an "error"
    other_sign_in,  // 400: a "state" that is not the login's
    head_too_long,  // 431
};

struct judgement {
    answer reply;
    std::string_view target;  // the request target, when taken
};

// Judges a complete request head (without its blank line) sent to the
// receiver listening on `path`. With a login, only a callback carrying its
// state is taken.
judgement judge_request(std::string_view head, std::string_view path, const qg_login* login);

// The whole HTTP reply to an answer, ending the connection; built once.
std::string_view reply_for(answer reply);

}  // namespace qg::desktop
