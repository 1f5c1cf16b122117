#!/usr/bin/env bash
# Builds the library and passes every test: the unit, wire, end-to-end and
# demo tests; the API reference build; the sign-in against an independent
# OAuth server; the install and consumer check; the sanitizer, valgrind and
# torture runs; bounded fuzzing; a benchmark smoke run; and the Windows
# package with its tests and demo under Wine. Installs what is missing first.
# Usage: scripts/test.sh [build-dir]
#   QG_QUICK=1 scripts/test.sh   only the build and the ctest suite
#   QG_FUZZ_SECONDS=N            seconds per fuzz target (default 10)
#   QG_WINDOWS=1                 also the Windows package, its tests and demo (scripts/windows.sh)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
. "$root/scripts/packages.sh"
packages=("${QG_BUILD_PACKAGES[@]}" "${QG_TEST_PACKAGES[@]}")
[ "${QG_QUICK:-0}" = 1 ] || packages+=("${QG_CHECK_PACKAGES[@]}")
"$root/scripts/install-deps.sh" "${packages[@]}"

step() { printf '\n== %s (%s)\n' "$1" "$(date -u +%H:%M:%S)"; }

step "build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQG_BUILD_TESTS=ON -DQG_BUILD_SIM=ON
cmake --build "$build" -j"$(nproc)"

step "tests"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
[ "${QG_QUICK:-0}" = 1 ] && exit 0

step "API reference: every function, parameter and return documented"
cmake --build "$build" --target docs > "$build/docs.log" 2>&1 || { cat "$build/docs.log"; exit 1; }

step "sign-in against an independent OAuth server"
"$root/scripts/interop.sh" "$build"

step "install and consumer check"
"$root/scripts/consumer-check.sh" "$build"

step "valgrind memcheck"
"$root/scripts/sanitizers.sh" valgrind "$build"

step "address, leak and undefined-behaviour sanitizers, allocation torture"
"$root/scripts/sanitizers.sh" asan

step "thread sanitizer"
"$root/scripts/sanitizers.sh" tsan

step "fuzzing"
"$root/scripts/fuzz.sh" "${QG_FUZZ_SECONDS:-10}"

step "benchmark smoke run"
"$root/scripts/bench.sh" --smoke

if [ "${QG_WINDOWS:-0}" = 1 ]; then
  step "Windows package, its tests and the demo under Wine"
  QG_SIMULATOR="$build/sim/quorvel-store-sim" "$root/scripts/windows.sh" "$build-windows"
fi

step "done"
echo "all checks passed"
