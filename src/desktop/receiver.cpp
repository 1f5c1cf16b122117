// The loopback redirect receiver: listens for the browser's request at the
// end of a desktop sign-in and hands the callback URL over. Connections that
// are not the callback yet stay with the receiver from one wait to the next.

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "core/ascii.h"
#include "core/call_frame.h"
#include "core/failure.h"
#include "core/wipe.h"
#include "desktop/request_judge.h"
#include "platform/loopback_socket.h"
#include "transport/cancel.h"
#include "transport/checks.h"

namespace qg::desktop {
namespace {

using clock_type = std::chrono::steady_clock;

// Most connections read at once. When all are taken, a new one pushes out
// the one heard from least recently: nobody holding slots keeps the browser out.
constexpr size_t kMostConnections = 16;
// The system's queue of connections not yet accepted: deep enough that those
// another local program opens between two waits fit in it, so the system
// never turns the browser's away for want of room (a full queue drops its
// connection, which then retries after a second, then three...).
constexpr int kBacklog = 1024;
// Each pass accepts every connection waiting, each read at once (a browser
// sends its request with the connection), for at most this long: a flood
// cannot make one wait, a frame loop's with limit 0 included, take longer.
constexpr auto kAcceptBudget = std::chrono::milliseconds(2);
// How long a connection may take to send its whole request head.
constexpr auto kConnectionLimit = std::chrono::seconds(10);
constexpr size_t kMostPathBytes = 256;
// A head's block, reserved once at its first byte and never grown, so that
// no copy of a callback's code is left in a block given back unwiped: one
// byte more than the longest head, to tell a head that is too long.
constexpr size_t kHeadCapacity = kMostHeadBytes + 1;

// A browser connection whose request head is being read. Held by pointer,
// so that the head is wiped where it lies.
struct connection {
    platform::socket_owner socket;
    std::string head;
    clock_type::time_point give_up;
    clock_type::time_point last_heard;

    connection(platform::socket_owner s, clock_type::time_point now)
        : socket(std::move(s)), give_up(now + kConnectionLimit), last_heard(now) {}
    connection(const connection&) = delete;
    connection& operator=(const connection&) = delete;
    ~connection() { wipe(head); }
};

bool is_path_character(char c) {
    return ascii::is_alpha(c) || ascii::is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

}  // namespace
}  // namespace qg::desktop

struct qg_receiver {
    qg::platform::socket_library network;  // first in, last out
    qg::platform::socket_owner listener;
    std::string path;
    std::string origin;  // "http://127.0.0.1:PORT"
    std::string redirect_uri;
    std::vector<std::unique_ptr<qg::desktop::connection>> connections;
    std::string callback_url;  // of the last wait that took one; wiped at the next

