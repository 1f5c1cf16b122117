#include "heap_meter.h"

namespace qg_bench {

bool heap_counted() { return false; }
void heap_mark() {}
long long heap_peak_since_mark() { return 0; }
long long heap_held_since_mark() { return 0; }

}  // namespace qg_bench
