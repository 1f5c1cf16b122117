/*
 * quorvel_game_session.hpp: a signed-in player whose access token stays
 * fresh, as a C++ owner of the library's qg_session (quorvel_game.h).
 *
 * The library's session holds the tokens, refreshes ahead of expiry, runs
 * one refresh at a time however many threads call, and keeps the rotated
 * refresh token for the game to take. This layer adds ownership, a call()
 * that makes the one repeat after an unauthenticated answer, and the game's
 * two callbacks, fed from what the session hands out. Standard headers only.
 */
#ifndef QUORVEL_GAME_SESSION_HPP
#define QUORVEL_GAME_SESSION_HPP

#include "quorvel_game.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace quorvel {

/// Where a session stands; the values are those of qg_session_state.
enum class session_state {
    signed_in = QG_SESSION_SIGNED_IN,          ///< calls go out with a fresh token
    sign_in_again = QG_SESSION_SIGN_IN_AGAIN,  ///< the store refused the refresh token: the player signs in again
    signed_out = QG_SESSION_SIGNED_OUT         ///< sign_out() was called
};

/// What a session needs: the store, the game, and the game's callbacks.
struct session_settings {
    std::string base_url;  ///< the store's base URL, as for player::open
    int game_id = 0;       ///< the game's id
    std::string client_id; ///< the game's OAuth client id
    /// Receives every new refresh token (also the first one); store it
    /// safely, replacing the one stored before. When it throws, the token
    /// stays offered and is given again on the next call.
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
struct session_close {
    void operator()(qg_session* s) const noexcept { qg_session_close(s); }
};
}  // namespace detail

/// A signed-in player. Made by start() or resume() and shared through a
/// std::shared_ptr (a worker's calls keep it alive). Its functions may be
/// called from any number of threads. The callbacks run on a calling thread,
/// one at a time; they must not call the session's call() or sign_out().
class session {
    struct private_tag {};

public:
    /// Starts from a sign-in's or a refresh's tokens (login::finish, refresh)
    /// and hands the refresh token, if any, to the callback. nullptr when
    /// the library refuses the settings or tokens (qg_session_start). When
    /// the callback throws, the exception leaves start() and no session is made.
    static std::shared_ptr<session> start(session_settings settings, const tokens_view& tokens) {
        qg_session* made = nullptr;
        if (qg_session_start(settings.base_url.c_str(), settings.game_id, settings.client_id.c_str(), &tokens.raw(),
                             &made) != QG_OK) {
            return nullptr;
        }
        auto started = std::make_shared<session>(private_tag{}, std::move(settings), made);
        started->offer();
        return started;
    }

    /// Resumes from a stored refresh token; the first call refreshes. nullptr
    /// when the library refuses the settings or an empty token.
    static std::shared_ptr<session> resume(session_settings settings, std::string refresh_token) {
        qg_session* made = nullptr;
        const int error = qg_session_resume(settings.base_url.c_str(), settings.game_id, settings.client_id.c_str(),
                                            refresh_token.c_str(), &made);
        detail::wipe(refresh_token);
        if (error != QG_OK) return nullptr;
        return std::make_shared<session>(private_tag{}, std::move(settings), made);
    }

    session(private_tag, session_settings settings, qg_session* adopted) noexcept
        : settings_(std::move(settings)), s_(adopted) {}
    session(const session&) = delete;
    session& operator=(const session&) = delete;
    ~session() { detail::wipe(offered_); }

    /// Runs `call(const player&, const call_options*)` with a fresh handle
    /// (qg_session_player), and on unauthenticated once more with a renewed
    /// one (qg_session_renew). The options (time limit, cancel) apply to each
    /// call, to waiting for another thread's refresh, and to a refresh until
    /// it is sent. When the session gives no handle, its failure is the
    /// result and the call is not made: a refused refresh token
    /// (invalid_request with status 400, or unauthenticated, and state() is
    /// sign_in_again), a failed refresh, or invalid_request with status 0 once
    /// signed out or told to sign in again. A new refresh token goes to the
    /// callback before the call is made; an exception of the callback leaves
    /// call() before the call.
    template <class Call>
    result call(Call&& call, options_arg options = {}) {
        const call_options* given = options.get();
        handed first = hand(given, nullptr);
        if (!first.handle) return std::move(first.failure);
        result answer = call(static_cast<const player&>(first.handle), given);
        if (answer.category() != error_category::unauthenticated) return answer;
        handed second = hand(given, &first.handle);
        if (!second.handle) return std::move(second.failure);
        return call(static_cast<const player&>(second.handle), given);
    }

    /// Ends the session: forgets both tokens and revokes them at the store
    /// (refresh token first, which ends the whole sign-in). Calls in flight
    /// finish with the handle they hold. The result is the refresh token's
    /// revocation (the access token's when there was none), or timeout or
    /// cancelled when the options ended the wait for a refresh in flight
    /// (nothing revoked yet: call it again to revoke the tokens that refresh
    /// brought). Delete the stored refresh token even when it failed.
    result sign_out(options_arg options = {}) {
        result answer(qg_session_sign_out(s_.get(), options.get()));
        std::lock_guard<std::mutex> lock(offer_mutex_);
        take_pending();  // dead now: dropped
        detail::wipe(offered_);
        return answer;
    }

    session_state state() const noexcept { return static_cast<session_state>(qg_session_status(s_.get())); }

private:
    struct handed {
        player handle;
        result failure;
    };

    // A handle from the library, then the new refresh token offered to the
    // game; on a refusal of the refresh token, the game is told once.
    handed hand(const call_options* options, const player* rejected) {
        qg_player* out = nullptr;
        qg_result* failure = nullptr;
        const int error = rejected == nullptr
                              ? qg_session_player(s_.get(), options, &out, &failure)
                              : qg_session_renew(s_.get(), rejected->get(), options, &out, &failure);
        handed got{player(out), result(failure)};
        if (error != QG_OK && state() == session_state::sign_in_again && !told_sign_in_again_.exchange(true) &&
            settings_.sign_in_again) {
            settings_.sign_in_again();
        }
        offer();
        return got;
    }

    // Takes the session's newest refresh token into offered_, replacing an
    // older one still offered. offer_mutex_ is held.
    void take_pending() {
        std::string fresh;
        std::size_t length = 0;
        while (qg_session_take_refresh_token(s_.get(), fresh.empty() ? nullptr : &fresh[0], fresh.size(), &length) !=
               QG_OK) {
            if (length == 0) return;  // no session
            detail::wipe(fresh);
            fresh.resize(length);  // the size needed, NUL included
        }
        if (length == 0) return;
        std::fill(fresh.begin() + static_cast<std::ptrdiff_t>(length), fresh.end(), '\0');
        fresh.resize(length);
        detail::wipe(offered_);
        offered_.swap(fresh);
    }

    // Gives the newest refresh token to the game's callback; it stays
    // offered when the callback throws. One offer at a time, so the game
    // stores the tokens in the order they were issued.
    void offer() {
        std::lock_guard<std::mutex> lock(offer_mutex_);
        take_pending();
        if (offered_.empty()) return;
        if (settings_.store_refresh_token) settings_.store_refresh_token(offered_);
        detail::wipe(offered_);
    }

    const session_settings settings_;
    std::unique_ptr<qg_session, detail::session_close> s_;
    std::mutex offer_mutex_;  // guards offered_, held while the callback runs
    std::string offered_;     // taken from the session, not yet stored by the game
    std::atomic<bool> told_sign_in_again_{false};
};

}  // namespace quorvel

#endif /* QUORVEL_GAME_SESSION_HPP */
