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

// A lifetime below this (0 included, and any negative one a caller gives) is
// taken as unknown: no refresh could be read within it.
inline constexpr int64_t kShortestLifetimeSeconds = 5;
// The lifetime of a token whose lifetime is unknown: it is used until it is
// refused (then renewed) or this passes, the lifetime OAuth servers most
// often give an access token.
inline constexpr int64_t kUnknownLifetimeSeconds = 3600;

// For a token issued at `issued` that lives `expires_in` seconds (as the
// store sent it): due a quarter of its lifetime before it expires, at most
// 60 s before.
token_times token_times_from(session_clock::time_point issued, int64_t expires_in) noexcept;

}  // namespace qg
