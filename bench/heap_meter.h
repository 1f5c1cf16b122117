// Heap held by the calling thread, for the peak heap of one call. Counted by
// malloc wrappers that only the qg_bench_heap build links (heap_meter.cpp);
// in qg_bench (heap_meter_off.cpp) nothing is counted, so that callgrind's
// instruction counts carry no wrapper.
#pragma once

namespace qg_bench {

bool heap_counted();
// Starts a measurement: the peak so far becomes what the thread holds now.
void heap_mark();
// The most the thread has held since heap_mark(), above what it held then.
long long heap_peak_since_mark();
// What the thread holds now above what it held at heap_mark().
long long heap_held_since_mark();

}  // namespace qg_bench
