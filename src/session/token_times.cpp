#include "session/token_times.h"

#include <algorithm>

namespace qg {

token_times token_times_from(session_clock::time_point issued, int64_t expires_in) noexcept {
    // Beyond ten years a lifetime means "for good", and stays clear of overflow.
    constexpr int64_t kTenYears = 315360000;
    // "expires_in": 0 (or 1) would make every call refresh and rotate.
    if (expires_in < kShortestLifetimeSeconds) expires_in = kUnknownLifetimeSeconds;
    const std::chrono::seconds lifetime(std::min<int64_t>(expires_in, kTenYears));
    // A fixed margin would make a token that lives less than it due at once,
    // and every call a refresh. A quarter of the lifetime keeps three
    // quarters of each token in use (so at most one refresh per three
    // quarters of a lifetime) and still leaves the refresh a quarter of it
    // before the old token fails; a half would double the refreshes of
    // short-lived tokens for no gain. Long-lived tokens keep the usual
    // minute, ample for a refresh's round trip and clock drift.
    const auto margin = std::min<std::chrono::milliseconds>(std::chrono::seconds(60),
                                                            std::chrono::milliseconds(lifetime) / 4);
    const session_clock::time_point expires = issued + lifetime;
    return {expires - margin, expires};
}

}  // namespace qg
