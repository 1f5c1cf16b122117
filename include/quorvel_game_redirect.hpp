/*
 * quorvel_game_redirect.hpp: the desktop end of a player's sign-in, header
 * only, next to quorvel_game.hpp.
 *
 * - quorvel::redirect_receiver listens on the loopback interface on a port
 *   the system picks, gives the redirect URI to begin the sign-in with, and
 *   waits (with a time limit, cancellable) for the browser's one request
 *   back. It answers the browser with a short page and hands the full
 *   callback URL over, for quorvel::login::finish / qg_login_finish.
 * - quorvel::open_browser opens a URL in the player's default browser:
 *   ShellExecuteW on Windows, the desktop's opener ("open" on macOS,
 *   "xdg-open" elsewhere) started with a fixed argument vector, never through
 *   a shell.
 *
 * Nothing here starts a thread, prints or logs anything; the callback URL
 * (it holds the authorization code) only goes back to the caller.
 *
 * On Windows this header includes <winsock2.h> and <windows.h>: include it
 * before any header that includes <windows.h> itself, or define
 * WIN32_LEAN_AND_MEAN for the whole program; link ws2_32 and shell32 (the
 * CMake package and the pkg-config file add them).
 */
#ifndef QUORVEL_GAME_REDIRECT_HPP
#define QUORVEL_GAME_REDIRECT_HPP

#include "quorvel_game.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#    define QUORVEL_REDIRECT_UNDEF_LEAN
#  endif
#  include <winsock2.h>
#  include <ws2tcpip.h>
#  include <windows.h>
#  include <shellapi.h>
#  ifdef QUORVEL_REDIRECT_UNDEF_LEAN
#    undef WIN32_LEAN_AND_MEAN
#    undef QUORVEL_REDIRECT_UNDEF_LEAN
#  endif
#  if defined(_MSC_VER)
#    pragma comment(lib, "ws2_32.lib")
#    pragma comment(lib, "shell32.lib")
#  endif
#else
#  include <arpa/inet.h>
#  include <cerrno>
#  include <fcntl.h>
#  include <netinet/in.h>
#  include <poll.h>
#  include <spawn.h>
#  include <sys/socket.h>
#  include <sys/types.h>
#  include <sys/wait.h>
#  include <unistd.h>
#  if defined(__APPLE__)
#    include <crt_externs.h>
#  else
extern "C" {
extern char** environ;
}
#  endif
#endif

