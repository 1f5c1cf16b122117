// Benchmarks of the library against the hand-written libcurl floor, both
// talking to a loopback server that this program starts.
//
//   qg_bench [throughput] [--seconds S] [--rounds R] [--smoke] [--https]
//       calls per second of each measured call, library and baseline in
//       alternating rounds, with 1 thread and with 2 threads.
//   qg_bench calls NAME COUNT [--https] [--first]
//       COUNT calls of one side (library-read, baseline-standings, ...) inside
//       measured_calls(), for callgrind's --toggle-collect; --first leaves out
//       the warm-up calls, so that the first call is measured. Over HTTPS a
//       third side, floor-*, is the baseline with the CA file parsed once.
//   qg_bench_heap heap NAME COUNT [--https]
//       peak heap of the calling thread in the first call and in each later one.
//
// --https: the server speaks TLS with a certificate of a throw-away authority
// that only this process trusts (private_trust.h).
//   qg_bench cancel [TRIALS [BASELINE_TRIALS]]
//       cancel-to-return latency per phase of a call (cancel_latency.h).
//   qg_bench signin [TRIALS [GIVE_UP_SECONDS]]
//       the desktop sign-in's cost to a frame: the browser opener, and the
//       redirect receiver's wait under attack (desktop_signin.h).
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
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <openssl/x509.h>

#include "baseline.h"
#include "cancel_latency.h"
#include "desktop_signin.h"
#include "heap_meter.h"
#include "library_calls.h"
#include "loopback_server.h"
#include "private_trust.h"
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
    baseline_target floor;  // over HTTPS only: the CA file parsed once

    explicit bench_context(const private_trust* tls) {
        server.add_route(me_path(), player_reply());
        server.add_route(standings_path(), standings_reply());
        server.add_route(report_path(), report_reply());
        if (tls != nullptr) server.use_tls(tls->server_context);
        server.start(kServerWorkers);
        library = open_library(server.base_url().c_str());
        baseline = baseline_target{server.base_url(), kToken, kApiKey};
        floor = baseline;
        if (tls != nullptr) {
            floor.parsed_store = X509_STORE_new();
            if (floor.parsed_store == nullptr || X509_STORE_load_file(floor.parsed_store, tls->ca_file.c_str()) != 1) {
                throw std::runtime_error("cannot parse " + tls->ca_file);
            }
        }
    }
    ~bench_context() {
        close_library(library);
        X509_STORE_free(floor.parsed_store);
    }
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

// What one side did during one measurement.
struct tally {
    long calls = 0;
    double seconds = 0;      // wall time inside this side's calls, summed over threads
    double cpu_seconds = 0;  // the calling threads' CPU time inside them (user and system)
    std::vector<double> latencies;  // wall time of each call

    void add(const tally& other) {
        calls += other.calls;
        seconds += other.seconds;
        cpu_seconds += other.cpu_seconds;
        latencies.insert(latencies.end(), other.latencies.begin(), other.latencies.end());
    }
};

