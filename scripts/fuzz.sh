#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time, starting from
# the seed corpora in fuzz/corpus/. Prints the executions of every target;
# fails when a target finds a crash, a leak or a broken invariant (the input
# is kept under <build-dir>/artifacts/).
# Usage: scripts/fuzz.sh [seconds-per-target] [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-15}"
build="${2:-$root/build-fuzz}"
targets=(base_url redirect_uri callback_url retry_after error_code replies reply_shapes)
# The seed corpus of each target, where it is not its own name's.
declare -A seeds_of=([reply_shapes]=replies)
. "$root/scripts/packages.sh"
"$root/scripts/install-deps.sh" "${QG_BUILD_PACKAGES[@]}" "${QG_TEST_PACKAGES[@]}" "${QG_CHECK_PACKAGES[@]}"

mkdir -p "$build"
# The build is the fuzz preset of CMakePresets.json (compiler and flags are
# written there once), in the build directory given.
(cd "$root" && cmake --preset fuzz -B "$build") > "$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j"$(nproc)" --target fuzz_targets > "$build/build.log" 2>&1 ||
  { tail -50 "$build/build.log"; exit 1; }

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
mkdir -p "$build/artifacts"
failed=0
total=0
printf '%-14s %12s %10s %8s\n' target executions exec/s corpus
for target in "${targets[@]}"; do
  work="$build/corpus/$target"
  log="$build/fuzz_$target.log"
  mkdir -p "$work"
  status=0
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=30 \
    -artifact_prefix="$build/artifacts/$target-" "$work" "$root/fuzz/corpus/${seeds_of[$target]:-$target}" \
    > "$log" 2>&1 || status=$?
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
  units="$(ls "$work" | wc -l)"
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
