// Benchmarks of the library against the hand-written libcurl floor, both
// talking to a loopback server that this program starts.
//
//   qg_bench [throughput] [--seconds S] [--rounds R] [--smoke]
//       calls per second of each measured call, library and baseline in
//       alternating rounds, with 1 thread and with 2 threads.
//   qg_bench calls NAME COUNT
//       COUNT calls of one side (library-read, baseline-standings, ...) inside
//       measured_calls(), for callgrind's --toggle-collect.
//   qg_bench large rankings|unknown library|baseline [CALLS]
//       one process per case: time per call and peak additional memory of a
//       reply filling the 2 MiB cap.
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "baseline.h"
#include "library_calls.h"
#include "loopback_server.h"
#include "replies.h"

namespace qg_bench {
namespace {

using clock_type = std::chrono::steady_clock;
using call_fn = std::function<size_t()>;

// Keeps every call's value alive so that no reading is optimised away.
std::atomic<size_t> g_sink{0};

// The server always has as many workers as the machine has cores, so that it
// is never the queue two calling threads wait on.
constexpr int kServerWorkers = 2;

struct bench_context {
    loopback_server server;
    library_handles library;
    baseline_target baseline;

    bench_context() {
        server.add_route(me_path(), player_reply());
        server.add_route(standings_path(), standings_reply());
        server.add_route(report_path(), report_reply());
        server.start(kServerWorkers);
        library = open_library(server.base_url().c_str());
        baseline = baseline_target{server.base_url(), kToken, kApiKey};
    }
    ~bench_context() { close_library(library); }
};

struct measured_call {
    const char* name;
    size_t (*library)(const library_handles&);
    size_t (*baseline)(const baseline_target&);
};

constexpr measured_call kMeasuredCalls[] = {
    {"read", &library_read, &baseline_read},
    {"standings", &library_standings, &baseline_standings},
    {"report", &library_report, &baseline_report},
};

std::string load_average() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct rate {
    double calls_per_second = 0;
    double cpu_us_per_call = 0;  // the calling threads' own CPU time, user and system
};

// Runs `call` on `threads` threads for about `seconds`.
rate measure(const call_fn& call, int threads, double seconds) {
    std::atomic<bool> go{false};
    std::atomic<long> total{0};
    std::atomic<long> cpu_ns{0};
    std::atomic<bool> failed{false};
    std::string failure;
    const auto work = [&] {
        while (!go) std::this_thread::yield();
        const auto start = clock_type::now();
        const double cpu_start = thread_cpu_seconds();
        long calls = 0;
        size_t sink = 0;
        try {
            do {
                sink += call();
                ++calls;
            } while (seconds_since(start) < seconds);
        } catch (const std::exception& e) {
            if (!failed.exchange(true)) failure = e.what();
        }
        cpu_ns += static_cast<long>((thread_cpu_seconds() - cpu_start) * 1e9);
        g_sink += sink;
        total += calls;
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) workers.emplace_back(work);
    const auto start = clock_type::now();
    go = true;
    for (auto& worker : workers) worker.join();
    const double elapsed = seconds_since(start);
    if (failed) throw std::runtime_error(failure);
    return rate{static_cast<double>(total) / elapsed, static_cast<double>(cpu_ns) / 1e3 / static_cast<double>(total)};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct comparison {
    double library = 0;   // median calls/s
    double baseline = 0;  // median calls/s
    double ratio = 0;     // median of the rounds' library/baseline calls/s
    double ratio_low = 0;
    double ratio_high = 0;
    double library_cpu = 0;   // median CPU us per call
    double baseline_cpu = 0;  // median CPU us per call
};

// Library and baseline run in alternating order, round after round, so that a
// change of the machine's load falls on both sides alike; each round's ratio
// compares two neighbouring measurements.
comparison compare(const call_fn& library, const call_fn& baseline, int threads, int rounds, double seconds) {
    std::vector<double> library_rates, baseline_rates, ratios, library_cpu, baseline_cpu;
    for (int round = 0; round < rounds; ++round) {
        rate library_rate, baseline_rate;
        if (round % 2 == 0) {
            library_rate = measure(library, threads, seconds);
            baseline_rate = measure(baseline, threads, seconds);
        } else {
            baseline_rate = measure(baseline, threads, seconds);
            library_rate = measure(library, threads, seconds);
        }
        library_rates.push_back(library_rate.calls_per_second);
        baseline_rates.push_back(baseline_rate.calls_per_second);
        ratios.push_back(library_rate.calls_per_second / baseline_rate.calls_per_second);
        library_cpu.push_back(library_rate.cpu_us_per_call);
        baseline_cpu.push_back(baseline_rate.cpu_us_per_call);
    }
    return comparison{median(library_rates), median(baseline_rates), median(ratios),
                      *std::min_element(ratios.begin(), ratios.end()),
                      *std::max_element(ratios.begin(), ratios.end()),
                      median(library_cpu), median(baseline_cpu)};
}

int run_throughput(double seconds, int rounds, int warmup) {
    bench_context context;
    std::printf("loopback server %s (%d workers, one request per connection)\n",
                context.server.base_url().c_str(), kServerWorkers);
    std::printf("%d rounds of %.2f s per side, library and baseline alternating; load average %s\n\n",
                rounds, seconds, load_average().c_str());
    std::printf("%-10s %7s %9s %9s %8s %15s %9s %9s %8s\n", "", "", "library", "baseline", "lib/base",
                "", "library", "baseline", "base/lib");
    std::printf("%-10s %7s %9s %9s %8s %15s %9s %9s %8s\n", "call", "threads", "calls/s", "calls/s", "median",
                "rounds' range", "CPU us", "CPU us", "CPU");
    struct row {
        const char* name;
        comparison one, two;
    };
    std::vector<row> rows;
    for (const auto& measured : kMeasuredCalls) {
        const call_fn library = [&] { return measured.library(context.library); };
        const call_fn baseline = [&] { return measured.baseline(context.baseline); };
        for (int i = 0; i < warmup; ++i) g_sink += library() + baseline();
        row r{measured.name, {}, {}};
        for (int threads : {1, 2}) {
            const comparison c = compare(library, baseline, threads, rounds, seconds);
            std::printf("%-10s %7d %9.0f %9.0f %8.3f %7.3f - %-5.3f %9.1f %9.1f %8.3f\n", measured.name, threads,
                        c.library, c.baseline, c.ratio, c.ratio_low, c.ratio_high, c.library_cpu, c.baseline_cpu,
                        c.baseline_cpu / c.library_cpu);
            std::fflush(stdout);
            (threads == 1 ? r.one : r.two) = c;
        }
        rows.push_back(r);
    }
    std::printf("\nCPU us: the calling threads' own CPU time per call (user and system), median of the rounds;\n"
                "base/lib CPU above 1 means the library spends less CPU per call than the baseline.\n");
    std::printf("\n2-thread scaling (2 threads sharing one handle / 1 thread, calls/s):\n");
    std::printf("%-10s %10s %10s\n", "call", "library", "baseline");
    for (const auto& r : rows) {
        std::printf("%-10s %10.2f %10.2f\n", r.name, r.two.library / r.one.library,
                    r.two.baseline / r.one.baseline);
    }
    std::printf("\nload average at the end %s\n", load_average().c_str());
    return 0;
}

// The loop callgrind collects in (--toggle-collect=*measured_calls*).
__attribute__((noinline)) size_t measured_calls(const call_fn& call, long count) {
    size_t sink = 0;
    for (long i = 0; i < count; ++i) sink += call();
    return sink;
}

int run_calls(const std::string& name, long count) {
    bench_context context;
    for (const auto& measured : kMeasuredCalls) {
        const call_fn library = [&] { return measured.library(context.library); };
        const call_fn baseline = [&] { return measured.baseline(context.baseline); };
        const call_fn* chosen = nullptr;
        if (name == std::string("library-") + measured.name) chosen = &library;
        if (name == std::string("baseline-") + measured.name) chosen = &baseline;
        if (chosen == nullptr) continue;
        // One-time set-up (libcurl's and OpenSSL's initialisation, first
        // allocations) stays outside the measured loop.
        for (int i = 0; i < 3; ++i) g_sink += (*chosen)();
        g_sink += measured_calls(*chosen, count);
        std::printf("%ld calls of %s\n", count, name.c_str());
        return 0;
    }
    std::fprintf(stderr, "unknown call %s\n", name.c_str());
    return 2;
}

long resident_kib() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long peak_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int run_large(const std::string& shape, const std::string& side, int calls) {
    const bool rankings = shape == "rankings";
    if ((!rankings && shape != "unknown") || (side != "library" && side != "baseline") || calls < 1) {
        std::fprintf(stderr, "usage: qg_bench large rankings|unknown library|baseline [CALLS]\n");
        return 2;
    }
    loopback_server server;
    size_t reply_size = 0;
    {
        const std::string reply = rankings ? large_rankings_reply() : large_unknown_reply();
        reply_size = reply.size();
        server.add_route(rankings ? rankings_path() : me_path(), reply);
        // The warm-up call uses another, small route.
        server.add_route(rankings ? me_path() : standings_path(), rankings ? player_reply() : standings_reply());
    }
    server.start(1);
    library_handles library = open_library(server.base_url().c_str());
    const baseline_target baseline{server.base_url(), kToken, kApiKey};
    const bool use_library = side == "library";
    const call_fn warmup = use_library ? call_fn([&] { return rankings ? library_read(library) : library_standings(library); })
                                       : call_fn([&] { return rankings ? baseline_read(baseline) : baseline_standings(baseline); });
    const call_fn call = use_library ? call_fn([&] { return rankings ? library_rankings(library) : library_read(library); })
                                     : call_fn([&] { return rankings ? baseline_rankings(baseline) : baseline_read(baseline); });
    g_sink += warmup();

    // Memory freed so far goes back to the system, so that the measured call
    // is charged for every page it touches.
    malloc_trim(0);
    const long before = resident_kib();
    auto start = clock_type::now();
    g_sink += call();
    const double first_ms = seconds_since(start) * 1000;
    const long first_peak = peak_kib();

    double rest_ms = 0;
    if (calls > 1) {
        start = clock_type::now();
        for (int i = 1; i < calls; ++i) g_sink += call();
        rest_ms = seconds_since(start) * 1000 / (calls - 1);
    }
    const long all_peak = peak_kib();
    close_library(library);

    const double reply_kib = static_cast<double>(reply_size) / 1024;
    std::printf("%-8s %-8s reply %zu bytes; first call %.1f ms", shape.c_str(), side.c_str(), reply_size, first_ms);
    if (calls > 1) std::printf(", then %.1f ms per call over %d calls", rest_ms, calls - 1);
    std::printf("\n%-8s %-8s peak additional memory: first call %ld KiB = %.2f x reply, after %d calls %ld KiB = %.2f x reply\n",
                shape.c_str(), side.c_str(), first_peak - before, (first_peak - before) / reply_kib, calls,
                all_peak - before, (all_peak - before) / reply_kib);
    return 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: qg_bench [throughput] [--seconds S] [--rounds R] [--smoke]\n"
                 "       qg_bench calls library-|baseline-read|standings|report COUNT\n"
                 "       qg_bench large rankings|unknown library|baseline [CALLS]\n");
    return 2;
}

int run(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "calls") {
        if (args.size() != 3) return usage();
        return run_calls(args[1], std::atol(args[2].c_str()));
    }
    if (!args.empty() && args[0] == "large") {
        if (args.size() < 3 || args.size() > 4) return usage();
        return run_large(args[1], args[2], args.size() == 4 ? std::atoi(args[3].c_str()) : 20);
    }
    double seconds = 1.0;
    int rounds = 7;
    int warmup = 200;
    for (size_t i = args.empty() || args[0] != "throughput" ? 0 : 1; i < args.size(); ++i) {
        if (args[i] == "--smoke") {
            seconds = 0.05;
            rounds = 1;
            warmup = 2;
        } else if (args[i] == "--seconds" && i + 1 < args.size()) {
            seconds = std::atof(args[++i].c_str());
        } else if (args[i] == "--rounds" && i + 1 < args.size()) {
            rounds = std::atoi(args[++i].c_str());
        } else {
            return usage();
        }
    }
    if (seconds <= 0 || rounds < 1) return usage();
    return run_throughput(seconds, rounds, warmup);
}

}  // namespace
}  // namespace qg_bench

int main(int argc, char** argv) {
    try {
        return qg_bench::run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qg_bench: %s\n", e.what());
        return 1;
    }
}
