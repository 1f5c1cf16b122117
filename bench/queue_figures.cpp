/*
 * Measures a call queue in three ways and prints the figures: the cost of running it inside a
 * frame, its throughput and CPU time against blocking threads, and the heap its calls hold. Each
 * measurement starts a loopback server with the canned player reply, opens the library on it and
 * makes blocking reads first, so that one-time work stays outside. reads_in_flight then carries
 * the load: top_up starts reads, qg_queue_run moves them on, and take_finished collects them.
 * Leftover reads are drained, or run to their end, before the library handles are closed.
 */
#include "queue_figures.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "heap_meter.h"
#include "library_calls.h"
#include "loopback_server.h"
#include "measures.h"
#include "replies.h"
#include "quorvel_game.h"

namespace qg_bench {
namespace {

using clock_type = std::chrono::steady_clock;

// 62.5 frames a second. run_frame also writes the 16 as a plain number in its frame count and its
// printed text, so the three must change together.
constexpr auto kFrame = std::chrono::milliseconds(16);

double ms_between(clock_type::time_point from, clock_type::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The benchmark's server with the player record only.
struct read_server {
    loopback_server server;
    // Route, TLS and delay are set before start() brings up the workers. A null `tls` leaves the
    // server on plain http.
    read_server(const private_trust* tls, int workers, int delay_ms = 0) {
        server.add_route(me_path(), player_reply());
        if (tls != nullptr) server.use_tls(tls->server_context);
        server.delay_replies(delay_ms);
        server.start(workers);
    }
};

// Keeps `target` reads started on a queue; counts the ones that finished.
struct reads_in_flight {
    // Held by reference, so the handles must outlive this object.
    const library_handles& handles;
    // Borrowed: the frame and scale figures use the handles' own queue, the memory figure one it
    // creates and frees itself.
    qg_queue* queue;
    size_t target;
    // Sum of the values read from the results, so that the reads have a visible use.
    size_t sink = 0;

    // Refills by the pending count: with a target of 64 and 59 pending it starts five reads. A
    // refused start throws, since the load would otherwise fall below what is reported.
    void top_up() const {
        while (qg_queue_pending(queue) < target) {
            if (qg_player_read_start(queue, handles.player, nullptr) == 0) throw std::runtime_error("start refused");
        }
    }
    // Takes every finished read; throws on one that failed.
    long take_finished() {
        long taken = 0;
        // A null ends the loop, so one call may take no result or many.
        while (qg_result* result = qg_queue_next(queue, nullptr)) {
            sink += read_value_of(result);
            ++taken;
        }
        return taken;
    }
    // Cancels what is left and waits for it, outside any measure.
    void drain() const {
        // Cancelled calls still need runs until they leave the pending count. Their results are
        // freed unread; left in place, they would be counted by the next round on the same queue.
        qg_queue_cancel_all(queue);
        while (qg_queue_pending(queue) > 0) {
            qg_queue_run(queue, 100);
            while (qg_result* result = qg_queue_next(queue, nullptr)) qg_result_free(result);
        }
    }
};

// The library keeps a parse of the CA file only once the file's times are
// more than 2 s older than the parse; the benchmark's file was just written,
// so until then every HTTPS call would parse it again.
void let_trust_settle(const private_trust* tls) {
    // Plain http, or a file that cannot be examined, skips the wait.
    struct stat file {};
    if (tls == nullptr || ::stat(tls->ca_file.c_str(), &file) != 0) return;
    // The later of the two times counts. They are whole seconds here, so a file changed at 10.9 s
    // reads as 10 and the wait ends at 13.5, still 2.6 s after the change. If that moment has
    // passed, the sleep returns at once.
    const auto changed = std::chrono::system_clock::from_time_t(std::max(file.st_mtime, file.st_ctime));
    std::this_thread::sleep_until(changed + std::chrono::milliseconds(3500));
}

// Tells a variable that is unset from one set to nothing, because the report names the two
// differently.
const char* openssl_conf() {
    const char* conf = std::getenv("OPENSSL_CONF");
    if (conf == nullptr) return "the system's";
    return *conf == '\0' ? "empty" : conf;
}

// Sorts its own copy, so the caller's samples keep their order. Without samples the maximum prints
// as 0, since back() needs an element.
void print_spread(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("  %-34s median %7.3f  p99 %7.3f  max %7.3f ms\n", what, percentile(ms, 0.5), percentile(ms, 0.99),
                ms.empty() ? 0.0 : ms.back());
}

// What one side of the scale comparison did.
struct side_tally {
    long calls = 0;
    double seconds = 0;      // wall time
    double cpu_seconds = 0;  // the calling threads' CPU time
    double system_seconds = 0;  // the part of it in the kernel
};

// Drives the queue from the calling thread alone, so that thread's CPU clocks cover the whole
// client side. They are read before the first top_up and again before the drain: starting reads is
// charged, clearing up is not.
side_tally queue_side(const library_handles& handles, int calls, double seconds) {
    reads_in_flight reads{handles, handles.queue, static_cast<size_t>(calls)};
    side_tally tally;
    const double cpu = thread_cpu_seconds();
    const double system = thread_system_seconds();
    const auto start = clock_type::now();
    reads.top_up();
    while (ms_between(start, clock_type::now()) < seconds * 1000) {
        // The 100 ms limit keeps a quiet queue from holding up the deadline check for long.
        if (qg_queue_run(handles.queue, 100) != QG_OK) throw std::runtime_error("qg_queue_run failed");
        tally.calls += reads.take_finished();
        reads.top_up();
    }
    // The last pass may overrun `seconds`, so the rate is worked out from the time that really
    // passed.
    tally.seconds = ms_between(start, clock_type::now()) / 1000;
    tally.cpu_seconds = thread_cpu_seconds() - cpu;
    tally.system_seconds = thread_system_seconds() - system;
    reads.drain();
    return tally;
}

// Keeps one blocking read going in each thread. The CPU clocks are per thread, so each worker
// reads its own and writes only slot i of the two vectors, which needs no lock; the joins make the
// slots readable for the sums below.
side_tally threads_side(const library_handles& handles, int threads, double seconds) {
    std::atomic<bool> go{false};
    std::atomic<long> calls{0};
    std::atomic<bool> failed{false};
    std::vector<double> cpu(static_cast<size_t>(threads), 0.0);
    std::vector<double> system(static_cast<size_t>(threads), 0.0);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        // `i` is copied because the loop goes on changing it. The rest is captured by reference
        // and outlives the workers, which are joined in this function.
        workers.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            // Read after the spin on `go`, so waiting for the other threads to be created is not
            // charged as CPU time.
            const double began = thread_cpu_seconds();
            const double began_system = thread_system_seconds();
            const auto start = clock_type::now();
            // Counted locally and added to the shared total once, so the workers do not contend
            // for it while they are measured.
            long mine = 0;
            try {
                // The deadline is tested between reads: one already begun is finished and counted.
                while (ms_between(start, clock_type::now()) < seconds * 1000) {
                    library_read(handles);
                    ++mine;
                }
            } catch (const std::exception&) {
                // An exception leaving a thread's function would end the program, so it becomes a
                // flag that the calling thread turns into a throw after the joins.
                failed = true;
            }
            cpu[static_cast<size_t>(i)] = thread_cpu_seconds() - began;
            system[static_cast<size_t>(i)] = thread_system_seconds() - began_system;
            calls += mine;
        });
    }
    // Taken before the release and compared after the last join, so the wall time covers the
    // slowest worker.
    const auto start = clock_type::now();
    go = true;
    for (auto& worker : workers) worker.join();
    if (failed) throw std::runtime_error("a blocking read failed");
    side_tally tally;
    tally.calls = calls;
    tally.seconds = ms_between(start, clock_type::now()) / 1000;
    for (const double c : cpu) tally.cpu_seconds += c;
    for (const double c : system) tally.system_seconds += c;
    return tally;
}

