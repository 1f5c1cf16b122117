#!/usr/bin/env bash
# Builds the benchmarks in their own directory and runs them: calls per second
# of the library against the hand-written libcurl baseline (1 and 2 threads),
# then the same over HTTPS (a throw-away authority trusted only inside the
# benchmark's own mount namespace; skipped where the process may not have one),
# the peak heap of one call over HTTP and HTTPS, the peak heap of large
# replies per reply byte (qg_bench_heap sizes), the cancel-to-return latency
# in each phase of a call (qg_bench cancel), the desktop sign-in's cost to a
# frame (qg_bench signin), then the 2 MiB replies, each
# in a process of its own so that its peak memory is its own, then the call
# queue: a frame's share of 16 calls in flight (plain http, and HTTPS under
# an empty OPENSSL_CONF and under the system's), 64 calls on one queue and
# one thread against 64 threads making blocking calls, and the heap per call
# with 10,000 calls queued. --smoke runs
# everything briefly and only checks that it completes; its figures mean
# nothing.
# Usage: scripts/bench.sh [--smoke] [build-folder]   (the ci tree in it)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
smoke=0
folder=""
for arg in "$@"; do
  case "$arg" in
    --smoke) smoke=1 ;;
    -*) echo "usage: scripts/bench.sh [--smoke] [build-folder]" >&2; exit 2 ;;
    *) folder="$arg" ;;
  esac
done

. "$root/scripts/tree.sh"
build_folder "$folder"
tree ci qg_bench qg_bench_heap
build="$tree_dir"
bench="$build/bench/qg_bench"

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
smoke_flag=()
large_calls=20
heap_calls=10
frame_args=()
scale_args=()
queued_calls=10000
if [ "$smoke" = 1 ]; then
  smoke_flag=(--smoke)
  large_calls=2
  heap_calls=2
  frame_args=(--seconds 0.2)
  scale_args=(--seconds 0.1 --rounds 1)
  queued_calls=300
fi
"$bench" throughput "${smoke_flag[@]}"
echo
echo "Over HTTPS:"
https=1
"$bench" throughput --https "${smoke_flag[@]}" || { status=$?; [ "$status" = 3 ] || exit "$status"; https=0; }
echo
echo "Peak heap of one call ($heap_calls calls per process; the first call parses the CA file):"
for scheme in http https; do
  [ "$scheme" = http ] || [ "$https" = 1 ] || continue
  for call in read standings report; do
    sides="library baseline"
    [ "$scheme" = https ] && sides="library baseline floor"
    for side in $sides; do
      "$build/bench/qg_bench_heap" heap "$side-$call" "$heap_calls" $([ "$scheme" = https ] && echo --https)
    done
  done
done
echo
"$build/bench/qg_bench_heap" sizes "$heap_calls"
echo
if [ "$smoke" = 1 ]; then "$bench" cancel 5 2; else "$bench" cancel 200 20; fi
echo
if [ "$smoke" = 1 ]; then "$bench" signin 1 2; else "$bench" signin 10 20; fi
echo
for shape in rankings unknown; do
  for side in library baseline; do
    "$bench" large "$shape" "$side" "$large_calls"
  done
done
echo
echo "The call queue:"
"$bench" frame "${frame_args[@]}"
if [ "$https" = 1 ]; then
  # OpenSSL's own default groups, then whatever this system's configuration puts first.
  OPENSSL_CONF= "$bench" frame --https "${frame_args[@]}"
  "$bench" frame --https "${frame_args[@]}"
fi
echo
"$bench" scale "${scale_args[@]}"
[ "$https" = 0 ] || "$bench" scale --https "${scale_args[@]}"
echo
"$build/bench/qg_bench_heap" queue-memory "$queued_calls"
