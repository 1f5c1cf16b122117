/*
 * quorvel_game_cancel.hpp: a stop request for calls and for the waits of the
 * C++ layer (retry back-off, a worker's queue, a session's refresh).
 *
 * The library polls a call's cancel function; this header gives that
 * function a flag to read and lets the layer's own waits end at once when
 * the flag is raised, from any thread.
 */
#ifndef QUORVEL_GAME_CANCEL_HPP
#define QUORVEL_GAME_CANCEL_HPP

#include "quorvel_game.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorvel {

/// A stop request: cancel() raises it from any thread; options() hand the
/// library a cancel function that reads it, and wait_for() ends early when
/// it is raised. It cannot be copied or moved, because the options point at
/// it: keep it alive until the calls given its options have returned.
class cancel_source {
public:
    cancel_source() noexcept = default;
    cancel_source(const cancel_source&) = delete;
    cancel_source& operator=(const cancel_source&) = delete;

    /// Raises the request and wakes every wait_for(). It stays raised.
    void cancel() noexcept {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            raised_.store(true, std::memory_order_release);
        }
        woken_.notify_all();
    }

    bool cancelled() const noexcept { return raised_.load(std::memory_order_acquire); }

    /// Options for a call: its cancel function reads this source; timeout 0
    /// is the library's default.
    call_options options(std::chrono::milliseconds timeout = std::chrono::milliseconds(0)) const noexcept {
        call_options options{0, &poll, const_cast<cancel_source*>(this)};
        const auto ms = timeout.count();
        options.timeout_ms = ms > 2147483647 ? 2147483647 : ms < -1 ? -1 : static_cast<int>(ms);
        return options;
    }

    /// Waits for `delay` unless the request is raised first; true when the
    /// whole delay passed.
    template <class Rep, class Period>
    bool wait_for(std::chrono::duration<Rep, Period> delay) const {
        std::unique_lock<std::mutex> lock(mutex_);
        return !woken_.wait_for(lock, delay, [this] { return raised_.load(std::memory_order_acquire); });
    }

    /// The source behind options made by options(), else nullptr.
    static const cancel_source* of(const call_options* options) noexcept {
        if (options == nullptr || options->cancel != &poll) return nullptr;
        return static_cast<const cancel_source*>(options->cancel_context);
    }

private:
    static int poll(void* context) noexcept {
        return static_cast<const cancel_source*>(context)->cancelled() ? 1 : 0;
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable woken_;
    std::atomic<bool> raised_{false};
};

/// True when the options carry a cancel function that asks to stop now.
inline bool cancel_requested(const call_options* options) noexcept {
    return options != nullptr && options->cancel != nullptr && options->cancel(options->cancel_context) != 0;
}

/// Waits for `delay` unless the options' cancel function asks to stop first;
/// true when the whole delay passed. Options made by a cancel_source wake the
/// wait at once; any other cancel function is polled every 20 ms, as the
/// library polls it during a call.
template <class Rep, class Period>
bool wait_unless_cancelled(std::chrono::duration<Rep, Period> delay, const call_options* options) {
    if (const cancel_source* source = cancel_source::of(options)) return source->wait_for(delay);
    const auto until = std::chrono::steady_clock::now() + delay;
    if (options == nullptr || options->cancel == nullptr) {
        std::this_thread::sleep_until(until);
        return true;
    }
    for (;;) {
        if (cancel_requested(options)) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(20)));
    }
}

}  // namespace quorvel

#endif /* QUORVEL_GAME_CANCEL_HPP */