// Runs `threads` threads for about `seconds`. Each thread calls the sides in
// turn, timing every call; with two sides the order is A B B A A B ..., so
// that neither side always follows the other. Returns one tally per side and
// the wall time of the whole run.
std::vector<tally> run_threads(const std::vector<const call_fn*>& sides, int threads, double seconds,
                               double& elapsed) {
    std::vector<tally> totals(sides.size());
    std::mutex merge;
    std::atomic<bool> go{false};
    std::atomic<bool> failed{false};
    std::string failure;
    const auto work = [&] {
        std::vector<tally> mine(sides.size());
        size_t sink = 0;
        while (!go) std::this_thread::yield();
        const auto start = clock_type::now();
        try {
            for (size_t turn = 0; seconds_since(start) < seconds; ++turn) {
                for (size_t i = 0; i < sides.size(); ++i) {
                    const size_t side = (turn % 2 == 0) ? i : sides.size() - 1 - i;
                    const auto wall = clock_type::now();
                    const double cpu = thread_cpu_seconds();
                    sink += (*sides[side])();
                    mine[side].cpu_seconds += thread_cpu_seconds() - cpu;
                    const double latency = seconds_since(wall);
                    mine[side].seconds += latency;
                    mine[side].latencies.push_back(latency);
                    ++mine[side].calls;
                }
            }
        } catch (const std::exception& e) {
            if (!failed.exchange(true)) failure = e.what();
        }
        g_sink += sink;
        const std::lock_guard<std::mutex> lock(merge);
        for (size_t i = 0; i < sides.size(); ++i) totals[i].add(mine[i]);
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) workers.emplace_back(work);
    const auto start = clock_type::now();
    go = true;
    for (auto& worker : workers) worker.join();
    elapsed = seconds_since(start);
    if (failed) throw std::runtime_error(failure);
    return totals;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct comparison {
    double library = 0;   // calls/s, median of the rounds
    double baseline = 0;  // calls/s, median of the rounds
    double ratio = 0;     // median of the rounds' library/baseline
    double ratio_low = 0;
    double ratio_high = 0;
    double library_cpu = 0;   // CPU us per call, median of the rounds
    double baseline_cpu = 0;  // CPU us per call, median of the rounds
    double typical_ratio = 0; // baseline/library median latency, median of the rounds
};

struct rounds_record {
    std::vector<double> library, baseline, ratio, library_cpu, baseline_cpu, typical_ratio;

    void add(double library_rate, double baseline_rate, const tally& library_tally, const tally& baseline_tally) {
        library.push_back(library_rate);
        baseline.push_back(baseline_rate);
        ratio.push_back(library_rate / baseline_rate);
        library_cpu.push_back(library_tally.cpu_seconds * 1e6 / static_cast<double>(library_tally.calls));
        baseline_cpu.push_back(baseline_tally.cpu_seconds * 1e6 / static_cast<double>(baseline_tally.calls));
        // A call preempted for a few milliseconds moves the mean, not the median.
        typical_ratio.push_back(median(baseline_tally.latencies) / median(library_tally.latencies));
    }
    comparison summary() const {
        return comparison{median(library), median(baseline), median(ratio),
                          *std::min_element(ratio.begin(), ratio.end()), *std::max_element(ratio.begin(), ratio.end()),
                          median(library_cpu), median(baseline_cpu), median(typical_ratio)};
    }
};

// The target's measure: library and baseline calls alternate one by one on
// every thread, so that whatever else the machine does falls on both alike.
// A side's calls/s is its calls over the time spent in them (times the
// number of threads, which run side by side).
comparison compare_interleaved(const call_fn& library, const call_fn& baseline, int threads, int rounds,
                               double seconds) {
    rounds_record record;
    for (int round = 0; round < rounds; ++round) {
        double elapsed = 0;
        const bool library_first = round % 2 == 0;
        auto totals = run_threads(library_first ? std::vector<const call_fn*>{&library, &baseline}
                                                : std::vector<const call_fn*>{&baseline, &library},
                                  threads, seconds, elapsed);
        if (!library_first) std::swap(totals[0], totals[1]);
        const auto rate = [threads](const tally& t) { return threads * static_cast<double>(t.calls) / t.seconds; };
        record.add(rate(totals[0]), rate(totals[1]), totals[0], totals[1]);
    }
    return record.summary();
}

// Each side alone, in alternating rounds: calls/s as throughput over the
// wall time, the measure that shows how 2 threads on one handle scale.
comparison compare_alone(const call_fn& library, const call_fn& baseline, int threads, int rounds, double seconds) {
    rounds_record record;
    for (int round = 0; round < rounds; ++round) {
        double library_elapsed = 0, baseline_elapsed = 0;
        std::vector<tally> library_totals, baseline_totals;
        if (round % 2 == 0) {
            library_totals = run_threads({&library}, threads, seconds, library_elapsed);
            baseline_totals = run_threads({&baseline}, threads, seconds, baseline_elapsed);
        } else {
            baseline_totals = run_threads({&baseline}, threads, seconds, baseline_elapsed);
            library_totals = run_threads({&library}, threads, seconds, library_elapsed);
        }
        record.add(static_cast<double>(library_totals[0].calls) / library_elapsed,
                   static_cast<double>(baseline_totals[0].calls) / baseline_elapsed, library_totals[0],
                   baseline_totals[0]);
    }
    return record.summary();
}

int run_throughput(double seconds, int rounds, int warmup, const private_trust* tls) {
    bench_context context(tls);
    std::printf("loopback server %s (%d workers, one request per connection); load average %s\n",
                context.server.base_url().c_str(), kServerWorkers, load_average().c_str());
    if (tls != nullptr) {
        std::printf("HTTPS: TLS with an RSA 2048 certificate of a throw-away authority, trusted in %s (%d anchors)\n",
                    tls->ca_file.c_str(), tls->anchors);
    }
    std::printf("\n");
    struct row {
        const char* name;
        comparison interleaved[2];
        comparison alone[2];
    };
    std::vector<row> rows;
    for (const auto& measured : kMeasuredCalls) {
        const call_fn library = [&] { return measured.library(context.library); };
        const call_fn baseline = [&] { return measured.baseline(context.baseline); };
        for (int i = 0; i < warmup; ++i) g_sink += library() + baseline();
        row r{measured.name, {}, {}};
        for (int threads = 1; threads <= 2; ++threads) {
            r.interleaved[threads - 1] = compare_interleaved(library, baseline, threads, rounds, seconds);
            r.alone[threads - 1] = compare_alone(library, baseline, threads, rounds, seconds);
        }
        rows.push_back(r);
    }

    std::printf("Library and baseline calls interleaved one by one, %d rounds of %.2f s:\n", rounds, seconds);
    std::printf("%-10s %7s %9s %9s %8s %15s %9s %9s %9s\n", "", "", "library", "baseline", "lib/base", "",
                "lib/base", "library", "baseline");
    std::printf("%-10s %7s %9s %9s %8s %15s %9s %9s %9s\n", "call", "threads", "calls/s", "calls/s", "median",
                "rounds' range", "typical", "CPU us", "CPU us");
    for (const auto& r : rows) {
        for (int threads = 1; threads <= 2; ++threads) {
            const comparison& c = r.interleaved[threads - 1];
            std::printf("%-10s %7d %9.0f %9.0f %8.3f %7.3f - %-5.3f %9.3f %9.1f %9.1f\n", r.name, threads,
                        c.library, c.baseline, c.ratio, c.ratio_low, c.ratio_high, c.typical_ratio, c.library_cpu,
                        c.baseline_cpu);
        }
    }
    std::printf("calls/s: calls over the time spent in them (x threads). typical: the same ratio from each\n"
                "side's median call time, which a call preempted by another process does not move. CPU us: the\n"
                "calling thread's own CPU time per call, user and system. Medians of the rounds.\n\n");

    std::printf("Each side alone, alternating rounds (%d of %.2f s), calls/s over the wall time:\n", rounds, seconds);
    std::printf("%-10s %9s %9s %8s %9s %9s %8s %8s\n", "", "library", "library", "library", "baseline", "baseline",
                "baseline", "lib/base");
    std::printf("%-10s %9s %9s %8s %9s %9s %8s %8s\n", "call", "1 thread", "2 threads", "scaling", "1 thread",
                "2 threads", "scaling", "2 thr.");
    for (const auto& r : rows) {
        const comparison &one = r.alone[0], &two = r.alone[1];
        std::printf("%-10s %9.0f %9.0f %8.2f %9.0f %9.0f %8.2f %8.3f\n", r.name, one.library, two.library,
                    two.library / one.library, one.baseline, two.baseline, two.baseline / one.baseline, two.ratio);
    }
    std::printf("2 threads: the library's share one handle; the baseline's each make their own easy handles.\n");
    std::printf("\nload average at the end %s\n", load_average().c_str());
    return 0;
}

// The loop callgrind collects in (--toggle-collect=*measured_calls*).
__attribute__((noinline)) size_t measured_calls(const call_fn& call, long count) {
    size_t sink = 0;
    for (long i = 0; i < count; ++i) sink += call();
    return sink;
}

// The side and call named "library-read", "floor-report", ...; NULL when unknown.
const call_fn* chosen_call(const bench_context& context, const std::string& name, std::vector<call_fn>& storage) {
    storage.reserve(1);
    for (const auto& measured : kMeasuredCalls) {
        if (name == std::string("library-") + measured.name) {
            storage.emplace_back([&context, &measured] { return measured.library(context.library); });
        } else if (name == std::string("baseline-") + measured.name) {
            storage.emplace_back([&context, &measured] { return measured.baseline(context.baseline); });
        } else if (name == std::string("floor-") + measured.name && context.floor.parsed_store != nullptr) {
            storage.emplace_back([&context, &measured] { return measured.baseline(context.floor); });
        }
    }
    return storage.empty() ? nullptr : &storage.front();
}

int run_calls(const std::string& name, long count, const private_trust* tls, bool first) {
    bench_context context(tls);
    std::vector<call_fn> storage;
    const call_fn* chosen = chosen_call(context, name, storage);
    if (chosen == nullptr) {
        std::fprintf(stderr, "unknown call %s\n", name.c_str());
        return 2;
    }
    // One-time set-up (libcurl's and OpenSSL's initialisation, first
    // allocations, the library's parse of the CA file) stays outside the
    // measured loop, unless the first call is what is measured.
    if (!first) {
        for (int i = 0; i < 3; ++i) g_sink += (*chosen)();
    }
    g_sink += measured_calls(*chosen, count);
    std::printf("%ld calls of %s\n", count, name.c_str());
    return 0;
}

int run_heap(const std::string& name, long count, const private_trust* tls) {
    if (!heap_counted()) {
        std::fprintf(stderr, "heap: run qg_bench_heap, the build that counts\n");
        return 2;
    }
    bench_context context(tls);
    std::vector<call_fn> storage;
    const call_fn* chosen = chosen_call(context, name, storage);
    if (chosen == nullptr || count < 2) {
        std::fprintf(stderr, "unknown call %s, or fewer than 2 calls\n", name.c_str());
        return 2;
    }
    heap_mark();
    g_sink += (*chosen)();
    const long long first = heap_peak_since_mark();
    long long later = 0;
    for (long i = 1; i < count; ++i) {
        heap_mark();
        g_sink += (*chosen)();
        later = std::max(later, heap_peak_since_mark());
    }
    std::printf("%-19s %-5s peak heap of the calling thread: first call %8.1f KiB, later calls at most %8.1f KiB "
                "(%ld calls)\n",
                name.c_str(), tls != nullptr ? "https" : "http", static_cast<double>(first) / 1024,
                static_cast<double>(later) / 1024, count - 1);
    return 0;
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
                 "usage: qg_bench [throughput] [--seconds S] [--rounds R] [--smoke] [--https]\n"
                 "       qg_bench calls library-|baseline-|floor-read|standings|report COUNT [--https] [--first]\n"
                 "       qg_bench_heap heap library-|baseline-|floor-read|standings|report COUNT [--https]\n"
                 "       qg_bench large rankings|unknown library|baseline [CALLS]\n"
                 "       qg_bench cancel [TRIALS [BASELINE_TRIALS]]\n"
                 "       qg_bench signin [TRIALS [GIVE_UP_SECONDS]]\n");
    return 2;
}