double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return percentile(values, 0.5);
}

}  // namespace

// Takes three samples per frame: the wall time of the run, its CPU time, and the wall time with
// taking results and starting new reads added.
int run_frame(int calls, double seconds, const private_trust* tls) {
    read_server s(tls, 4);
    library_handles handles = open_library(s.server.base_url().c_str());
    let_trust_settle(tls);
    size_t sink = 0;
    for (int i = 0; i < 3; ++i) sink += library_read(handles);  // the CA file parsed, outside the measure
    reads_in_flight reads{handles, handles.queue, static_cast<size_t>(calls)};
    std::vector<double> runs, run_cpu, work;
    long finished = 0;
    // Fixed beforehand and cut to a whole number: 2 s gives 2000 / 16 = 125 frames.
    const auto frames = static_cast<long>(seconds * 1000 / 16);
    reads.top_up();
    auto next = clock_type::now();
    const auto start = next;
    for (long frame = 0; frame < frames; ++frame) {
        // Steps from the previous deadline and not from the end of the work, so a late frame does
        // not shift the later ones. After an overrun the sleep below returns at once.
        next += kFrame;
        const auto began = clock_type::now();
        const double cpu = thread_cpu_seconds();
        // With a limit of 0, the time spent waiting for replies falls into the sleep at the
        // frame's end and not into this figure.
        if (qg_queue_run(handles.queue, 0) != QG_OK) throw std::runtime_error("qg_queue_run failed");
        const auto ran = clock_type::now();
        run_cpu.push_back((thread_cpu_seconds() - cpu) * 1000);
        finished += reads.take_finished();
        reads.top_up();
        runs.push_back(ms_between(began, ran));
        work.push_back(ms_between(began, clock_type::now()));
        std::this_thread::sleep_until(next);
    }
    // Includes the sleeps. Reads are refilled once per frame, so the rate is bounded by the
    // frames: 32 calls can finish at most 32 * 62.5 = 2000 a second.
    const double elapsed = ms_between(start, clock_type::now()) / 1000;
    reads.drain();
    std::printf("frame: %d reads kept in flight over %s, qg_queue_run(queue, 0) once every 16 ms, %ld frames;\n"
                "  OPENSSL_CONF %s, key exchange %s; %.0f reads finished per second\n",
                calls, tls != nullptr ? "HTTPS" : "plain http", frames, openssl_conf(), s.server.last_group().c_str(),
                static_cast<double>(finished) / elapsed);
    print_spread("one run", runs);
    print_spread("one run, its thread's CPU time", run_cpu);
    print_spread("run, take results, start new ones", work);
    close_library(handles);
    return sink + reads.sink == 0 ? 1 : 0;
}

