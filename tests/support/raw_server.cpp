/*
 * Runs scripted exchanges over loopback sockets: worker threads poll one shared listener, accept a
 * connection and hand it to the script, which reads parsed requests and writes raw bytes back.
 * Waits for input are cut into polls of at most 10 ms, so that the stop flag shared by server and
 * connections can end them; stop() relies on this to join the workers before it closes the
 * listener. Bytes received past one request stay with the connection for the next read. A separate
 * listener type does the opposite job and leaves its clients waiting, by filling its own queue.
 */
#include "raw_server.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#endif

#include <cctype>
#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace qg_test {
namespace {

// The socket calls only the server needs that differ between Winsock and
// POSIX; the common ones are in sockets.h.
using sockets::close_socket;
using sockets::receive;
using sockets::send_some;
const socket_handle kNoSocket = sockets::kNone;
#ifdef _WIN32
using pollfd = WSAPOLLFD;
int poll_sockets(pollfd* entries, unsigned long count, int ms) { return ::WSAPoll(entries, count, ms); }
bool interrupted() { return false; }  // Winsock calls are not cut short by signals
void set_blocking(socket_handle fd, bool blocking) {
    u_long non_blocking = blocking ? 0 : 1;
    ::ioctlsocket(fd, FIONBIO, &non_blocking);
}
socket_handle accept_connection(socket_handle listener) { return ::accept(listener, nullptr, nullptr); }
#else
int poll_sockets(pollfd* entries, nfds_t count, int ms) { return ::poll(entries, count, ms); }
// Meaningful only straight after a failed call, before another one changes errno.
bool interrupted() { return errno == EINTR; }
void set_blocking(socket_handle fd, bool blocking) {
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}
// Setting close-on-exec within the accept leaves no moment in which a child process started by
// another thread could inherit the connection.
socket_handle accept_connection(socket_handle listener) { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }
#endif

constexpr int kTickMs = 10;               // how often a waiting thread looks at the stop flag
constexpr size_t kMaxHead = 64 * 1024;    // a request head larger than this is refused
// Compared with the declared length before the rest of the body is awaited.
constexpr size_t kMaxBody = 8 * 1024 * 1024;

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for negative values other than EOF, which a plain char above 127
        // can be; hence the casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Expects the head with the CR LF of its last line but without the blank line. For "GET /a
// HTTP/1.1\r\nHost: x\r\n", 26 bytes, line_end is first 15, then 24 after the Host line; 24 + 2 is
// not below 26, so the loop ends. A header line without a colon fails the whole head.
bool parse_head(std::string_view head, raw_request& out) {
    size_t line_end = head.find("\r\n");
    const std::string_view request_line = head.substr(0, line_end);
    const size_t first = request_line.find(' ');
    // With no space at all, npos + 1 wraps to 0 and this search fails too, so the check below
    // covers both cases.
    const size_t second = request_line.find(' ', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) return false;
    out.method = std::string(request_line.substr(0, first));
    out.target = std::string(request_line.substr(first + 1, second - first - 1));
    while (line_end != std::string_view::npos && line_end + 2 < head.size()) {
        const size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        const std::string_view line = head.substr(start, line_end - start);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) return false;
        out.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
    }
    return true;
}

}  // namespace

// The first match wins when a header is repeated, and a header present with an empty value looks
// the same as an absent one.
std::string raw_request::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (same_name(key, name)) return value;
    }
    return {};
}

// True means that receive will not block, not that data has come: a closed peer also counts as
// readable, and receive then returns 0.
bool raw_connection::wait_readable() {
    pollfd entry{fd_, POLLIN, 0};
    while (!stopping_.load()) {
        const int ready = poll_sockets(&entry, 1, kTickMs);
        if (ready > 0) return true;
        if (ready < 0 && !interrupted()) return true;  // let recv report it
    }
    return false;
}

bool raw_connection::read_request(raw_request& out) {
    out = raw_request{};
    char buffer[4096];
    size_t head_end;
    // Looks in pending_ before touching the socket, so a second request that arrived together with
    // the first is served without another receive.
    while ((head_end = pending_.find("\r\n\r\n")) == std::string::npos) {
        if (pending_.size() > kMaxHead || !wait_readable()) return false;
        const long n = receive(fd_, buffer, sizeof buffer);
        if (n <= 0) return false;
        pending_.append(buffer, static_cast<size_t>(n));
    }
    // The + 2 keeps the CR LF that ends the last header line, which parse_head expects; the + 4
    // below also drops the blank line. With head_end at 24, 26 bytes are parsed and 28 erased.
    if (!parse_head(std::string_view(pending_).substr(0, head_end + 2), out)) return false;
    pending_.erase(0, head_end + 4);

    // Without a Content-Length the body is empty, and whatever follows the head stays in pending_.
    size_t length = 0;
    const std::string declared = out.header("Content-Length");
    if (!declared.empty()) {
        // stoul throws on text that does not start with a number and on one out of range; both
        // become a failed read.
        try {
            length = std::stoul(declared);
        } catch (...) {
            return false;
        }
        if (length > kMaxBody) return false;
    }
    // A client that sent this header may hold its body back until the interim reply arrives, so it
    // must go out before the loop below waits for the body.
    if (same_name(out.header("Expect"), "100-continue") && !send("HTTP/1.1 100 Continue\r\n\r\n")) {
        return false;
    }
    while (pending_.size() < length) {
        if (!wait_readable()) return false;
        const long n = receive(fd_, buffer, sizeof buffer);
        if (n <= 0) return false;
        pending_.append(buffer, static_cast<size_t>(n));
    }
    out.body = pending_.substr(0, length);
    pending_.erase(0, length);
    // Counted only once the whole body is in, so malformed or cut-off requests do not show in the
    // total.
    requests_.fetch_add(1);
    return true;
}

