// The call queue's figures: what a frame pays for calls in flight, how one
// thread driving a queue compares with a thread per blocking call, and the
// memory a queued call holds.
#pragma once

#include "private_trust.h"

namespace qg_bench {

// qg_bench frame: `calls` reads kept in flight on one queue, run with a
// limit of 0 once every 16 ms for `seconds`; prints the longest run and its
// percentiles, and the key-exchange group the server saw.
int run_frame(int calls, double seconds, const private_trust* tls);

struct scale_setup {
    int calls = 64;
    double seconds = 2.0;  // per round and side
    int rounds = 5;
    int server_workers = 8;
    int server_delay_ms = 0;  // how long the server holds each reply back
};

// qg_bench scale: `calls` reads kept in flight on one queue driven by one
// thread, against as many threads each making blocking reads, in
// alternating rounds against the same server; prints calls per second and
// the calling threads' CPU per call (and the kernel's part) of each side.
int run_scale(const scale_setup& setup, const private_trust* tls);

// qg_bench_heap queue-memory: the heap held per call with `calls` reads
// started on one queue, before any is sent and once the first pass has put
// the first ones on the wire.
int run_queue_memory(int calls);

}  // namespace qg_bench