// Both sides share one server and one set of handles. Each round yields per-call figures for both,
// and only their medians are printed.
int run_scale(const scale_setup& setup, const private_trust* tls) {
    const int calls = setup.calls;
    const int rounds = setup.rounds;
    const double seconds = setup.seconds;
    const int server_workers = setup.server_workers;
    read_server s(tls, server_workers, setup.server_delay_ms);
    library_handles handles = open_library(s.server.base_url().c_str());
    let_trust_settle(tls);
    // Keeps one-time work, such as parsing the CA file, out of the first round.
    for (int i = 0; i < 3; ++i) library_read(handles);
    std::vector<double> queue_rate, thread_rate, queue_cpu, thread_cpu, queue_system, thread_system, rate_ratio,
        cpu_ratio;
    for (int round = 0; round < rounds; ++round) {
        side_tally queued, threaded;
        // Swapping the order keeps a drift in the machine's speed from always favouring one side.
        // With 5 rounds the queue goes first in rounds 0, 2 and 4.
        if (round % 2 == 0) {
            queued = queue_side(handles, calls, seconds);
            threaded = threads_side(handles, calls, seconds);
        } else {
            threaded = threads_side(handles, calls, seconds);
            queued = queue_side(handles, calls, seconds);
        }
        queue_rate.push_back(static_cast<double>(queued.calls) / queued.seconds);
        thread_rate.push_back(static_cast<double>(threaded.calls) / threaded.seconds);
        // Seconds become microseconds per call: 0.5 s over 10000 calls is 50.
        queue_cpu.push_back(queued.cpu_seconds * 1e6 / static_cast<double>(queued.calls));
        thread_cpu.push_back(threaded.cpu_seconds * 1e6 / static_cast<double>(threaded.calls));
        queue_system.push_back(queued.system_seconds * 1e6 / static_cast<double>(queued.calls));
        thread_system.push_back(threaded.system_seconds * 1e6 / static_cast<double>(threaded.calls));
        // The ratio is taken within a round, where conditions are closest. Its median can
        // therefore differ from the ratio of the two printed medians.
        rate_ratio.push_back(queue_rate.back() / thread_rate.back());
        cpu_ratio.push_back(queue_cpu.back() / thread_cpu.back());
    }
    std::printf("scale: %d reads in flight on one queue driven by one thread, against %d threads making blocking\n"
                "  reads, over %s, a server of %d threads answering after %d ms, %d rounds of %.2f s\n"
                "  (alternating which side goes first), medians of the rounds:\n",
                calls, calls, tls != nullptr ? "HTTPS" : "plain http", server_workers, setup.server_delay_ms, rounds,
                seconds);
    std::printf("  %-8s %10s %13s %16s\n", "", "calls/s", "CPU us/call", "of it in kernel");
    std::printf("  %-8s %10.0f %13.1f %16.1f\n", "queue", median_of(queue_rate), median_of(queue_cpu),
                median_of(queue_system));
    std::printf("  %-8s %10.0f %13.1f %16.1f\n", "threads", median_of(thread_rate), median_of(thread_cpu),
                median_of(thread_system));
    std::printf("  queue/threads: calls/s %.3f (goal at least 1.0), CPU per call %.3f (goal at most 1.05)\n",
                median_of(rate_ratio), median_of(cpu_ratio));
    close_library(handles);
    return 0;
}

