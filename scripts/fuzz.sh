#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, with AddressSanitizer and
# UndefinedBehaviorSanitizer: the asan tree, whose library carries the
# fuzzer's coverage instrumentation) and runs each for a bounded time, starting from
# the seed corpora in fuzz/corpus/. Prints the executions of every target;
# fails when a target finds a crash, a leak or a broken invariant (the input
# is kept under <tree>/artifacts/).
# Usage: scripts/fuzz.sh [seconds-per-target] [build-folder]   (the asan tree in it)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-15}"
targets=(base_url redirect_uri callback_url retry_after error_code replies reply_shapes)
# The seed corpus of each target, where it is not its own name's.
declare -A seeds_of=([reply_shapes]=replies)
. "$root/scripts/tree.sh"
build_folder "${2:-}"
tree asan fuzz_targets
build="$tree_dir"

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
mkdir -p "$build/artifacts"
# Each target is single-threaded: as many run side by side as there are
# cores, each for the full time.
fuzz_one() {  # target
  local work="$build/corpus/$1" status=0
  mkdir -p "$work"
  "$build/fuzz/fuzz_$1" -max_total_time="$seconds" -print_final_stats=1 -timeout=30 \
    -artifact_prefix="$build/artifacts/$1-" "$work" "$root/fuzz/corpus/${seeds_of[$1]:-$1}" >"$build/fuzz_$1.log" 2>&1 || status=$?
  echo "$status" >"$build/fuzz_$1.status"
}
for target in "${targets[@]}"; do
  [ "$(jobs -rp | wc -l)" -lt "$(nproc)" ] || wait -n
  fuzz_one "$target" &
done
wait

failed=0
total=0
printf '%-14s %12s %10s %8s\n' target executions exec/s corpus
for target in "${targets[@]}"; do
  log="$build/fuzz_$target.log"
  status="$(cat "$build/fuzz_$target.status")"
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
  units="$(ls "$build/corpus/$target" | wc -l)"
  printf '%-14s %12s %10s %8s\n' "$target" "${execs:-?}" "${rate:-?}" "$units"
  total=$((total + ${execs:-0}))
  if [ "$status" -ne 0 ]; then
    failed=1
    echo "fuzz_$target failed (exit $status); the last lines of $log:"
    tail -40 "$log"
  fi
done
echo "fuzz: ${#targets[@]} targets, $seconds s each, $total executions in all"
exit "$failed"