// One call may take only part of the bytes, so the view shrinks by what was accepted until nothing
// is left.
bool raw_connection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const long n = send_some(fd_, bytes.data(), bytes.size());
        if (n < 0 && interrupted()) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Input that still arrives is read and thrown away, since unread bytes would keep the socket
// readable and hide the close.
void raw_connection::wait_for_close() {
    char buffer[4096];
    while (wait_readable()) {
        const long n = receive(fd_, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && !interrupted())) return;
    }
}

// Sleeps in steps of 10 ms, or of `ms` when that is shorter, and checks the flag between them. A
// pause of 25 takes about three steps, so it can end slightly late; zero or less only reports the
// flag.
bool raw_connection::pause(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (stopping_.load()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms < kTickMs ? ms : kTickMs));
    }
    return !stopping_.load();
}

std::string http_reply(int status, std::string_view body, const std::vector<std::string>& extra_headers) {
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " Reply\r\n";
    reply += "Content-Type: application/json\r\n";
    reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    reply += "Connection: close\r\n";
    for (const auto& line : extra_headers) reply += line + "\r\n";
    reply += "\r\n";
    reply.append(body);
    return reply;
}

raw_server::raw_server(connection_script script, int workers) : script_(std::move(script)), listen_fd_(kNoSocket) {
    if (!sockets::start()) throw std::runtime_error("raw server: no sockets");
#ifdef _WIN32
    // SO_REUSEADDR would let another socket take the port on Windows.
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listen_fd_ == kNoSocket) throw std::runtime_error("raw server: no socket");
#else
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ == kNoSocket) throw std::runtime_error("raw server: no socket");
    const int yes = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname below reads back which one.
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd_, 128) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        // The destructor does not run when a constructor throws, so the socket has to be closed
        // here.
        close_socket(listen_fd_);
        listen_fd_ = kNoSocket;
        throw std::runtime_error("raw server: cannot listen");
    }
    // Non-blocking, so that workers polling the same socket never block in accept.
    set_blocking(listen_fd_, false);
    port_ = ntohs(address.sin_port);
    // Workers start last because they use the listener and the counters at once.
    for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

raw_server::~raw_server() { stop(); }

std::string raw_server::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string closed_port_url() {
    // The URL is built before the local server is destroyed, and its destructor closes the port
    // before the caller gets the text.
    const raw_server listening([](raw_connection&) {});
    return listening.base_url();
}

full_listener::full_listener() : listen_fd_(kNoSocket) {
    if (!sockets::start()) throw std::runtime_error("full listener: no sockets");
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listen_fd_ == kNoSocket) throw std::runtime_error("full listener: no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd_, 0) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        close_socket(listen_fd_);
        throw std::runtime_error("full listener: cannot listen");
    }
    port_ = ntohs(address.sin_port);
    // Connections the listener never accepts fill its queue; they are started
    // without waiting, as the later ones are never answered either.
    for (int i = 0; i < 8; ++i) {
        const socket_handle fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd == kNoSocket) break;
        set_blocking(fd, false);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // Kept open until the destructor, as closing them would give up their hold on the queue.
        fillers_.push_back(fd);
    }
}

full_listener::~full_listener() {
    for (const socket_handle fd : fillers_) close_socket(fd);
    close_socket(listen_fd_);
}

std::string full_listener::base_url(const char* scheme) const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
}

// The order matters: workers still polling or accepting must be gone before the listener closes,
// or they would use a dead descriptor. A second call finds no workers and no socket, so the
// destructor may follow an explicit stop.
void raw_server::stop() {
    stopping_.store(true);
    for (auto& worker : workers_) {
        if (worker.joinable()) worker.join();
    }
    workers_.clear();
    if (listen_fd_ != kNoSocket) {
        close_socket(listen_fd_);
        listen_fd_ = kNoSocket;
    }
}

// Each worker serves one connection at a time; while all are inside scripts, further clients wait
// in the listen queue.
void raw_server::work() {
    pollfd entry{listen_fd_, POLLIN, 0};
    while (!stopping_.load()) {
        if (poll_sockets(&entry, 1, kTickMs) <= 0) continue;
        const socket_handle fd = accept_connection(listen_fd_);
        if (fd == kNoSocket) continue;  // another worker took it
        // Winsock hands on the listener's non-blocking mode; scripts expect blocking sends.
        set_blocking(fd, true);
        accepted_.fetch_add(1);
        // Turns off the delay that gathers small writes, so that a partial reply leaves as soon as
        // the script sends it.
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
        // Holds references to the server's flag and counter and lives for this round only, so a
        // script must not keep it.
        raw_connection connection(fd, stopping_, requests_);
        script_(connection);
        close_socket(fd);
    }
}

}  // namespace qg_test