namespace quorvel {

/// Which loopback address the receiver listens on.
enum class loopback : int {
    ipv4 = 4,  ///< 127.0.0.1
    ipv6 = 6   ///< [::1]
};

/// What redirect_receiver::wait gives back.
struct received_redirect {
    /// ok: callback_url holds the callback; timeout: the time limit passed;
    /// cancelled: cancel() was called or the cancel function said so;
    /// invalid_request: a negative time limit or an empty receiver;
    /// transport: the listening socket failed.
    error_category error = error_category::transport;
    /// The full callback URL: the redirect URI, "?" and the query exactly as
    /// the browser sent them. Empty unless error is ok.
    std::string callback_url;
};

namespace detail {

#if defined(_WIN32)
using socket_handle = SOCKET;
inline constexpr socket_handle no_socket = INVALID_SOCKET;
using poll_entry = WSAPOLLFD;
// WSAPoll takes only the flags it supports; POLLIN holds one it does not.
inline constexpr short readable = POLLRDNORM;
inline void close_socket(socket_handle s) noexcept { closesocket(s); }
inline int poll_sockets(poll_entry* entries, std::size_t count, int timeout_ms) noexcept {
    return WSAPoll(entries, static_cast<ULONG>(count), timeout_ms);
}
inline bool interrupted() noexcept { return WSAGetLastError() == WSAEINTR; }
inline bool set_nonblocking(socket_handle s) noexcept {
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on) == 0;
}
// Child processes must not inherit the sockets.
inline void keep_private(socket_handle s) noexcept {
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
}
inline constexpr int send_flags = 0;
#else
using socket_handle = int;
inline constexpr socket_handle no_socket = -1;
using poll_entry = pollfd;
inline constexpr short readable = POLLIN;
inline void close_socket(socket_handle s) noexcept { ::close(s); }
inline int poll_sockets(poll_entry* entries, std::size_t count, int timeout_ms) noexcept {
    return ::poll(entries, static_cast<nfds_t>(count), timeout_ms);
}
inline bool interrupted() noexcept { return errno == EINTR; }
inline bool set_nonblocking(socket_handle s) noexcept {
    const int flags = ::fcntl(s, F_GETFL, 0);
    return flags >= 0 && ::fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0;
}
// The browser opener is a child process: it must not inherit the sockets.
inline void keep_private(socket_handle s) noexcept {
    const int flags = ::fcntl(s, F_GETFD, 0);
    if (flags >= 0) ::fcntl(s, F_SETFD, flags | FD_CLOEXEC);
#  if defined(SO_NOSIGPIPE)
    int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#  endif
}
#  if defined(MSG_NOSIGNAL)
inline constexpr int send_flags = MSG_NOSIGNAL;
#  else
inline constexpr int send_flags = 0;
#  endif
#endif

/// One socket, closed when it goes.
class socket_owner {
public:
    socket_owner() noexcept = default;
    explicit socket_owner(socket_handle s) noexcept : s_(s) {}
    socket_owner(socket_owner&& other) noexcept : s_(other.s_) { other.s_ = no_socket; }
    socket_owner& operator=(socket_owner&& other) noexcept {
        if (this != &other) {
            reset();
            s_ = other.s_;
            other.s_ = no_socket;
        }
        return *this;
    }
    socket_owner(const socket_owner&) = delete;
    socket_owner& operator=(const socket_owner&) = delete;
    ~socket_owner() { reset(); }

    socket_handle get() const noexcept { return s_; }
    explicit operator bool() const noexcept { return s_ != no_socket; }
    void reset() noexcept {
        if (s_ != no_socket) close_socket(s_);
        s_ = no_socket;
    }

private:
    socket_handle s_ = no_socket;
};

/// Winsock is started for as long as a receiver lives.
class network_user {
public:
    network_user() noexcept {
#if defined(_WIN32)
        WSADATA data;
        started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
#endif
    }
    network_user(const network_user&) = delete;
    network_user& operator=(const network_user&) = delete;
    ~network_user() {
#if defined(_WIN32)
        if (started_) WSACleanup();
#endif
    }
    bool started() const noexcept { return started_; }

private:
    bool started_ = true;
};

/// A loopback address of the family asked for, with port `port`.
struct loopback_address {
    sockaddr_storage storage{};
    socklen_t size = 0;

    loopback_address(loopback family, std::uint16_t port) noexcept {
        if (family == loopback::ipv6) {
            sockaddr_in6 a{};
            a.sin6_family = AF_INET6;
            a.sin6_addr = in6addr_loopback;
            a.sin6_port = htons(port);
            std::memcpy(&storage, &a, sizeof a);
            size = sizeof a;
        } else {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(port);
            std::memcpy(&storage, &a, sizeof a);
            size = sizeof a;
        }
    }
    const sockaddr* get() const noexcept { return reinterpret_cast<const sockaddr*>(&storage); }
};

inline int family_of(loopback family) noexcept { return family == loopback::ipv6 ? AF_INET6 : AF_INET; }

/// The port a bound socket got, or 0.
inline std::uint16_t bound_port(socket_handle s) noexcept {
    sockaddr_storage storage{};
    socklen_t size = sizeof storage;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&storage), &size) != 0) return 0;
    if (storage.ss_family == AF_INET6) {
        sockaddr_in6 a{};
        std::memcpy(&a, &storage, sizeof a);
        return ntohs(a.sin6_port);
    }
    sockaddr_in a{};
    std::memcpy(&a, &storage, sizeof a);
    return ntohs(a.sin_port);
}

