// The measured calls made on a call queue, through the C interface and
// through the C++ layer's quorvel::queue: the same request, the queue run
// until the call's result is taken, the same value read from it, so that
// callgrind's counts of the two show what the C++ layer adds to a call.
#pragma once

#include <cstddef>

#include "quorvel_game.hpp"

namespace qg_bench {

struct queue_handles {
    qg_queue* c_queue = nullptr;
    qg_player* c_player = nullptr;
    qg_reporter* c_reporter = nullptr;
    quorvel::queue queue;
    quorvel::player player;
    quorvel::reporter reporter;
};

// Opens the queues and handles on `base_url`; throws std::runtime_error on failure.
void open_queues(const char* base_url, queue_handles& handles);
void close_queues(queue_handles& handles);

// Each returns a value taken from the result; throws std::runtime_error when
// the call fails.
size_t c_queue_read(queue_handles& handles);
size_t c_queue_standings(queue_handles& handles);
size_t c_queue_report(queue_handles& handles);
size_t cpp_queue_read(queue_handles& handles);
size_t cpp_queue_standings(queue_handles& handles);
size_t cpp_queue_report(queue_handles& handles);

}  // namespace qg_bench
