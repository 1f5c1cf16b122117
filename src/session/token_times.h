// When an access token is due for a refresh, and when it expires.
#pragma once

#include <chrono>
#include <cstdint>

namespace qg {

using session_clock = std::chrono::steady_clock;

struct token_times {
    session_clock::time_point due;      // refresh from here on
    session_clock::time_point expires;  // the store refuses it from here on
};

// For a token issued at `issued` that lives `expires_in` seconds (as the
// store sent it): due a quarter of its lifetime before it expires, at most
// 60 s before.
token_times token_times_from(session_clock::time_point issued, int64_t expires_in) noexcept;

}  // namespace qg
