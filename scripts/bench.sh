#!/usr/bin/env bash
# Builds the benchmarks in their own directory and runs them: calls per second
# of the library against the hand-written libcurl baseline (1 and 2 threads),
# then the 2 MiB replies, each in a process of its own so that its peak memory
# is its own. --smoke runs everything briefly and only checks that it
# completes; its figures mean nothing.
# Usage: scripts/bench.sh [--smoke] [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
smoke=0
build="$root/build-perf"
for arg in "$@"; do
  case "$arg" in
    --smoke) smoke=1 ;;
    -*) echo "usage: scripts/bench.sh [--smoke] [build-dir]" >&2; exit 2 ;;
    *) build="$arg" ;;
  esac
done

. "$root/scripts/packages.sh"
"$root/scripts/install-deps.sh" "${QG_BUILD_PACKAGES[@]}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQG_BUILD_BENCH=ON \
  -DQG_BUILD_TESTS=OFF -DQG_BUILD_SIM=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target qg_bench >/dev/null
bench="$build/bench/qg_bench"

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "$smoke" = 1 ]; then
  "$bench" throughput --smoke
  large_calls=2
else
  "$bench" throughput
  large_calls=20
fi
echo
for shape in rankings unknown; do
  for side in library baseline; do
    "$bench" large "$shape" "$side" "$large_calls"
  done
done