int run_queue_memory(int calls) {
    // Without the counting build there are no heap figures to print; status 2 sets this apart from
    // the 1 returned when no value was read.
    if (!heap_counted()) {
        std::fprintf(stderr, "queue-memory: run qg_bench_heap, the build that counts\n");
        return 2;
    }
    read_server s(nullptr, 4);
    library_handles handles = open_library(s.server.base_url().c_str());
    library_read(handles);  // one-time set-up outside the measure
    heap_mark();
    // Created after the mark, so its own size can be measured and then subtracted from the later
    // figures.
    qg_queue* queue = nullptr;
    if (qg_queue_create(&queue) != QG_OK) throw std::runtime_error("qg_queue_create");
    const long long empty = heap_held_since_mark();
    reads_in_flight reads{handles, queue, static_cast<size_t>(calls)};
    reads.top_up();
    // No run has happened yet, so this is what started but unsent reads hold.
    const long long queued = heap_held_since_mark() - empty;
    qg_queue_run(queue, 0);  // the first calls go on the wire
    // Read before take_finished, so replies completed in this pass are still counted.
    const long long first_pass = heap_held_since_mark() - empty;
    const long long finished_early = reads.take_finished();
    while (qg_queue_pending(queue) > 0) {
        qg_queue_run(queue, 100);
        reads.take_finished();
    }
    const long long peak = heap_peak_since_mark() - empty;
    qg_queue_free(queue);
    close_library(handles);
    // Takes 256 as the most calls sent at once: 1000 reads give 256, 100 give 100. The heap growth
    // of the first pass is divided by this number, not by all calls.
    const long on_wire = std::min(calls, 256);
    std::printf("queue memory: %d reads started on one queue (plain http), heap of the calling thread:\n", calls);
    std::printf("  empty queue %.1f KiB; queued, none sent: %.0f bytes per call (%.1f MiB in all)\n",
                static_cast<double>(empty) / 1024, static_cast<double>(queued) / calls,
                static_cast<double>(queued) / 1048576);
    std::printf("  after the first pass (up to %ld on the wire, %lld finished): %.1f MiB in all, %.0f bytes more\n"
                "  per call on the wire; peak until every call was taken %.1f MiB\n",
                on_wire, finished_early, static_cast<double>(first_pass) / 1048576,
                static_cast<double>(first_pass - queued) / on_wire, static_cast<double>(peak) / 1048576);
    return reads.sink == 0 ? 1 : 0;
}

}  // namespace qg_bench
