/*
 * quorvel_game_retry.hpp: runs a call again after a failure that may pass
 * (rate_limited, server, transport, timeout), with exponential back-off and
 * full jitter, never sooner than the store's Retry-After, within a number of
 * attempts and a total time budget, and cancellable during every wait. The
 * rules are the library's own (qg_retry_delay); this header adds the loop.
 *
 * The caller says whether a repeat is harmless (repeat::safe: a read, or a
 * write that carries the ids it chose once) or not (repeat::unsafe: an
 * unlock, a ticket redemption, which are then repeated only after a failure
 * that says the store did not act). There is no default, so a call is
 * retried only as its caller has decided.
 */
#ifndef QUORVEL_GAME_RETRY_HPP
#define QUORVEL_GAME_RETRY_HPP

#include "quorvel_game.hpp"
#include "quorvel_game_cancel.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace quorvel {

/// How often and how long to try.
struct retry_policy {
    int max_attempts = 4;                                 ///< attempts in all, the first included; 1 never repeats
    std::chrono::milliseconds base_delay{250};            ///< the first back-off's upper bound
    std::chrono::milliseconds max_delay{20000};           ///< cap of a back-off drawn by the policy
    std::chrono::milliseconds budget{60000};              ///< the whole run: attempts and waits

    /// The library's form. Each field is at least 1 there, so a zero keeps
    /// its meaning here (one attempt, no wait, no budget) instead of taking
    /// the library's default.
    qg_retry_policy c_policy() const noexcept {
        const auto at_least_one = [](std::int64_t value) {
            return static_cast<int>(std::clamp<std::int64_t>(value, 1, 2147483647));
        };
        return {at_least_one(max_attempts), at_least_one(base_delay.count()), at_least_one(max_delay.count()),
                at_least_one(budget.count())};
    }
};

/// Whether sending a call more than once is harmless.
enum class repeat : int {
    /// Reads, and writes the store recognises as repeats by the ids the
    /// caller chose once: a ban's command id, a report's or a score's
    /// request id, a playtime event's session id and sequence, a server
    /// report's generation and sequence. Every retryable failure is retried.
    safe = QG_REPEAT_SAFE,
    /// Writes the store cannot recognise as repeats (an achievement unlock,
    /// a ticket redemption): retried only after rate_limited (429) or a 503,
    /// which say the store did not act; never after transport, timeout or
    /// another server failure, after which the first request may have acted.
    unsafe = QG_REPEAT_UNSAFE
};

/// The categories that may pass when the same call is made again (under
/// repeat::safe; repeat::unsafe retries fewer).
inline bool is_retryable(error_category category) noexcept {
    switch (category) {
    case error_category::rate_limited:
    case error_category::server:
    case error_category::transport:
    case error_category::timeout:
        return true;
    default:
        return false;
    }
}

/// Runs `call` (any callable taking `const call_options*` and returning a
/// result) until it succeeds, or qg_retry_delay says not to try again (a
/// failure not retried under `safety`, the attempts or the budget used up);
/// returns the last attempt's result.
///
/// Every attempt gets the caller's options, its time limit cut to what is
/// left of the budget. Between attempts it waits a random time up to
/// base_delay * 2^(n-1) (at most max_delay), and at least the Retry-After
/// the store sent; a wait that would leave the next attempt less than
/// 100 ms of the budget is not begun. The options' cancel function ends a
/// wait at once when it comes from a cancel_source (other cancel functions
/// are polled every 20 ms); the call is then made once more with the
/// cancelled options, so the result is the library's own `cancelled`, and
/// nothing is sent.
///
/// A call that changes something must be the same request each time: build
/// its ids before with_retries and capture them, never inside the callable.
template <class Call>
result with_retries(const retry_policy& policy, repeat safety, Call&& call, options_arg options = {}) {
    using clock = std::chrono::steady_clock;
    const call_options* given = options.get();
    const call_options base = given != nullptr ? *given : call_options{0, nullptr, nullptr};
    const int own_limit = base.timeout_ms == 0 ? 20000 : base.timeout_ms;
    const qg_retry_policy limits = policy.c_policy();
    const auto start = clock::now();
    const auto spent = [&start] {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count();
        return static_cast<int>(std::min<std::int64_t>(ms, 2147483647));
    };

    for (int attempt = 1;; ++attempt) {
        call_options each = base;
        if (own_limit > 0) {
            const std::int64_t left = static_cast<std::int64_t>(limits.budget_ms) - spent();
            each.timeout_ms = static_cast<int>(std::max<std::int64_t>(1, std::min<std::int64_t>(own_limit, left)));
        }
        result last = call(static_cast<const call_options*>(&each));
        const int wait_ms = qg_retry_delay(&limits, static_cast<int>(safety), last.get(), attempt, spent());
        if (wait_ms < 0) return last;
        if (!wait_unless_cancelled(std::chrono::milliseconds(wait_ms), given)) return call(given);
    }
}

}  // namespace quorvel

#endif /* QUORVEL_GAME_RETRY_HPP */
