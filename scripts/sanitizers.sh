#!/usr/bin/env bash
# Runs the library under the sanitizers and valgrind; each step configures and
# builds its own directory, and any report fails the run.
#   asan      every ctest test (allocation torture, the simulator's and the
#             end-to-end suites included) with AddressSanitizer,
#             LeakSanitizer and UndefinedBehaviorSanitizer (clang)     -> out/build/asan
#   tsan      the shared-handle stress test (over HTTP and over HTTPS, with
#             the process-wide trust store), the network fault and cancel
#             object tests, the
#             C++ helpers (retries, session, worker) and the player session
#             against the simulator, and the desktop sign-in (receiver waits
#             cancelled from other threads, the browser opener's processes)
#             with ThreadSanitizer (clang)                              -> out/build/tsan
#   valgrind  memcheck over test_transport and test_player (gcc)       -> build-rel,
#             or the build directory given after it
# Usage: scripts/sanitizers.sh [all|asan|tsan|valgrind [build-dir]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
. "$root/scripts/packages.sh"
"$root/scripts/install-deps.sh" "${QG_BUILD_PACKAGES[@]}" "${QG_TEST_PACKAGES[@]}" "${QG_CHECK_PACKAGES[@]}"

configure() {  # build-dir, then extra cmake arguments
  local build="$1"
  shift
  mkdir -p "$build"
  cmake -S "$root" -B "$build" -DQG_BUILD_SIM=OFF -DQG_BUILD_BENCH=OFF -DQG_BUILD_FUZZ=OFF "$@" \
    > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
}

build() {  # build-dir, then targets
  local build="$1"
  shift
  local targets=()
  for target in "$@"; do targets+=(--target "$target"); done
  cmake --build "$build" -j"$jobs" "${targets[@]}" > "$build/build.log" 2>&1 ||
    { tail -60 "$build/build.log"; exit 1; }
}

# The sanitizer builds are the presets of CMakePresets.json: their flags and
# run-time options are written there once. Each builds in out/build/<preset>.
preset_build() {  # preset
  local build="$root/out/build/$1"
  mkdir -p "$build"
  (cd "$root" && cmake --preset "$1") > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
  (cd "$root" && cmake --build --preset "$1" -j"$jobs") > "$build/build.log" 2>&1 ||
    { tail -60 "$build/build.log"; exit 1; }
}

run_asan() {
  preset_build asan
  echo "asan: every ctest test under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer"
  # The torture runs on its own below, to show its figures.
  (cd "$root" && ctest --preset asan -j"$jobs" -E '^AllocationTorture[.]')
  echo "asan: allocation torture"
  (cd "$root" && ctest --preset asan -R '^AllocationTorture[.]' --verbose)
}

run_tsan() {
  preset_build tsan
  # The stress and fault programs use only the test's own socket server, so
  # every thread that touches shared state is instrumented (cpp-httplib's
  # library is not). The helpers' suite runs the simulator in-process on
  # cpp-httplib's threads: its own code there is instrumented.
  echo "tsan: shared-handle stress over HTTP and HTTPS, network faults, C++ helpers, player session, desktop sign-in"
  (cd "$root" && QG_STRESS_THREADS=16 QG_STRESS_CALLS=500 QG_STRESS_TLS_CALLS=40 ctest --preset tsan -j"$jobs")
}

run_valgrind() {
  local build="${1:-$root/build-rel}"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  build "$build" test_transport test_player
  for program in test_transport test_player; do
    echo "valgrind: memcheck over $program"
    valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
      --show-leak-kinds=definite "$build/tests/$program" --gtest_brief=1
  done
}

step="${1:-all}"
case "$step" in
  asan) run_asan ;;
  tsan) run_tsan ;;
  valgrind) run_valgrind "${2:-}" ;;
  all)
    run_asan
    run_tsan
    run_valgrind
    ;;
  *)
    echo "usage: $0 [all|asan|tsan|valgrind [build-dir]]" >&2
    exit 2
    ;;
esac