/// A socket of the family and type, bound to loopback with a free port.
inline socket_owner bind_loopback(loopback family, int type) noexcept {
#if defined(SOCK_CLOEXEC)
    type |= SOCK_CLOEXEC;  // no window in which another thread's child inherits it
#endif
    socket_owner s(::socket(family_of(family), type, 0));
    if (!s) return s;
    keep_private(s.get());
#if defined(_WIN32)
    // No other program may bind the same port over it.
    BOOL exclusive = TRUE;
    ::setsockopt(s.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                 sizeof exclusive);
#endif
    const loopback_address address(family, 0);
    if (::bind(s.get(), address.get(), address.size) != 0) s.reset();
    return s;
}

inline void send_best_effort(socket_handle s, std::string_view data) noexcept {
    while (!data.empty()) {
        const auto sent = ::send(s, data.data(), static_cast<int>(data.size()), send_flags);
        if (sent <= 0) return;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
}

// Reads what already arrived and was not used: closing over unread bytes
// resets the connection, and the browser could lose the page sent before.
inline void discard_arrived(socket_handle s) noexcept {
    char bytes[4096];
    for (int i = 0; i < 64 && ::recv(s, bytes, sizeof bytes, 0) > 0; ++i) {
    }
}

/// A reply to the browser, closed after sending.
inline std::string http_reply(std::string_view status_line, std::string_view body, bool allow_get = false) {
    std::string reply = "HTTP/1.1 ";
    reply += status_line;
    reply += "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
             "Referrer-Policy: no-referrer\r\nConnection: close\r\n";
    if (allow_get) reply += "Allow: GET\r\n";
    reply += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    reply += body;
    return reply;
}

inline constexpr std::string_view received_page =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Sign-in</title></head>"
    "<body><p>The game has received your sign-in. This page may be closed now.</p></body></html>\n";

inline constexpr std::string_view refused_page =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Sign-in</title></head>"
    "<body><p>This is not the sign-in the game is waiting for.</p></body></html>\n";

/// How a request ends: answered with `reply`, and taken when `accepted`.
struct verdict {
    bool accepted = false;
    std::string reply;
};

/// True when the query has a member `name` (written plainly) with a
/// non-empty value, or any value when `may_be_empty`.
inline bool has_member(std::string_view query, std::string_view name, bool may_be_empty) {
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view segment = query.substr(0, amp);
        if (segment.size() > name.size() && segment.compare(0, name.size(), name) == 0 && segment[name.size()] == '=') {
            if (may_be_empty || segment.size() > name.size() + 1) return true;
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return false;
}

/// Judges one request head (request line and headers, up to the blank
/// line). Taken: "GET <path>?<query> HTTP/1.x" for exactly the receiver's
/// path, with a query that carries "state" and either a "code" or an
/// "error", in visible ASCII without "#". The target is returned through
/// `target`.
inline verdict judge(std::string_view head, std::string_view path, std::string& target) {
    verdict v;
    const std::string_view line = head.substr(0, head.find("\r\n"));
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos) {
        v.reply = http_reply("400 Bad Request", refused_page);
        return v;
    }
    const std::string_view method = line.substr(0, first);
    const std::string_view request_target = line.substr(first + 1, second - first - 1);
    const std::string_view version = line.substr(second + 1);
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        v.reply = http_reply("400 Bad Request", refused_page);
        return v;
    }
    if (method != "GET") {
        v.reply = http_reply("405 Method Not Allowed", refused_page, true);
        return v;
    }
    bool visible = !request_target.empty() && request_target[0] == '/';
    for (const char c : request_target) {
        if (c <= 0x20 || c >= 0x7F || c == '#') visible = false;
    }
    if (!visible) {
        v.reply = http_reply("400 Bad Request", refused_page);
        return v;
    }
    const std::size_t question = request_target.find('?');
    if (request_target.substr(0, question) != path) {
        v.reply = http_reply("404 Not Found", refused_page);
        return v;
    }
    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : request_target.substr(question + 1);
    if (!has_member(query, "state", false) || !(has_member(query, "code", false) || has_member(query, "error", true))) {
        v.reply = http_reply("400 Bad Request", refused_page);
        return v;
    }
    v.accepted = true;
    v.reply = http_reply("200 OK", received_page);
    target.assign(request_target);
    return v;
}