    qg_receiver() = default;
    qg_receiver(const qg_receiver&) = delete;
    qg_receiver& operator=(const qg_receiver&) = delete;
    ~qg_receiver() { qg::wipe(callback_url); }
};

namespace qg::desktop {
namespace {

void open_receiver(qg_receiver& receiver, int loopback, const char* path) {
    if (loopback != QG_LOOPBACK_IPV4 && loopback != QG_LOOPBACK_IPV6) {
        refuse("loopback", "is neither QG_LOOPBACK_IPV4 nor QG_LOOPBACK_IPV6");
    }
    const std::string_view text = check_length(path, kMostPathBytes, "path");
    if (text.size() < 2 || text.front() != '/' || !std::all_of(text.begin(), text.end(), is_path_character)) {
        refuse("path", "is not \"/\" and 1 to 255 of A-Z a-z 0-9 - . _ ~ /");
    }
    if (!receiver.network.started()) fail(QG_TRANSPORT, "the system's sockets could not be started");
    int port = 0;
    receiver.listener = platform::listen_on_loopback(loopback == QG_LOOPBACK_IPV6, kBacklog, port);
    if (!receiver.listener) fail(QG_TRANSPORT, "no loopback socket could listen");
    receiver.path.assign(text);
    receiver.origin = (loopback == QG_LOOPBACK_IPV6 ? "http://[::1]:" : "http://127.0.0.1:") + std::to_string(port);
    receiver.redirect_uri = receiver.origin + receiver.path;
    receiver.connections.reserve(kMostConnections);  // pushing one never allocates during a wait
}

enum class progress { more, closed, taken };

// Reads what has arrived into the head's own block, at most up to its
// capacity: the bytes are never copied anywhere else. Returns what
// receive_some does.
long receive_into_head(connection& c) {
    if (c.head.capacity() < kHeadCapacity) c.head.reserve(kHeadCapacity);
    const size_t had = c.head.size();
    c.head.resize(kHeadCapacity);  // within the capacity: the same block
    const long got = platform::receive_some(c.socket.get(), &c.head[had], kHeadCapacity - had);
    c.head.resize(had + (got > 0 ? static_cast<size_t>(got) : 0));
    return got;
}

// Answers the browser. What else it sent is read first: closing over unread
// bytes resets the connection, and the browser could lose the page.
void answer_with(const connection& c, answer reply) {
    platform::send_best_effort(c.socket.get(), reply_for(reply));
    char unread[4096];
    for (int i = 0; i < 64 && platform::receive_some(c.socket.get(), unread, sizeof unread) > 0; ++i) {
    }
}

// Reads what arrived on `c` and answers it once its request head is complete
// (or too long). A taken callback goes to the receiver's callback_url.
progress read_from(qg_receiver& receiver, connection& c, const qg_login* login, clock_type::time_point now) {
    for (;;) {
        const long got = receive_into_head(c);
        if (got == platform::kNothingYet) return progress::more;
        if (got <= 0) return progress::closed;  // the peer left, or the connection failed
        c.last_heard = now;
        const size_t end = c.head.find("\r\n\r\n");
        if (end == std::string::npos && c.head.size() < kHeadCapacity) continue;
        const judgement verdict = end == std::string::npos || end + 4 > kMostHeadBytes
                                      ? judgement{answer::head_too_long, {}}
                                      : judge_request(std::string_view(c.head).substr(0, end), receiver.path, login);
        if (verdict.reply == answer::taken) {
            receiver.callback_url.reserve(receiver.origin.size() + verdict.target.size());
            receiver.callback_url.assign(receiver.origin).append(verdict.target);
        }
        answer_with(c, verdict.reply);
        return verdict.reply == answer::taken ? progress::taken : progress::closed;
    }
}

void push_out_least_recently_heard(qg_receiver& receiver) {
    auto& all = receiver.connections;
    const auto quietest = std::min_element(all.begin(), all.end(), [](const auto& a, const auto& b) {
        return a->last_heard < b->last_heard;
    });
    if (quietest != all.end()) all.erase(quietest);
}

progress accept_new(qg_receiver& receiver, const qg_login* login, clock_type::time_point now) {
    const auto stop_at = now + kAcceptBudget;
    while (clock_type::now() < stop_at) {
        platform::socket_owner socket = platform::accept_connection(receiver.listener.get());
        if (!socket) break;
        auto c = std::make_unique<connection>(std::move(socket), now);
        // A browser sends its request with the connection: read at once, it
        // is taken before any later connection can push it out.
        const progress read = read_from(receiver, *c, login, now);
        if (read == progress::taken) return read;
        if (read == progress::closed) continue;
        if (receiver.connections.size() >= kMostConnections) push_out_least_recently_heard(receiver);
        receiver.connections.push_back(std::move(c));
    }
    return progress::more;
}

// Milliseconds until `until`, rounded up, so that a wait ends at or after it.
int milliseconds_until(clock_type::time_point until, clock_type::time_point now) {
    if (until <= now) return 0;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

bool fired(qg_cancel* cancel) { return qg_cancel_fired(cancel) != 0; }

int wait_for_callback(qg_receiver& receiver, const qg_login* login, int timeout_ms, qg_cancel* cancel) {
    wipe(receiver.callback_url);
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    // The listener, the connections, then the cancel object's signal: readable
    // from its fire on, it ends the wait at once.
    platform::wait_entry entries[2 + kMostConnections];
    auto& connections = receiver.connections;
    for (;;) {
        if (fired(cancel)) return QG_CANCELLED;
        auto now = clock_type::now();
        // Connections that took too long are closed without an answer.
        connections.erase(std::remove_if(connections.begin(), connections.end(),
                                         [now](const auto& c) { return now >= c->give_up; }),
                          connections.end());
        auto wake_at = deadline;
        for (const auto& c : connections) wake_at = std::min(wake_at, c->give_up);
        const size_t count = connections.size();
        entries[0] = {receiver.listener.get()};
        for (size_t i = 0; i < count; ++i) entries[1 + i] = {connections[i]->socket.get()};
        const size_t watched = 1 + count + (cancel != nullptr ? 1 : 0);
        if (cancel != nullptr) entries[1 + count] = {cancel_socket(*cancel)};
        if (!platform::wait_readable(entries, watched, milliseconds_until(wake_at, now))) return QG_TRANSPORT;
        if (cancel != nullptr && entries[1 + count].ready && !fired(cancel)) settle_cancel(*cancel);
        now = clock_type::now();
        // The connections first: accepting may push one out.
        for (size_t i = count; i-- > 0;) {
            if (!entries[1 + i].ready) continue;
            const progress read = read_from(receiver, *connections[i], login, now);
            if (read == progress::more) continue;
            connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
            if (read == progress::taken) return QG_OK;
        }
        if (entries[0].failed) return QG_TRANSPORT;
        if (entries[0].ready && accept_new(receiver, login, now) == progress::taken) return QG_OK;
        if (now >= deadline) return QG_TIMEOUT;
    }
}

}  // namespace
}  // namespace qg::desktop

extern "C" {

QG_API int QG_CALL qg_receiver_open(int loopback, const char* path, qg_receiver** out_receiver) {
    return qg::run_open_call(out_receiver, QG_TRANSPORT,
                             [&](qg_receiver& receiver) { qg::desktop::open_receiver(receiver, loopback, path); });
}

QG_API const char* QG_CALL qg_receiver_redirect_uri(const qg_receiver* receiver) {
    return receiver != nullptr ? receiver->redirect_uri.c_str() : nullptr;
}

QG_API int QG_CALL qg_receiver_wait(qg_receiver* receiver, const qg_login* login, int timeout_ms, qg_cancel* cancel) {
    if (receiver == nullptr || timeout_ms < 0) return QG_INVALID_REQUEST;
    try {
        return qg::desktop::wait_for_callback(*receiver, login, timeout_ms, cancel);
    } catch (...) {
        qg::wipe(receiver->callback_url);
        return QG_TRANSPORT;  // out of memory
    }
}

QG_API const char* QG_CALL qg_receiver_callback_url(const qg_receiver* receiver) {
    return receiver != nullptr && !receiver->callback_url.empty() ? receiver->callback_url.c_str() : nullptr;
}

QG_API void QG_CALL qg_receiver_close(qg_receiver* receiver) { delete receiver; }

}  // extern "C"
