/*
 * quorvel_game_cancel.hpp: a stop request for calls, queued or blocking,
 * and for the waits of the C++ layer (a session's refresh, the redirect
 * receiver's wait).
 *
 * The library's cancel object (qg_cancel) ends the calls given it the moment
 * it fires, and a queued call's pause between attempts; this header wraps it,
 * and its wait_for() ends at once too, from any thread.
 */
#ifndef QUORVEL_GAME_CANCEL_HPP
#define QUORVEL_GAME_CANCEL_HPP

#include "quorvel_game.hpp"

#include <chrono>
#include <new>

namespace quorvel {

/// A stop request over the library's cancel object (qg_cancel): cancel()
/// fires it from any thread, which ends the calls given options() at once
/// and every wait_for(). It cannot be copied or moved, because the options
/// point at it: keep it alive until the calls given its options have
/// returned. Throws std::bad_alloc when the object cannot be made.
class cancel_source {
public:
    cancel_source() {
        if (qg_cancel_create(&object_) != QG_OK) throw std::bad_alloc();
    }
    ~cancel_source() { qg_cancel_free(object_); }
    cancel_source(const cancel_source&) = delete;
    cancel_source& operator=(const cancel_source&) = delete;

    /// Raises the request and wakes every call and wait_for() on it. It stays raised.
    void cancel() noexcept { qg_cancel_fire(object_); }

    bool cancelled() const noexcept { return qg_cancel_fired(object_) != 0; }

    /// The library's cancel object, owned by this source.
    qg_cancel* get() const noexcept { return object_; }

    /// Options for a call: the library's own cancel function on this source's
    /// object; timeout 0 is the library's default.
    call_options options(std::chrono::milliseconds timeout = std::chrono::milliseconds(0)) const noexcept {
        call_options options{0, qg_cancel_function(), object_};
        const auto ms = timeout.count();
        options.timeout_ms = ms > 2147483647 ? 2147483647 : ms < -1 ? -1 : static_cast<int>(ms);
        return options;
    }

    /// Waits for `delay` unless the request is raised first; true when the
    /// whole delay passed.
    template <class Rep, class Period>
    bool wait_for(std::chrono::duration<Rep, Period> delay) const {
        return wait_on(object_, delay);
    }

    /// Waits on a cancel object for `delay` unless it fires first; true when
    /// the whole delay passed.
    template <class Rep, class Period>
    static bool wait_on(qg_cancel* object, std::chrono::duration<Rep, Period> delay) {
        const auto until = std::chrono::steady_clock::now() + delay;
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return qg_cancel_fired(object) == 0;
            const int slice = left.count() > 2147483647 ? 2147483647 : static_cast<int>(left.count());
            if (qg_cancel_wait(object, slice) != 0) return false;
        }
    }

private:
    qg_cancel* object_ = nullptr;
};

}  // namespace quorvel

#endif /* QUORVEL_GAME_CANCEL_HPP */
