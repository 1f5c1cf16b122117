// The measured calls made through the library, each checked for success and
// for a value of the expected reply, so that no failing call is ever counted.
#pragma once

#include <cstddef>

#include "quorvel_game.h"

namespace qg_bench {

struct library_handles {
    qg_player* player = nullptr;
    qg_reporter* reporter = nullptr;
};

// Opens both handles on `base_url`; throws std::runtime_error on failure.
library_handles open_library(const char* base_url);
void close_library(library_handles& handles);

// Each returns a value taken from the result; throws std::runtime_error when
// the call fails.
size_t library_read(const library_handles& handles);
size_t library_standings(const library_handles& handles);
size_t library_report(const library_handles& handles);
size_t library_rankings(const library_handles& handles);

}  // namespace qg_bench