/// A browser connection whose request head is being read.
struct pending_connection {
    socket_owner socket;
    std::string head;
    std::chrono::steady_clock::time_point give_up;
};

/// What a receiver owns; behind a pointer so that cancel() keeps working
/// on a receiver that was moved.
struct receiver_state {
    network_user network;
    socket_owner listener;
    socket_owner wake;  // a loopback datagram socket connected to itself
    std::atomic<bool> cancelled{false};
    std::string path;
    std::string origin;  // "http://127.0.0.1:PORT"
    std::string redirect_uri;
};

}  // namespace detail

/// Receives the browser's redirect at the end of a desktop sign-in, on the
/// loopback interface. Move-only; one thread waits at a time, and cancel()
/// may be called from any thread while the receiver lives.
///
/// The wait takes exactly one request: "GET" on the receiver's path with a
/// query that carries "state" and a non-empty "code", or "state" and
/// "error". It answers that one with 200 and a page saying it may be
/// closed. Every other request is refused and the wait goes on: another
/// method (405), another path (404, browsers ask for /favicon.ico), a
/// malformed request line or a query without those members (400), a request
/// head over 8 KiB (431); a connection that sends no full request head in
/// 10 s is closed. Up to 16 browser connections are read at once.
class redirect_receiver {
public:
    /// Longest request head read (request line and headers).
    static constexpr std::size_t max_request_head = 8192;
    /// Most connections read at the same time; more are closed at once.
    static constexpr std::size_t max_connections = 16;
    /// How long one connection may take to send its request head.
    static constexpr std::chrono::seconds connection_limit{10};
    /// A longer time limit is cut to this.
    static constexpr std::chrono::hours longest_wait{24 * 30};

    redirect_receiver() noexcept = default;

    /// Listens on 127.0.0.1 (or [::1]) with a port the system picks.
    /// `path` is the redirect URI's path: "/" and 1 to 255 characters of
    /// "A-Z a-z 0-9 - . _ ~ /". invalid_request for another path, transport
    /// when the socket cannot be set up.
    static opened<redirect_receiver> open(std::string_view path = "/callback",
                                          loopback family = loopback::ipv4) noexcept {
        opened<redirect_receiver> out{error_category::invalid_request, {}};
        if (!valid_path(path)) return out;
        out.error = error_category::transport;
        try {
            auto state = std::make_unique<detail::receiver_state>();
            if (!state->network.started()) return out;
            state->listener = detail::bind_loopback(family, SOCK_STREAM);
            if (!state->listener || ::listen(state->listener.get(), 16) != 0 ||
                !detail::set_nonblocking(state->listener.get())) {
                return out;
            }
            const std::uint16_t port = detail::bound_port(state->listener.get());
            state->wake = detail::bind_loopback(family, SOCK_DGRAM);
            if (port == 0 || !state->wake) return out;
            const detail::loopback_address self(family, detail::bound_port(state->wake.get()));
            if (::connect(state->wake.get(), self.get(), self.size) != 0 ||
                !detail::set_nonblocking(state->wake.get())) {
                return out;
            }
            state->path.assign(path);
            state->origin = std::string(family == loopback::ipv6 ? "http://[::1]:" : "http://127.0.0.1:") +
                            std::to_string(port);
            state->redirect_uri = state->origin + state->path;
            out.handle.state_ = std::move(state);
            out.error = error_category::ok;
        } catch (...) {
            // out of memory: transport, as the handle-open functions do
        }
        return out;
    }

    explicit operator bool() const noexcept { return state_ != nullptr; }

    /// The redirect URI to begin the sign-in with, e.g.
    /// "http://127.0.0.1:49152/callback"; empty for an empty receiver.
    std::string_view redirect_uri() const noexcept {
        return state_ ? std::string_view(state_->redirect_uri) : std::string_view();
    }

    /// The port the system picked; 0 for an empty receiver.
    int port() const noexcept { return state_ ? detail::bound_port(state_->listener.get()) : 0; }

