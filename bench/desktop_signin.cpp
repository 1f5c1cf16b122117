#include "desktop_signin.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "quorvel_game.h"

namespace qg_bench {
namespace {

using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;

double micros(clock_type::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// CPU time of the calling thread, in microseconds: what a call costs with
// the time the system gave other threads left out.
double thread_cpu_micros() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

struct spread {
    double median, p99, max;
};

spread spread_of(std::vector<double> v) {
    if (v.empty()) return {0, 0, 0};
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))]; };
    return {at(0.5), at(0.99), v.back()};
}

// A stand-in xdg-open first on PATH while this lives.
class stand_in_opener {
public:
    explicit stand_in_opener(const std::string& body) {
        char pattern[] = "/tmp/qg-bench-opener.XXXXXX";
        if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("opener: mkdtemp");
        dir_ = pattern;
        const std::string script = dir_ + "/xdg-open";
        std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
        ::chmod(script.c_str(), 0700);
        const char* path = std::getenv("PATH");
        saved_ = path != nullptr ? path : "";
        ::setenv("PATH", dir_.c_str(), 1);
    }
    ~stand_in_opener() {
        ::setenv("PATH", saved_.c_str(), 1);
        std::filesystem::remove_all(dir_);
    }
    stand_in_opener(const stand_in_opener&) = delete;
    stand_in_opener& operator=(const stand_in_opener&) = delete;

private:
    std::string dir_;
    std::string saved_;
};

void bench_browser_open(int trials) {
    struct opener_case {
        const char* name;
        const char* body;
    };
    const opener_case cases[] = {{"opener that ends at once", "exit 0"},
                                 {"opener that stays running", "exec sleep 3"}};
    for (const opener_case& c : cases) {
        const stand_in_opener opener(c.body);
        std::vector<double> took;
        int failed = 0;
        for (int i = 0; i < trials; ++i) {
            const auto start = clock_type::now();
            const int error = qg_browser_open("https://store.example/connect/authorize?state=bench");
            took.push_back(micros(clock_type::now() - start));
            if (error != QG_OK) ++failed;
            std::this_thread::sleep_for(2ms);
        }
        const spread s = spread_of(took);
        std::printf("  qg_browser_open, %-26s median %7.0f us  p99 %7.0f us  max %7.0f us  (%d calls, %d failed)\n",
                    c.name, s.median, s.p99, s.max, trials, failed);
    }
}

int connect_without_waiting(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return fd;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
}

bool poll_for(int fd, short events) {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (events | POLLERR | POLLHUP)) != 0;
}

// The tests' attacker: holds `held` connections open, opens another for each
// the receiver closes, and retries at once each one the system has not queued.
void hold_connections(int port, size_t held_count, const std::atomic<bool>& stop) {
    struct held {
        int fd;
        bool established;
        clock_type::time_point begun;
    };
    const auto begin = [&] { return held{connect_without_waiting(port), false, clock_type::now()}; };
    std::vector<held> all;
    while (!stop) {
        for (auto& c : all) {
            if (!c.established) {
                c.established = poll_for(c.fd, POLLOUT);
                if (c.established || clock_type::now() - c.begun < 5ms) continue;
            } else {
                char byte = 0;
                if (!poll_for(c.fd, POLLIN) || ::recv(c.fd, &byte, 1, 0) > 0) continue;
            }
            ::close(c.fd);
            c = begin();
        }
        if (all.size() < held_count) all.push_back(begin());
    }
    for (const auto& c : all) ::close(c.fd);
}

// Opens and drops connections as fast as one thread can: each leaves an
// entry in the receiver's accept queue until a wait takes it.
void flood_connections(int port, const std::atomic<bool>& stop) {
    while (!stop) {
        const int fd = connect_without_waiting(port);
        if (fd >= 0) ::close(fd);
    }
}

