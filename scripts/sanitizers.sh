#!/usr/bin/env bash
# Runs the library under the sanitizers and valgrind; each step configures and
# builds its own directory, and any report fails the run.
#   asan      every ctest test (allocation torture, the simulator's and the
#             end-to-end suites included) with AddressSanitizer,
#             LeakSanitizer and UndefinedBehaviorSanitizer (clang)     -> build-asan
#   tsan      the shared-handle stress test, the network fault tests and the
#             C++ helpers (retries, session, worker) against the simulator
#             with ThreadSanitizer (clang)                              -> build-tsan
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

run_asan() {
  local build="$root/build-asan"
  # The runtime is shared so that the shipped shared library (linked with
  # --no-undefined) and the programs that load it use one instance.
  local runtime
  runtime="$(clang -print-runtime-dir)"
  local flags="-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all"
  local link="-fsanitize=address,undefined -shared-libsan -Wl,-rpath,$runtime"
  CC=clang CXX=clang++ configure "$build" -DCMAKE_BUILD_TYPE=Debug -DQG_BUILD_SIM=ON \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$link" -DCMAKE_SHARED_LINKER_FLAGS="$link"
  export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  build "$build"
  echo "asan: every ctest test under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer"
  # The torture runs on its own below, to show its figures.
  ctest --test-dir "$build" --output-on-failure -j"$jobs" -E '^allocation_torture[.]'
  echo "asan: allocation torture"
  "$build/tests/test_torture" --gtest_brief=1
}

run_tsan() {
  local build="$root/build-tsan"
  local flags="-O1 -g -fno-omit-frame-pointer -fsanitize=thread"
  CC=clang CXX=clang++ configure "$build" -DCMAKE_BUILD_TYPE=Debug -DQG_BUILD_SIM=ON \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread"
  # The stress and fault programs use only the test's own socket server, so
  # every thread that touches shared state is instrumented (cpp-httplib's
  # library is not). The helpers' suite runs the simulator in-process on
  # cpp-httplib's threads: its own code there is instrumented.
  build "$build" test_stress test_faults test_cpp_helpers
  export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1"
  echo "tsan: shared-handle stress"
  QG_STRESS_THREADS=16 QG_STRESS_CALLS=500 "$build/tests/test_stress" --gtest_brief=1
  echo "tsan: network faults"
  "$build/tests/test_faults" --gtest_brief=1
  echo "tsan: C++ helpers (retries, session, worker) against the simulator"
  "$build/tests/test_cpp_helpers" --gtest_brief=1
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
