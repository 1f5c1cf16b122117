#include "cancel_latency.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>

#include "measures.h"
#include "quorvel_game.h"

namespace qg_bench {
namespace {

using clock_type = std::chrono::steady_clock;

// baseline_call has the same number written into its path, so the two must change together.
constexpr int kGame = 42;

// What the silent server does with each connection.
enum class stall {
    never_accept,  // a full backlog: the connect is never answered
    at_hello,      // accepts, reads the client's TLS hello and stays silent
    at_head,       // reads the request and stays silent
    at_half_body,  // reads the request, sends the head and half the body, stays silent
};

// A loopback server that gets each connection to its phase and then stays
// silent until the client closes it; `reached` counts connections that got
// there. One thread polls every socket.
class silent_server {
public:
    explicit silent_server(stall mode) : mode_(mode) {
        // The port is left at 0 in the address, so the kernel picks a free one and getsockname
        // reads it back.
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0) throw std::runtime_error("silent server: socket");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listener_, mode == stall::never_accept ? 0 : 128) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            ::close(listener_);
            throw std::runtime_error("silent server: bind");
        }
        port_ = ntohs(address.sin_port);
        if (mode == stall::never_accept) {
            // Connections never accepted fill the backlog; later SYNs are dropped.
            for (int i = 0; i < 8; ++i) {
                // Non-blocking, because connect would otherwise hang here once the backlog is
                // full. The sockets stay open until the destructor, since closing them would give
                // up the places they hold.
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
                fillers_.push_back(fd);
            }
        } else {
            thread_ = std::thread([this] { serve(); });
        }
    }
    ~silent_server() {
        // The thread must be joined before the listener is closed, as serve polls that descriptor
        // until it sees the flag.
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        for (const int fd : fillers_) ::close(fd);
        ::close(listener_);
    }
    std::string base_url(const char* scheme) const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
    }
    int reached() const { return reached_.load(); }

private:
    struct connection {
        int fd;
        std::string request;
        bool answered;
    };

    void serve() {
        std::vector<connection> open;
        while (!stopping_) {
            std::vector<pollfd> polled{{listener_, POLLIN, 0}};
            for (const auto& c : open) polled.push_back({c.fd, POLLIN, 0});
            // The 5 ms limit bounds how long an idle server takes to notice stopping_. Timeouts
            // and errors both just go round again.
            if (::poll(polled.data(), polled.size(), 5) <= 0) continue;
            if (polled[0].revents & POLLIN) {
                const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                // Appended after the poll set was built, so the new connection has no entry in it
                // yet. The loop below is bounded by polled and first looks at the connection in
                // the next round.
                if (fd >= 0) open.push_back({fd, "", false});
            }
            for (size_t i = 1; i < polled.size(); ++i) {
                if (!(polled[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                // Entry 0 is the listener, so polled[i] belongs to open[i - 1]. This holds only
                // while nothing is removed from open inside the loop.
                connection& c = open[i - 1];
                char buffer[4096];
                const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    ::close(c.fd);
                    // Marks the connection for the erase after the loop; removing it now would
                    // shift the later indices.
                    c.fd = -1;
                    continue;
                }
                // Connections that reached their phase are still read, so that the client's close
                // is noticed, but their bytes are dropped.
                if (c.answered) continue;
                if (mode_ == stall::at_hello) {
                    c.answered = true;  // the client's TLS hello has arrived; it waits for the server's
                    ++reached_;
                    continue;
                }
                c.request.append(buffer, static_cast<size_t>(n));
                // A request can arrive in pieces, so it is collected until the blank line that
                // ends the head.
                if (c.request.find("\r\n\r\n") == std::string::npos) continue;
                c.answered = true;
                if (mode_ == stall::at_half_body) {
                    // The head promises 100 bytes but only 18 follow, so the client keeps waiting
                    // for the other 82.
                    const std::string part = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"succeeded\":true,";
                    if (::send(c.fd, part.data(), part.size(), MSG_NOSIGNAL) < 0) continue;
                }
                // Counted only after the partial reply was sent, so a cancel triggered by this
                // count cannot come before it.
                ++reached_;
            }
            open.erase(std::remove_if(open.begin(), open.end(), [](const connection& c) { return c.fd < 0; }),
                       open.end());
        }
        for (const auto& c : open) ::close(c.fd);
    }

    stall mode_;
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> reached_{0};
    std::thread thread_;
};

struct phase {
    const char* name;
    const char* scheme;
    stall mode;
    bool before_sending;  // fired before the call starts
};

const phase kPhases[] = {
    {"before sending", "http", stall::at_head, true},
    {"connecting", "http", stall::never_accept, false},
    {"TLS handshake", "https", stall::at_hello, false},
    {"reply head", "http", stall::at_head, false},
    {"stalled body", "http", stall::at_half_body, false},
};

// The context must point to a std::atomic<bool>. Both the library's caller-function side and the
// baseline's progress callback come through here.
int poll_flag(void* context) { return static_cast<std::atomic<bool>*>(context)->load() ? 1 : 0; }

// How a side's call is made and cancelled.
enum class way {
    function,      // a blocking call polling a cancel function of the caller's
    object,        // a blocking call given the library's cancel object
    queue_object,  // a call on a queue given the cancel object
    queue_cancel,  // a call on a queue ended by qg_queue_cancel
    baseline,      // a hand-written libcurl transfer
};

struct side {
    const char* name;
    way how;
};

const side kSides[] = {
    {"library, caller's function", way::function},
    {"library, cancel object", way::object},
    {"queue, cancel object", way::queue_object},
    {"queue, qg_queue_cancel", way::queue_cancel},
    {"baseline (easy + xferinfo)", way::baseline},
};

// A non-zero return makes libcurl abort the transfer, which is how the flag ends the baseline
// call.
int baseline_progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return poll_flag(context);
}
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// The hand-written transfer: one easy handle, curl_easy_perform, the flag
// polled by libcurl's transfer-information callback.
void baseline_call(const std::string& url, std::atomic<bool>& flag) {
    if (flag) return;  // the same check the library makes before sending
    CURL* easy = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
    curl_easy_setopt(easy, CURLOPT_URL, (url + "/api/store/game-runtime/v1/42/me").c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 20000L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &baseline_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, static_cast<void*>(&flag));
    // Progress reporting is off by default, and libcurl would then never call the callback that
    // polls the flag.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_perform(easy);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
}

