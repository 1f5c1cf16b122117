// The measured calls made through the library, each checked for success and
// for a value of the expected reply, so that no failing call is ever counted.
#pragma once

#include <cstddef>

#include "quorvel_game.h"

namespace qg_bench {

struct library_handles {
    qg_player* player = nullptr;
    qg_reporter* reporter = nullptr;
    qg_queue* queue = nullptr;  // for the queued_* calls, one thread at a time
};

// Opens both handles on `base_url` and a queue; throws std::runtime_error on failure.
library_handles open_library(const char* base_url);
void close_library(library_handles& handles);

// Each returns a value taken from the result; throws std::runtime_error when
// the call fails.
size_t library_read(const library_handles& handles);
size_t library_standings(const library_handles& handles);
size_t library_report(const library_handles& handles);
size_t library_rankings(const library_handles& handles);

// The same calls through the queue, one at a time: started, the queue run
// (waiting in it) until the call finished, its result taken.
size_t queued_read(const library_handles& handles);
size_t queued_standings(const library_handles& handles);
size_t queued_report(const library_handles& handles);

// The value of a finished read's result, which it frees; throws when the
// call failed. For callers that keep many reads in flight on a queue.
size_t read_value_of(qg_result* result);

}  // namespace qg_bench
