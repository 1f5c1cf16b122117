#!/usr/bin/env bash
# Builds the library and passes every test: the unit, wire, end-to-end and
# demo tests; the API reference build; the sign-in against an independent
# OAuth server; the install and consumer check; the sanitizer, valgrind and
# torture runs; bounded fuzzing; a benchmark smoke run; and the Windows
# package with its tests and demo under Wine. Installs what is missing first.
# Usage: scripts/test.sh [build-dir]
#   QG_QUICK=1 scripts/test.sh   only the build and the ctest suite
#   QG_FUZZ_SECONDS=N            seconds per fuzz target (default 10)
#   QG_WINDOWS=0                 leaves out the Windows package, its tests and demo (scripts/windows.sh)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
quick="${QG_QUICK:-0}"
windows=1
if [ "$quick" = 1 ] || [ "${QG_WINDOWS:-1}" = 0 ]; then windows=0; fi
. "$root/scripts/packages.sh"
# Every package up front: nothing below runs apt while the background
# dependency build may be fetching sources.
packages=("${QG_BUILD_PACKAGES[@]}" "${QG_TEST_PACKAGES[@]}")
if [ "$quick" != 1 ]; then
  packages+=("${QG_CHECK_PACKAGES[@]}")
  command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)
fi
[ "$windows" = 1 ] && packages+=("${QG_WINDOWS_PACKAGES[@]}")
"$root/scripts/install-deps.sh" "${packages[@]}"

step() { printf '\n== %s (%s)\n' "$1" "$(date -u +%H:%M:%S)"; }

# The Windows dependencies (cached after the first run) build meanwhile at
# the lowest priority, on what the Linux checks leave of the cores; the
# Windows step waits for them (scripts/windows-deps.sh holds a lock). The job
# gets a process group of its own (set -m) so that it can be stopped whole,
# but stays in this session: a new session would get a scheduler autogroup of
# its own, as heavy as this one whatever its nice value.
deps_pid=""
if [ "$windows" = 1 ]; then
  mkdir -p "$build"
  set -m
  nice -n 19 "$root/scripts/windows-deps.sh" >"$build/windows-deps.log" 2>&1 &
  deps_pid=$!
  set +m
  trap '[ -n "$deps_pid" ] && kill -- -"$deps_pid" 2>/dev/null || true' EXIT
fi

step "build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQG_BUILD_TESTS=ON -DQG_BUILD_SIM=ON
cmake --build "$build" -j"$(nproc)"

step "tests"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
[ "$quick" = 1 ] && exit 0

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

if [ "$windows" = 1 ]; then
  step "Windows package, its tests and the demo under Wine"
  # A failed background build shows its log; windows.sh then tries again.
  wait "$deps_pid" || { echo "the background dependency build failed:"; tail -20 "$build/windows-deps.log"; }
  deps_pid=""
  QG_SIMULATOR="$build/sim/quorvel-store-sim" "$root/scripts/windows.sh" "$build-windows"
fi

step "done"
echo "all checks passed"
