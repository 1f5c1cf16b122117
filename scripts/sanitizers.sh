#!/usr/bin/env bash
# Runs the library under the sanitizers and valgrind; any report fails the
# run. Each uses its tree of the build folder (scripts/tree.sh), named after
# its preset in CMakePresets.json, where the flags and run-time options are
# written once:
#   asan      every ctest test (allocation torture, the simulator's and the
#             end-to-end suites included) with AddressSanitizer,
#             LeakSanitizer and UndefinedBehaviorSanitizer (clang)     -> asan
#   tsan      the shared-handle stress test (over HTTP and over HTTPS, with
#             the process-wide trust store), the network fault and cancel
#             object tests, the
#             C++ helpers (the queue, its retries, the session) and the player session
#             against the simulator, the desktop sign-in (receiver waits
#             cancelled from other threads, the browser opener's processes)
#             and the call queue (a second thread refused, cancels from
#             other threads) with ThreadSanitizer (clang)               -> tsan
#   valgrind  memcheck over test_transport and test_player (gcc)       -> ci
# Usage: scripts/sanitizers.sh [all|asan|tsan|valgrind] [build-folder]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
. "$root/scripts/tree.sh"
build_folder "${2:-}"

run_asan() {
  tree asan
  echo "asan: every ctest test under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer"
  # The torture runs on its own below, to show its figures.
  tree_ctest asan -j"$jobs" -E '^AllocationTorture[.]'
  echo "asan: allocation torture"
  tree_ctest asan -R '^AllocationTorture[.]' --verbose
}

run_tsan() {
  tree tsan
  # The stress and fault programs use only the test's own socket server, so
  # every thread that touches shared state is instrumented (cpp-httplib's
  # library is not). The helpers' suite runs the simulator in-process on
  # cpp-httplib's threads: its own code there is instrumented.
  echo "tsan: shared-handle stress over HTTP and HTTPS, network faults, C++ helpers, player session, desktop sign-in, call queue"
  QG_STRESS_THREADS=16 QG_STRESS_CALLS=500 QG_STRESS_TLS_CALLS=40 tree_ctest tsan -j"$jobs"
}

run_valgrind() {
  "$root/scripts/install-deps.sh" "${QG_VALGRIND_PACKAGES[@]}"
  tree ci test_transport test_player
  # Side by side: each is single-threaded under valgrind.
  local program pids=() status=0
  for program in test_transport test_player; do
    valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
      --show-leak-kinds=definite "$tree_dir/tests/$program" --gtest_brief=1 >"$tree_dir/valgrind-$program.log" 2>&1 &
    pids+=($!)
  done
  for program in test_transport test_player; do
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
    echo "valgrind: memcheck over $program"
    cat "$tree_dir/valgrind-$program.log"
  done
  return "$status"
}

step="${1:-all}"
case "$step" in
  asan) run_asan ;;
  tsan) run_tsan ;;
  valgrind) run_valgrind ;;
  all)
    run_asan
    run_tsan
    run_valgrind
    ;;
  *)
    echo "usage: $0 [all|asan|tsan|valgrind] [build-folder]" >&2
    exit 2
    ;;
esac
