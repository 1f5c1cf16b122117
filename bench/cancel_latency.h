// qg_bench cancel: how long a call takes to return once it is cancelled, in
// each phase of a call, for the library (a cancel function of the caller's,
// and the library's cancel object), for a call on a queue driven by its
// thread (the cancel object, and qg_queue_cancel from another thread) beside
// a hand-written libcurl easy transfer that polls the same flag from its
// transfer-information callback.
#pragma once

namespace qg_bench {

// Prints median, p99 and max per phase and side; `trials` calls per phase of
// each library side, `baseline_trials` of the baseline (each of which may
// take about a second).
int run_cancel(int trials, int baseline_trials);

}  // namespace qg_bench
