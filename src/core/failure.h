// The one exception the library raises itself. Thrown by value, caught by
// reference, and only ever caught by the call frames and the open functions.
#pragma once

#include "quorvel_game.h"

namespace qg {

struct failure {
    qg_error category;
    int http_status;
    int retry_after;
};

// Raises a failure that did not come from an HTTP response.
[[noreturn]] inline void fail(qg_error category) { throw failure{category, 0, -1}; }

}  // namespace qg