    /// Waits up to `limit` (at most longest_wait) for the callback (see the
    /// class comment). The
    /// optional `cancel` function (the C interface's kind) is asked every
    /// 50 ms; a non-zero answer ends the wait with cancelled.
    received_redirect wait(std::chrono::milliseconds limit, qg_cancel_fn cancel = nullptr,
                           void* cancel_context = nullptr) noexcept {
        received_redirect out;
        if (!state_ || limit.count() < 0) {
            out.error = error_category::invalid_request;
            return out;
        }
        try {
            const std::chrono::milliseconds longest = longest_wait;
            out = wait_for_callback(std::chrono::steady_clock::now() + (std::min)(limit, longest), cancel,
                                    cancel_context);
        } catch (...) {
            out = received_redirect{};  // out of memory
        }
        return out;
    }

    /// Ends a wait in progress, and every later one, with cancelled. Safe
    /// from any thread while the receiver lives.
    void cancel() noexcept {
        if (!state_) return;
        state_->cancelled.store(true);
        const char byte = 1;
        ::send(state_->wake.get(), &byte, 1, 0);
    }

private:
    static bool valid_path(std::string_view path) noexcept {
        if (path.size() < 2 || path.size() > 256 || path[0] != '/') return false;
        for (const char c : path) {
            const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~' || c == '/';
            if (!ok) return false;
        }
        return true;
    }

    bool cancelled(qg_cancel_fn cancel, void* context) const {
        return state_->cancelled.load() || (cancel != nullptr && cancel(context) != 0);
    }

    received_redirect wait_for_callback(std::chrono::steady_clock::time_point deadline, qg_cancel_fn cancel,
                                        void* context) {
        using clock = std::chrono::steady_clock;
        received_redirect out;
        std::vector<detail::pending_connection> connections;
        std::vector<detail::poll_entry> entries;
        for (;;) {
            if (cancelled(cancel, context)) {
                out.error = error_category::cancelled;
                return out;
            }
            const auto now = clock::now();
            if (now >= deadline) {
                out.error = error_category::timeout;
                return out;
            }
            // Connections that took too long are dropped without an answer.
            connections.erase(std::remove_if(connections.begin(), connections.end(),
                                             [&](const detail::pending_connection& c) { return now >= c.give_up; }),
                              connections.end());
            auto wake_at = deadline;
            for (const auto& c : connections) wake_at = (std::min)(wake_at, c.give_up);
            auto slice = std::chrono::duration_cast<std::chrono::milliseconds>(wake_at - now) +
                         std::chrono::milliseconds(1);
            slice = (std::min)(slice, std::chrono::milliseconds(cancel != nullptr ? 50 : 60000));

            entries.clear();
            entries.push_back(entry_for(state_->listener.get()));
            entries.push_back(entry_for(state_->wake.get()));
            for (const auto& c : connections) entries.push_back(entry_for(c.socket.get()));
            const int ready = detail::poll_sockets(entries.data(), entries.size(), static_cast<int>(slice.count()));
            if (ready < 0) {
                if (detail::interrupted()) continue;
                out.error = error_category::transport;
                return out;
            }
            if (ready == 0) continue;
            if (entries[1].revents != 0) drain_wake();
            // Read the connections first: accepting may move them.
            for (std::size_t i = connections.size(); i-- > 0;) {
                if (entries[i + 2].revents == 0) continue;
                std::string target;
                switch (read_from(connections[i], target)) {
                case read_state::more:
                    break;
                case read_state::done:
                    connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                case read_state::callback:
                    out.error = error_category::ok;
                    out.callback_url = state_->origin + target;
                    return out;
                }
            }
            if ((entries[0].revents & (POLLERR | POLLNVAL)) != 0) {
                out.error = error_category::transport;
                return out;
            }
            if (entries[0].revents != 0) accept_all(connections, clock::now());
        }
    }

    static detail::poll_entry entry_for(detail::socket_handle s) noexcept {
        detail::poll_entry e{};
        e.fd = s;
        e.events = detail::readable;
        return e;
    }

    void drain_wake() noexcept {
        char bytes[16];
        while (::recv(state_->wake.get(), bytes, sizeof bytes, 0) > 0) {
        }
    }