// A queued call, driven as a game's own thread would: the queue run with a
// limit until the call has finished. Its outcome.
qg_error queued_call(qg_queue* queue, qg_player* player, const qg_call_options& options,
                     std::atomic<qg_call_id>& call, bool cancel_before_running, clock_type::time_point& fired_at) {
    call = qg_player_read_start(queue, player, &options);
    if (cancel_before_running) {
        fired_at = clock_type::now();
        qg_queue_cancel(queue, call);
    }
    qg_result* r = nullptr;
    while ((r = qg_queue_take(queue, call)) == nullptr) qg_queue_run(queue, 1000);
    const auto outcome = static_cast<qg_error>(qg_result_error(r));
    qg_result_free(r);
    return outcome;
}

// Milliseconds from firing to the call's return, one per trial; the trial
// whose call did not end cancelled is reported and left out.
std::vector<double> measure(const phase& p, const side& s, int trials) {
    silent_server server(p.mode);
    const std::string url = server.base_url(p.scheme);
    qg_player* player = nullptr;
    if (qg_player_open(url.c_str(), kGame, "token", &player) != QG_OK) throw std::runtime_error("player open");
    qg_cancel* object = nullptr;
    qg_queue* queue = nullptr;
    if (qg_cancel_create(&object) != QG_OK || qg_queue_create(&queue) != QG_OK) {
        throw std::runtime_error("cancel object or queue");
    }
    const bool uses_object = s.how == way::object || s.how == way::queue_object;
    std::vector<double> latencies;
    for (int trial = 0; trial < trials; ++trial) {
        std::atomic<bool> flag{false};
        std::atomic<qg_call_id> call{0};
        qg_cancel_reset(object);
        const auto fire = [&] {
            if (s.how == way::queue_cancel) {
                qg_queue_cancel(queue, call);
            } else if (uses_object) {
                qg_cancel_fire(object);
            } else {
                flag = true;
            }
        };
        const int reached_before = server.reached();
        std::atomic<bool> returned{false};
        clock_type::time_point fired_at;
        // A queued call cancelled through its queue needs its id: it is cancelled once started.
        const bool fire_first = p.before_sending && s.how != way::queue_cancel;
        if (fire_first) {
            fired_at = clock_type::now();
            fire();
        }
        std::thread firer([&] {
            if (p.before_sending) return;
            if (p.mode == stall::never_accept) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            } else {
                while (server.reached() == reached_before && !returned) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            }
            fired_at = clock_type::now();
            fire();
        });
        qg_error outcome = QG_CANCELLED;
        const qg_call_options options{0, uses_object ? qg_cancel_function() : &poll_flag,
                                      uses_object ? static_cast<void*>(object) : static_cast<void*>(&flag)};
        if (s.how == way::baseline) {
            baseline_call(url, flag);
        } else if (s.how == way::queue_object || s.how == way::queue_cancel) {
            const qg_call_options none{};
            outcome = queued_call(queue, player, s.how == way::queue_cancel ? none : options, call,
                                  p.before_sending && !fire_first, fired_at);
        } else {
            qg_result* r = qg_player_read(player, &options);
            outcome = static_cast<qg_error>(qg_result_error(r));
            qg_result_free(r);
        }
        const auto returned_at = clock_type::now();
        returned = true;
        firer.join();
        if (outcome != QG_CANCELLED) {
            std::fprintf(stderr, "qg_bench: %s, %s: a call ended %s\n", p.name, s.name, qg_error_name(outcome));
            continue;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(returned_at - fired_at).count());
    }
    qg_queue_free(queue);
    qg_cancel_free(object);
    qg_player_close(player);
    return latencies;
}

}  // namespace

int run_cancel(int trials, int baseline_trials) {
    std::printf("cancel latency: ms from the cancel firing to the call's return (%d trials per phase for\n"
                "the library, %d for the baseline; the call's budget is 20 s)\n\n",
                trials, baseline_trials);
    std::printf("%-16s %-28s %8s %8s %8s %7s\n", "phase", "side", "median", "p99", "max", "trials");
    for (const phase& p : kPhases) {
        for (const side& s : kSides) {
            std::vector<double> latencies = measure(p, s, s.how == way::baseline ? baseline_trials : trials);
            std::sort(latencies.begin(), latencies.end());
            std::printf("%-16s %-28s %8.2f %8.2f %8.2f %7zu\n", p.name, s.name, percentile(latencies, 0.5),
                        percentile(latencies, 0.99), latencies.empty() ? 0.0 : latencies.back(), latencies.size());
            std::fflush(stdout);
        }
    }
    return 0;
}

}  // namespace qg_bench
