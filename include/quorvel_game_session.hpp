/*
 * quorvel_game_session.hpp: a signed-in player whose access token stays fresh.
 *
 * A session holds the refresh token and the current player handle with its
 * expiry. Before a call it refreshes when the token is within a margin of
 * its expiry; when a call answers unauthenticated it refreshes once and
 * makes the call again once. However many threads call, one refresh runs at
 * a time (a store that rotates refresh tokens ends the whole sign-in when
 * one is used twice); the others wait for it and use its handle. A call in
 * flight keeps the handle it started with. Every new refresh token goes to
 * the game's callback to be stored; when the store refuses the refresh token
 * the session says so (sign in again). No token is ever printed or logged.
 */
#ifndef QUORVEL_GAME_SESSION_HPP
#define QUORVEL_GAME_SESSION_HPP

#include "quorvel_game.hpp"
#include "quorvel_game_cancel.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quorvel {

/// Where a session stands.
enum class session_state {
    signed_in,      ///< calls go out with the current handle
    sign_in_again,  ///< the store refused the refresh token: the player signs in again
    signed_out      ///< sign_out() was called
};

/// What a session needs: the store, the game, and the game's callbacks.
struct session_settings {
    std::string base_url;                  ///< the store's base URL, as for player::open
    int game_id = 0;                       ///< the game's id
    std::string client_id;                 ///< the game's OAuth client id
    std::chrono::seconds refresh_margin{60};  ///< refresh this long before the access token expires
    /// Receives every new refresh token (also the first one); store it
    /// safely, replacing the one stored before.
    std::function<void(std::string_view refresh_token)> store_refresh_token;
    /// Called once when the store refuses the refresh token: forget the
    /// stored one and let the player sign in again.
    std::function<void()> sign_in_again;
};

namespace detail {
// Overwrites a secret before its memory is given back.
inline void wipe(std::string& secret) noexcept {
    volatile char* bytes = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = 0;
    secret.clear();
}
}  // namespace detail

/// A signed-in player. Made by start() or resume() and shared through a
/// std::shared_ptr (a worker's calls keep it alive). Its functions may be
/// called from any number of threads. The callbacks run on the thread that
/// refreshes, one at a time; they must not call the session's call() or
/// sign_out().
class session {
    struct private_tag {};

public:
    /// Starts from a sign-in's or a refresh's tokens (login::finish, refresh):
    /// opens the handle and hands the refresh token, if any, to the callback.
    static std::shared_ptr<session> start(session_settings settings, const tokens_view& tokens) {
        auto made = std::make_shared<session>(private_tag{}, std::move(settings));
        made->adopt(tokens.access_token(), tokens.expires_in());
        if (const auto refresh_token = tokens.refresh_token()) {
            made->refresh_token_.assign(refresh_token->data(), refresh_token->size());
            if (made->settings_.store_refresh_token) made->settings_.store_refresh_token(*refresh_token);
        }
        return made;
    }

    /// Resumes from a stored refresh token; the first call refreshes.
    static std::shared_ptr<session> resume(session_settings settings, std::string refresh_token) {
        auto made = std::make_shared<session>(private_tag{}, std::move(settings));
        made->refresh_token_ = std::move(refresh_token);
        detail::wipe(refresh_token);
        return made;
    }

    session(private_tag, session_settings settings) : settings_(std::move(settings)) {}
    session(const session&) = delete;
    session& operator=(const session&) = delete;
    ~session() {
        detail::wipe(refresh_token_);
        detail::wipe(access_token_);
    }

    /// Runs `call(const player&, const call_options*)` with a fresh handle:
    /// refreshes first when the token is due, and on unauthenticated
    /// refreshes once and calls once more. The options (time limit, cancel)
    /// apply to the refresh and to each call. A failed refresh is the result
    /// when no usable handle is left (a refused refresh token: invalid_request
    /// with status 400, or unauthenticated, and state() is sign_in_again).
    /// Without a session (signed out, or sign in again) the call runs on an
    /// empty handle and the library answers invalid_request with status 0.
    template <class Call>
    result call(Call&& call, options_arg options = {}) {
        const call_options* given = options.get();
        acquired first = acquire(given);
        if (first.failure) return std::move(*first.failure);
        result answer = run(call, first.handle, given);
        if (answer.category() != error_category::unauthenticated || !first.handle) return answer;
        acquired second = refresh_after(first.generation, given);
        if (second.failure) return std::move(*second.failure);
        if (!second.handle || second.generation == first.generation) return answer;
        return run(call, second.handle, given);
    }

    /// Ends the session: forgets both tokens and revokes them at the store
    /// (refresh token first, which ends the whole sign-in). Calls in flight
    /// finish with the handle they hold. The result is the refresh token's
    /// revocation (the access token's when there was none). Delete the
    /// stored refresh token even when it failed.
    result sign_out(options_arg options = {}) {
        const call_options* given = options.get();
        std::string refresh_token;
        std::string access_token;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return !refreshing_; });
            refresh_token.swap(refresh_token_);
            access_token.swap(access_token_);
            handle_.reset();
            state_ = session_state::signed_out;
            ++generation_;
        }
        result answer = revoke(settings_.base_url, settings_.client_id, refresh_token, token_kind::refresh, given);
        if (!access_token.empty()) {
            result access = revoke(settings_.base_url, settings_.client_id, access_token, token_kind::access, given);
            if (refresh_token.empty()) answer = std::move(access);
        }
        detail::wipe(refresh_token);
        detail::wipe(access_token);
        return answer;
    }

    session_state state() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return state_;
    }