// The browser: connects (blocking, as a browser waits for its connect) and
// sends the callback.
void browser_sends(int port, const std::string& target, std::atomic<bool>& connected) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    timeval limit{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        connected = true;
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char reply[512];
        while (::recv(fd, reply, sizeof reply, 0) > 0) {
        }
    }
    ::close(fd);
}

enum class attack { none, holding, flood };

void bench_receiver(attack kind, const char* name, int trials, std::chrono::seconds give_up) {
    std::vector<double> frame_costs;
    std::vector<double> frame_cpu;
    std::vector<double> taken_after_ms;
    int kept_out = 0;
    for (int trial = 0; trial < trials; ++trial) {
        qg_receiver* receiver = nullptr;
        if (qg_receiver_open(QG_LOOPBACK_IPV4, "/callback", &receiver) != QG_OK) throw std::runtime_error("receiver");
        const std::string uri = qg_receiver_redirect_uri(receiver);
        const int port = std::stoi(uri.substr(uri.rfind(':') + 1));
        std::atomic<bool> stop{false};
        std::thread attacker([&] {
            if (kind == attack::holding) hold_connections(port, 200, stop);
            if (kind == attack::flood) flood_connections(port, stop);
        });
        const auto frame = [&] {
            const auto start = clock_type::now();
            const double cpu_start = thread_cpu_micros();
            const int error = qg_receiver_wait(receiver, nullptr, 0, nullptr);
            frame_cpu.push_back(thread_cpu_micros() - cpu_start);
            frame_costs.push_back(micros(clock_type::now() - start));
            return error;
        };
        for (int i = 0; i < 30; ++i) {  // half a second of attack first
            frame();
            std::this_thread::sleep_for(16ms);
        }
        std::atomic<bool> connected{false};
        const auto browser_started = clock_type::now();
        std::thread browser(browser_sends, port, "/callback?code=c&state=s" + std::to_string(trial), std::ref(connected));
        int error = QG_TIMEOUT;
        while (error == QG_TIMEOUT && clock_type::now() - browser_started < give_up) {
            error = frame();
            if (error == QG_TIMEOUT) std::this_thread::sleep_for(16ms);
        }
        if (error == QG_OK) {
            taken_after_ms.push_back(micros(clock_type::now() - browser_started) / 1000);
        } else {
            ++kept_out;
        }
        stop = true;
        attacker.join();
        // The browser's connect may still be waiting for room; let the
        // receiver take it so that its thread ends.
        while (!connected && clock_type::now() - browser_started < give_up + 20s) {
            qg_receiver_wait(receiver, nullptr, 20, nullptr);
        }
        for (int i = 0; i < 5; ++i) qg_receiver_wait(receiver, nullptr, 10, nullptr);
        qg_receiver_close(receiver);
        browser.join();
    }
    const spread cost = spread_of(frame_costs);
    const spread cpu = spread_of(frame_cpu);
    const spread taken = spread_of(taken_after_ms);
    std::printf("  receiver wait(0), %-34s median %6.0f us  p99 %6.0f us  max %6.0f us  (%zu calls)\n", name, cost.median,
                cost.p99, cost.max, frame_costs.size());
    std::printf("  %-52s its thread's CPU: median %6.0f us  p99 %6.0f us  max %6.0f us\n", "", cpu.median, cpu.p99, cpu.max);
    std::printf("  %-52s callback taken after median %6.1f ms  max %6.1f ms;  kept out %lld s: %d of %d\n", "",
                taken.median, taken.max, static_cast<long long>(give_up.count()), kept_out, trials);
}

}  // namespace

int run_signin(int trials, int give_up_seconds) {
    std::printf("desktop sign-in: what it costs a frame (%d trials per case)\n", trials);
    const std::chrono::seconds give_up(give_up_seconds);
    bench_browser_open(trials * 10);
    bench_receiver(attack::none, "no attack", trials, give_up);
    bench_receiver(attack::holding, "another user holding 200 connections", trials, give_up);
    bench_receiver(attack::flood, "a thread opening and dropping", trials, give_up);
    return 0;
}

}  // namespace qg_bench