    void accept_all(std::vector<detail::pending_connection>& connections, std::chrono::steady_clock::time_point now) {
        for (;;) {
            detail::socket_owner client(::accept(state_->listener.get(), nullptr, nullptr));
            if (!client) return;
            if (connections.size() >= max_connections || !detail::set_nonblocking(client.get())) continue;
            detail::keep_private(client.get());
            connections.push_back({std::move(client), std::string(), now + connection_limit});
        }
    }

    enum class read_state { more, done, callback };

    // Reads what a connection sent; answers it once its request head is
    // complete (or too long).
    read_state read_from(detail::pending_connection& c, std::string& target) {
        char chunk[2048];
        const auto got = ::recv(c.socket.get(), chunk, sizeof chunk, 0);
        if (got <= 0) return got < 0 && would_block() ? read_state::more : read_state::done;
        c.head.append(chunk, static_cast<std::size_t>(got));
        const std::size_t end = c.head.find("\r\n\r\n");
        if (end == std::string::npos || end + 4 > max_request_head) {
            if (c.head.size() < max_request_head) return read_state::more;
            detail::send_best_effort(c.socket.get(),
                                     detail::http_reply("431 Request Header Fields Too Large", detail::refused_page));
            detail::discard_arrived(c.socket.get());
            return read_state::done;
        }
        const detail::verdict v = detail::judge(std::string_view(c.head).substr(0, end), state_->path, target);
        detail::send_best_effort(c.socket.get(), v.reply);
        detail::discard_arrived(c.socket.get());
        return v.accepted ? read_state::callback : read_state::done;
    }

    static bool would_block() noexcept {
#if defined(_WIN32)
        return WSAGetLastError() == WSAEWOULDBLOCK;
#else
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
#endif
    }

    std::unique_ptr<detail::receiver_state> state_;
};

/// Opens `url` in the player's default browser. Only an "http://" or
/// "https://" URL of visible ASCII is opened (an authorization URL always
/// is); anything else is invalid_request. On Windows ShellExecuteW with the
/// "open" verb; elsewhere the desktop's opener is started directly with the
/// URL as its one argument ("open" on macOS, "xdg-open" otherwise) and given
/// up to 5 s to report how it went: ok when it exits with 0 or is still
/// running by then, transport when it cannot be started or fails.
inline error_category open_browser(std::string_view url) noexcept {
    const bool web = url.compare(0, 7, "http://") == 0 || url.compare(0, 8, "https://") == 0;
    if (!web || url.size() > 32768) return error_category::invalid_request;
    for (const char c : url) {
        if (c <= 0x20 || c >= 0x7F) return error_category::invalid_request;
    }
    try {
#if defined(_WIN32)
        const std::wstring wide(url.begin(), url.end());  // visible ASCII: one unit per byte
        const auto code = reinterpret_cast<INT_PTR>(
            ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        return code > 32 ? error_category::ok : error_category::transport;
#else
#  if defined(__APPLE__)
        const char* const opener = "open";
        char** const environment = *_NSGetEnviron();
#  else
        const char* const opener = "xdg-open";
        char** const environment = environ;
#  endif
        std::string program(opener);
        std::string argument(url);
        char* argv[] = {program.data(), argument.data(), nullptr};
        pid_t child = 0;
        if (::posix_spawnp(&child, opener, nullptr, nullptr, argv, environment) != 0) {
            return error_category::transport;
        }
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            int status = 0;
            const pid_t done = ::waitpid(child, &status, WNOHANG);
            if (done == child) {
                return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? error_category::ok : error_category::transport;
            }
            // No child to wait for when the game ignores SIGCHLD: it was started.
            if (done < 0 && errno == ECHILD) return error_category::ok;
            if (done < 0 && errno != EINTR) return error_category::transport;
            // Still running: an opener may stay with the browser it started.
            if (std::chrono::steady_clock::now() >= give_up) return error_category::ok;
            ::poll(nullptr, 0, 20);
        }
#endif
    } catch (...) {
        return error_category::transport;
    }
}

}  // namespace quorvel

#endif /* QUORVEL_GAME_REDIRECT_HPP */
