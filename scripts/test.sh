#!/usr/bin/env bash
# Builds the library and passes every test: the unit, wire, end-to-end and
# demo tests (with the check that every command the scripts call comes from
# a package they install); the API reference build; the sign-in against an
# independent OAuth server; the sign-ins with headless Chromium as the
# player's browser; the C# binding on Mono (its tests, the example, the
# struct layouts and exports, the ahead-of-time probe); the C# command then
# the interop command in a fresh clone; the install and
# consumer check; the sanitizer, valgrind and torture runs; bounded fuzzing;
# a benchmark smoke run; the Windows package with its tests and demo under
# Wine; and the Unity package with both native libraries. Installs what is
# missing first. Ends with each step's time and a "N passed, N failed" line.
# Usage: scripts/test.sh [build-folder]   (default: build; every tree sits in
#   it, named after its preset: docs/testing.md)
#   QG_QUICK=1 scripts/test.sh   only the build and the ctest suite
#   QG_FUZZ_SECONDS=N            seconds per fuzz target (default 10)
#   QG_WINDOWS=0                 leaves out the Windows package, its tests and demo (scripts/windows.sh),
#                                and the Unity package, which carries the Windows DLL
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/tree.sh"
build_folder "${1:-}"
ci="$builds/ci"
quick="${QG_QUICK:-0}"
windows=1
if [ "$quick" = 1 ] || [ "${QG_WINDOWS:-1}" = 0 ]; then windows=0; fi
run_start=$(date +%s)
# Every package up front: nothing below runs apt while the background
# Windows build may be fetching sources.
packages=("${QG_BUILD_PACKAGES[@]}" "${QG_TEST_PACKAGES[@]}" "${QG_BENCH_PACKAGES[@]}" "${QG_DOCS_PACKAGES[@]}")
if [ "$quick" != 1 ]; then
  packages+=("${QG_CHECK_PACKAGES[@]}" "${QG_BROWSER_PACKAGES[@]}" "${QG_CSHARP_PACKAGES[@]}" "${QG_CLONE_PACKAGES[@]}")
  command -v node >/dev/null && command -v npm >/dev/null || packages+=("${QG_NODE_PACKAGES[@]}")
fi
[ "$windows" = 1 ] && packages+=("${QG_WINDOWS_PACKAGES[@]}")
install_start=$(date +%s)
"$root/scripts/install-deps.sh" "${packages[@]}"
install_seconds=$(( $(date +%s) - install_start ))

names=() seconds=() outcomes=()
failed=0
# Runs one step with errexit in force inside it, and records its outcome
# and time; a step that fails does not stop the steps after it.
step() {
  local name="$1" start status
  shift
  printf '\n== %s (%s, load %s)\n' "$name" "$(date -u +%H:%M:%S)" "$(cut -d' ' -f1-3 /proc/loadavg)"
  start=$(date +%s)
  set +e
  (set -e; "$@")
  status=$?
  set -e
  record "$name" "$start" "$status"
}
record() {  # name start-time status
  names+=("$1")
  seconds+=($(( $(date +%s) - $2 )))
  if [ "$3" -eq 0 ]; then outcomes+=(passed); else outcomes+=("FAILED ($3)"); failed=$((failed + 1)); fi
}

summary() {
  local total=$(( $(date +%s) - run_start )) passed=$(( ${#names[@]} - failed )) i
  printf '\n== summary (%s, load %s)\n' "$(date -u +%H:%M:%S)" "$(cut -d' ' -f1-3 /proc/loadavg)"
  printf '%6s s  %s\n' "$install_seconds" "packages"
  for i in "${!names[@]}"; do
    printf '%6s s  %-68s %s\n' "${seconds[$i]}" "${names[$i]}" "${outcomes[$i]}"
  done
  printf '%6s s  %s\n' "$total" "in all"
  echo "steps: $passed passed, $failed failed"
}

# The Windows package builds meanwhile, from the start and at the same
# priority as the Linux checks: its dependencies from Debian's sources
# (cached after the first run), then the DLL, the test programs and the
# examples. The Windows step then only runs what was built. (At a lower
# priority it got almost nothing while the Linux builds kept both cores
# busy, and finished alone at the end, its serial parts leaving a core
# idle.) The job gets a process group of its own (set -m) so that it can be
# stopped whole.
background_pid=""
if [ "$windows" = 1 ]; then
  set -m
  "$root/scripts/windows.sh" --build-only "$builds" >"$builds/windows-build.log" 2>&1 &
  background_pid=$!
  set +m
  trap '[ -n "$background_pid" ] && kill -- -"$background_pid" 2>/dev/null || true' EXIT
fi

step "build" tree ci
if [ "$failed" -ne 0 ]; then summary; exit 1; fi

step "tests" ctest --test-dir "$ci" --output-on-failure -j"$(nproc)"
if [ "$quick" = 1 ]; then summary; [ "$failed" -eq 0 ]; exit; fi

step "API reference: every function, parameter and return documented" tree ci docs
step "sign-in against an independent OAuth server" "$root/scripts/interop.sh" "$builds"
step "sign-in with a real browser (headless Chromium)" "$root/scripts/browser-tests.sh" "$builds"
step "C# binding on Mono: tests, example, layouts, exports, ahead-of-time probe" "$root/scripts/csharp.sh" "$builds"
step "the C# command, then the interop command, in a fresh clone" "$root/scripts/order-check.sh" "$builds"
step "install and consumer check" "$root/scripts/consumer-check.sh" "$builds"
step "valgrind memcheck" "$root/scripts/sanitizers.sh" valgrind "$builds"
step "address, leak and undefined-behaviour sanitizers, allocation torture" "$root/scripts/sanitizers.sh" asan "$builds"
step "thread sanitizer" "$root/scripts/sanitizers.sh" tsan "$builds"
step "fuzzing" "$root/scripts/fuzz.sh" "${QG_FUZZ_SECONDS:-10}" "$builds"
step "benchmark smoke run" "$root/scripts/bench.sh" --smoke "$builds"

if [ "$windows" = 1 ]; then
  # How long the Linux checks waited for the background build: zero when it
  # was not the critical path. A failed build shows its log; windows.sh
  # then tries again in the foreground.
  printf '\n== waiting for the background Windows build (%s)\n' "$(date -u +%H:%M:%S)"
  start=$(date +%s)
  status=0
  wait "$background_pid" || status=$?
  background_pid=""
  grep '^== windows: .* took' "$builds/windows-build.log" || true
  [ "$status" -eq 0 ] || { echo "the background Windows build failed:"; tail -30 "$builds/windows-build.log"; }
  record "waiting for the background Windows build (dependencies, DLL, test programs)" "$start" 0
  step "Windows package: its tests, the demo and the consumers under Wine" \
    "$root/scripts/windows.sh" "$builds"
  step "Unity package" "$root/scripts/unity-package.sh" "$builds"
fi

[ "$failed" -eq 0 ] && echo "all checks passed"
summary
[ "$failed" -eq 0 ]
