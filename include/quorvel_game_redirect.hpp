/*
 * quorvel_game_redirect.hpp: the desktop end of a player's sign-in in C++,
 * next to quorvel_game.hpp: owners over the library's loopback redirect
 * receiver (qg_receiver) and its browser opener (qg_browser_open).
 *
 * - quorvel::redirect_receiver listens on the loopback interface on a port
 *   the system picks, gives the redirect URI to begin the sign-in with, and
 *   waits (with a time limit, cancellable) for the browser's request back,
 *   which it answers with a short page; the full callback URL goes to
 *   quorvel::login::finish.
 * - quorvel::open_browser opens a URL in the player's default browser,
 *   never through a shell.
 *
 * What they take, refuse and promise is the C interface's: see qg_receiver
 * and qg_browser_open in quorvel_game.h. Standard headers only; the sockets
 * and the shell are the library's, so a game links nothing more.
 */
#ifndef QUORVEL_GAME_REDIRECT_HPP
#define QUORVEL_GAME_REDIRECT_HPP

#include "quorvel_game.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace quorvel {

/// Which loopback address the receiver listens on.
enum class loopback : int {
    ipv4 = QG_LOOPBACK_IPV4,  ///< 127.0.0.1
    ipv6 = QG_LOOPBACK_IPV6   ///< [::1]
};

/// What redirect_receiver::wait gives back.
struct received_redirect {
    /// ok: callback_url holds the callback; timeout: the time limit passed;
    /// cancelled: cancel() was called or the cancel object fired;
    /// invalid_request: a negative time limit or an empty receiver;
    /// transport: the listening socket failed.
    error_category error = error_category::transport;
    /// The full callback URL: the redirect URI, "?" and the query exactly as
    /// the browser sent them. Empty unless error is ok.
    std::string callback_url;
};

namespace detail {
struct receiver_close {
    void operator()(qg_receiver* r) const noexcept { qg_receiver_close(r); }
};
struct cancel_free {
    void operator()(qg_cancel* c) const noexcept { qg_cancel_free(c); }
};
}  // namespace detail

/// Receives the browser's redirect at the end of a desktop sign-in (see
/// qg_receiver). Move-only; one thread waits at a time, and cancel() may be
/// called from any thread while the receiver lives.
class redirect_receiver {
public:
    /// A longer time limit is cut to this (the C interface's int of ms).
    static constexpr std::chrono::milliseconds longest_wait{2147483647};

    redirect_receiver() noexcept = default;

    /// Listens on 127.0.0.1 (or [::1]) with a port the system picks.
    /// `path` is the redirect URI's path: "/" and 1 to 255 characters of
    /// "A-Z a-z 0-9 - . _ ~ /". invalid_request for another path, transport
    /// when the socket cannot be set up.
    static opened<redirect_receiver> open(std::string_view path = "/callback",
                                          loopback family = loopback::ipv4) noexcept {
        opened<redirect_receiver> out{error_category::transport, {}};
        try {
            const std::string terminated(path);
            qg_receiver* receiver = nullptr;
            qg_cancel* cancel = nullptr;
            out.error = static_cast<error_category>(qg_receiver_open(static_cast<int>(family), terminated.c_str(), &receiver));
            out.handle.r_.reset(receiver);
            if (out.error == error_category::ok && qg_cancel_create(&cancel) != QG_OK) {
                out.error = error_category::transport;
                out.handle.r_.reset();
            }
            out.handle.cancel_.reset(cancel);
        } catch (...) {
            // out of memory: transport, as the open functions do
        }
        return out;
    }

    explicit operator bool() const noexcept { return r_ != nullptr; }

    /// The redirect URI to begin the sign-in with, e.g.
    /// "http://127.0.0.1:49152/callback"; empty for an empty receiver.
    std::string_view redirect_uri() const noexcept { return text(qg_receiver_redirect_uri(r_.get())); }

    /// The port the system picked; 0 for an empty receiver.
    int port() const noexcept {
        const std::string_view uri = redirect_uri();  // "http://HOST:PORT/path"
        if (uri.size() < 8) return 0;
        const std::size_t path = uri.find('/', 7);
        int port = 0;
        for (std::size_t i = uri.rfind(':', path) + 1; i < path; ++i) port = port * 10 + (uri[i] - '0');
        return port;
    }

    /// Waits up to `limit` (at most longest_wait; 0 only takes what already
    /// arrived) for the callback. With `login`, only a callback carrying its
    /// state is taken; others are refused and the wait goes on. `cancel`
    /// ends the wait the moment it fires; without it, cancel() does.
    received_redirect wait(std::chrono::milliseconds limit, const qg_login* login = nullptr,
                           qg_cancel* cancel = nullptr) noexcept {
        received_redirect out;
        const auto ms = limit > longest_wait ? longest_wait.count() : limit.count() < 0 ? -1 : limit.count();
        out.error = static_cast<error_category>(qg_receiver_wait(r_.get(), login, static_cast<int>(ms),
                                                                 cancel != nullptr ? cancel : cancel_.get()));
        if (out.error == error_category::ok) {
            try {
                out.callback_url = qg_receiver_callback_url(r_.get());
            } catch (...) {
                out.error = error_category::transport;  // out of memory
            }
        }
        return out;
    }

    /// Ends a wait in progress that was given no cancel object of its own,
    /// and every later one, with cancelled. Safe from any thread while the
    /// receiver lives.
    void cancel() noexcept { qg_cancel_fire(cancel_.get()); }

    qg_receiver* get() const noexcept { return r_.get(); }

private:
    std::unique_ptr<qg_receiver, detail::receiver_close> r_;
    std::unique_ptr<qg_cancel, detail::cancel_free> cancel_;
};

/// Opens `url` in the player's default browser (see qg_browser_open): ok
/// when the opener started, invalid_request for anything but an http or
/// https URL of visible ASCII, transport when the opener is missing or cannot
/// start. Returns once the opener started, without waiting for it.
inline error_category open_browser(std::string_view url) noexcept {
    try {
        const std::string terminated(url);
        if (terminated.size() != std::string_view(terminated.c_str()).size()) return error_category::invalid_request;
        return static_cast<error_category>(qg_browser_open(terminated.c_str()));
    } catch (...) {
        return error_category::transport;  // out of memory
    }
}

}  // namespace quorvel

#endif /* QUORVEL_GAME_REDIRECT_HPP */
