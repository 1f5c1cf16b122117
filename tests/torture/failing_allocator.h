// An allocator that fails on request: every C++ allocation (the global
// operator new of this program) and every libcurl allocation (installed with
// curl_global_init_mem before anything else uses libcurl) made on the armed
// thread is counted, and the one with the armed number fails.
#pragma once

#include <cstddef>

namespace torture {

// Fails the `nth` allocation (1 = the next one) made by this thread from now
// on; the allocations before and after it succeed.
void arm(std::size_t nth);

// Stops counting on this thread; true when the armed allocation was reached.
bool disarm();

// Allocations counted on this thread since the last arm().
std::size_t counted();

}  // namespace torture