// The exit status when HTTPS cannot be measured here (no private mount namespace).
constexpr int kNoHttps = 3;

int run(int argc, char** argv) {
    std::vector<std::string> args;
    bool https = false, first = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--https") {
            https = true;
        } else if (arg == "--first") {
            first = true;
        } else {
            args.push_back(arg);
        }
    }
    curl_global_init(CURL_GLOBAL_ALL);
    // Before any thread starts: the private mount namespace needs that.
    private_trust trust;
    if (https) {
        try {
            trust = trust_private_authority();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "qg_bench: HTTPS skipped: %s\n", e.what());
            return kNoHttps;
        }
    }
    const private_trust* tls = https ? &trust : nullptr;
    if (!args.empty() && args[0] == "calls") {
        if (args.size() != 3) return usage();
        return run_calls(args[1], std::atol(args[2].c_str()), tls, first);
    }
    if (!args.empty() && args[0] == "heap") {
        if (args.size() != 3) return usage();
        return run_heap(args[1], std::atol(args[2].c_str()), tls);
    }
    // "cancel" and "signin" each take two counts, both optional and positive.
    const auto two_counts = [&](int first, int second, int (*run_counts)(int, int)) {
        if (args.size() > 3) return usage();
        const int a = args.size() > 1 ? std::atoi(args[1].c_str()) : first;
        const int b = args.size() > 2 ? std::atoi(args[2].c_str()) : second;
        if (a < 1 || b < 1) return usage();
        return run_counts(a, b);
    };
    if (!args.empty() && args[0] == "cancel") return two_counts(200, 20, &run_cancel);
    if (!args.empty() && args[0] == "signin") return two_counts(10, 20, &run_signin);
    if (!args.empty() && args[0] == "large") {
        if (args.size() < 3 || args.size() > 4) return usage();
        return run_large(args[1], args[2], args.size() == 4 ? std::atoi(args[3].c_str()) : 20);
    }
    double seconds = 1.0;
    int rounds = 7;
    int warmup = https ? 3 : 200;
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
    return run_throughput(seconds, rounds, warmup, tls);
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
