/*
 * quorvel_game_retry.hpp: runs a call again after a failure that may pass
 * (rate_limited, server, transport, timeout), with exponential back-off and
 * full jitter, never sooner than the store's Retry-After, within a number of
 * attempts and a total time budget, and cancellable during every wait.
 *
 * The caller says whether a repeat is harmless (repeat::safe: a read, or a
 * write that carries the ids it chose once) or accepts that a repeat may act
 * twice (repeat::may_act_twice: an unlock, a ticket redemption). There is no
 * default, so a call is retried only when its caller has decided.
 */
#ifndef QUORVEL_GAME_RETRY_HPP
#define QUORVEL_GAME_RETRY_HPP

#include "quorvel_game.hpp"
#include "quorvel_game_cancel.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>

namespace quorvel {

/// How often and how long to try.
struct retry_policy {
    int max_attempts = 4;                                 ///< attempts in all, the first included; 1 never repeats
    std::chrono::milliseconds base_delay{250};            ///< the first back-off's upper bound
    std::chrono::milliseconds max_delay{20000};           ///< cap of a back-off drawn by the policy
    std::chrono::milliseconds budget{60000};              ///< the whole run: attempts and waits
};

/// Whether sending a call more than once is harmless.
enum class repeat {
    /// Reads, and writes the store recognises as repeats by the ids the
    /// caller chose once: a ban's command id, a report's or a score's
    /// request id, a playtime event's session id and sequence, a server
    /// report's generation and sequence.
    safe,
    /// Writes the store cannot recognise as repeats (an achievement unlock,
    /// a ticket redemption): a repeat may act twice, or answer conflict.
    may_act_twice
};

/// The categories that may pass when the same call is made again.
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

namespace detail {

// Full jitter: uniform between 0 and the capped exponential bound.
inline std::chrono::milliseconds backoff(const retry_policy& policy, int failed_attempts) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    const std::int64_t base = std::max<std::int64_t>(0, policy.base_delay.count());
    const std::int64_t cap = std::max<std::int64_t>(0, policy.max_delay.count());
    const int doublings = (std::min)(failed_attempts - 1, 30);
    const std::int64_t bound = (std::min)(cap, base << doublings);
    if (bound <= 0) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(std::uniform_int_distribution<std::int64_t>(0, bound)(random));
}

}  // namespace detail

/// Runs `call` (any callable taking `const call_options*` and returning a
/// result) until it succeeds, fails with a category that is not retryable,
/// or the attempts or the budget run out; returns the last attempt's result.
///
/// Every attempt gets the caller's options, its time limit cut to what is
/// left of the budget. Between attempts it waits a random time up to
/// base_delay * 2^(n-1) (at most max_delay), and at least the Retry-After
/// the store sent; a wait that would end past the budget is not begun. The
/// options' cancel function ends a wait at once when it comes from a
/// cancel_source (other cancel functions are polled every 20 ms); the call
/// is then made once more with the cancelled options, so the result is the
/// library's own `cancelled`, and nothing is sent.
///
/// A call that changes something must be the same request each time: build
/// its ids before with_retries and capture them, never inside the callable.
template <class Call>
result with_retries(const retry_policy& policy, repeat safety, Call&& call, options_arg options = {}) {
    (void)safety;  // both answers allow repeats; having to give one is the point
    using clock = std::chrono::steady_clock;
    const call_options* given = options.get();
    const call_options base = given != nullptr ? *given : call_options{0, nullptr, nullptr};
    const int own_limit = base.timeout_ms == 0 ? 20000 : base.timeout_ms;
    const auto deadline = clock::now() + policy.budget;
    const int attempts = (std::max)(1, policy.max_attempts);

    for (int attempt = 1;; ++attempt) {
        call_options each = base;
        if (own_limit > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            each.timeout_ms = static_cast<int>(std::max<std::int64_t>(1, std::min<std::int64_t>(own_limit, left)));
        }
        result last = call(static_cast<const call_options*>(&each));
        if (!is_retryable(last.category()) || attempt >= attempts) return last;

        auto wait = detail::backoff(policy, attempt);
        if (const auto hint = last.retry_after()) wait = std::max<std::chrono::milliseconds>(wait, *hint);
        // The next attempt needs some of the budget after the wait.
        if (clock::now() + wait + std::chrono::milliseconds(1) >= deadline) return last;
        if (!wait_unless_cancelled(wait, given)) return call(given);
    }
}

}  // namespace quorvel

#endif /* QUORVEL_GAME_RETRY_HPP */