private:
    using clock = std::chrono::steady_clock;

    struct acquired {
        std::shared_ptr<const player> handle;
        std::uint64_t generation = 0;
        std::optional<result> failure;
    };

    template <class Call>
    static result run(Call& call, const std::shared_ptr<const player>& handle, const call_options* options) {
        if (handle) return call(*handle, options);
        const player none;
        return call(none, options);
    }

    // Opens the handle for a new access token. Called before the session is
    // shared, or with the lock held.
    void adopt(std::string_view access_token, std::int64_t expires_in) {
        auto opened = player::open(settings_.base_url, settings_.game_id, access_token);
        handle_ = opened.handle ? std::make_shared<const player>(std::move(opened.handle)) : nullptr;
        detail::wipe(access_token_);
        access_token_.assign(access_token.data(), access_token.size());
        const std::int64_t ten_years = 315360000;
        expires_at_ = clock::now() + std::chrono::seconds(expires_in < ten_years ? expires_in : ten_years);
        ++generation_;
    }

    // Waits while another thread refreshes; false when the caller's cancel
    // function asked to stop (the call then reports cancelled itself).
    bool wait_refresh_end(std::unique_lock<std::mutex>& lock, const call_options* options) {
        while (refreshing_) {
            if (cancel_requested(options)) return false;
            changed_.wait_for(lock, std::chrono::milliseconds(20));
        }
        return true;
    }

    acquired current() const { return {handle_, generation_, std::nullopt}; }

    // The handle for a call, refreshed first when it is due.
    acquired acquire(const call_options* options) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!wait_refresh_end(lock, options)) return current();
        if (state_ != session_state::signed_in || refresh_token_.empty()) return current();
        if (handle_ && clock::now() + settings_.refresh_margin < expires_at_) return current();
        std::optional<result> failure = refresh(lock, options);
        acquired now = current();
        // A token that has not expired yet still serves when a refresh ahead
        // of time failed for a passing reason.
        if (failure && (!handle_ || clock::now() >= expires_at_)) now.failure = std::move(failure);
        return now;
    }

    // After an unauthenticated answer on the handle of `seen`: refreshes,
    // unless another thread already did.
    acquired refresh_after(std::uint64_t seen, const call_options* options) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!wait_refresh_end(lock, options)) return current();
        if (generation_ != seen || state_ != session_state::signed_in || refresh_token_.empty()) return current();
        std::optional<result> failure = refresh(lock, options);
        acquired now = current();
        now.failure = std::move(failure);
        return now;
    }

    // One refresh, with the lock held on entry and on return; the exchange
    // and the callbacks run without it while refreshing_ keeps others out.
    std::optional<result> refresh(std::unique_lock<std::mutex>& lock, const call_options* options) {
        refreshing_ = true;
        std::string token = refresh_token_;
        lock.unlock();
        std::optional<result> failure;
        try {
            result answer = quorvel::refresh(settings_.base_url, settings_.client_id, token, options);
            detail::wipe(token);
            const auto tokens = answer.tokens();
            const bool refused = !tokens && ((answer.category() == error_category::invalid_request &&
                                              answer.http_status() == 400) ||
                                             answer.category() == error_category::unauthenticated);
            if (tokens) {
                if (const auto rotated = tokens->refresh_token()) {
                    if (settings_.store_refresh_token) settings_.store_refresh_token(*rotated);
                }
            } else if (refused && settings_.sign_in_again) {
                settings_.sign_in_again();
            }
            lock.lock();
            if (tokens) {
                adopt(tokens->access_token(), tokens->expires_in());
                if (const auto rotated = tokens->refresh_token()) {
                    detail::wipe(refresh_token_);
                    refresh_token_.assign(rotated->data(), rotated->size());
                }
            } else {
                if (refused) {
                    state_ = session_state::sign_in_again;
                    handle_.reset();
                    detail::wipe(refresh_token_);
                    detail::wipe(access_token_);
                    ++generation_;
                }
                failure = std::move(answer);
            }
        } catch (...) {
            detail::wipe(token);
            if (!lock.owns_lock()) lock.lock();
            refreshing_ = false;
            changed_.notify_all();
            throw;
        }
        refreshing_ = false;
        changed_.notify_all();
        return failure;
    }

    const session_settings settings_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool refreshing_ = false;
    session_state state_ = session_state::signed_in;
    std::string refresh_token_;
    std::string access_token_;  // kept to revoke it on sign-out
    std::shared_ptr<const player> handle_;
    clock::time_point expires_at_{};
    std::uint64_t generation_ = 0;  // counts handle changes
};

}  // namespace quorvel

#endif /* QUORVEL_GAME_SESSION_HPP */
