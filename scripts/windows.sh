#!/usr/bin/env bash
# The Windows x86-64 package, built and tested here with MinGW-w64 and Wine:
#  1. cross-builds the dependencies from Debian's sources (cached outside the
#     clone: scripts/windows-deps.sh);
#  2. builds quorvel_game.dll, its import libraries, the test suites and the
#     examples, and installs the package into <build-dir>/package
#     (bin/quorvel_game.dll, lib/quorvel_game.lib and libquorvel_game.dll.a,
#     include/, lib/cmake/quorvel_game/);
#  3. runs the Windows test suites with ctest under Wine;
#  4. the demo on Windows: sign_in.exe, game_server.exe and desktop_client.exe
#     under Wine against the simulator running natively on loopback;
#  5. programs built against the package alone, as a game would build them
#     (scripts/windows-consumer-check.sh), run under Wine the same way.
# The tree is the build folder's mingw tree (preset mingw); the simulator
# of steps 4 and 5 runs natively, from its ci tree. Installs the Debian
# packages it needs when they are missing.
# Usage: scripts/windows.sh [--build-only] [build-folder]   (default: build)
#   --build-only        steps 1 and 2 only (scripts/test.sh runs them in the
#                       background while the Linux checks run)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_only=0
if [ "${1:-}" = --build-only ]; then build_only=1; shift; fi
. "$root/scripts/tree.sh"
build_folder "${1:-}"
build="$builds/mingw"
"$root/scripts/install-deps.sh" "${QG_WINDOWS_PACKAGES[@]}"

step() { printf '\n== windows: %s (%s)\n' "$1" "$(date -u +%H:%M:%S)"; }
elapsed() { echo "== windows: $1 took $(( $(date +%s) - $2 )) s"; }

step "dependencies"
start=$(date +%s)
prepare_mingw
elapsed "dependencies" "$start"

# Wine: a prefix of its own in the build folder, no debug chatter, no
# offers to install Mono or Gecko, one server for every test program (the
# build runs them too, to list their tests).
# Debian's wine64 and libwine keep their programs off the PATH (the wine
# package's /usr/bin links are not installed): call them by path.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEPREFIX="$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINESERVER="$wineserver"
mkdir -p "$WINEPREFIX"
mkdir -p "$build"
step "wine prefix"
start=$(date +%s)
# A server left running on this prefix by an earlier run is replaced.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -p
trap '"$wineserver" -k 2>/dev/null || true' EXIT
"$wine" wineboot -i >/dev/null 2>&1
elapsed "wineboot" "$start"

step "build"
start=$(date +%s)
tree mingw
elapsed "build" "$start"
[ "$build_only" = 0 ] || exit 0

step "package"
rm -rf "$build/package"
cmake --install "$build" --prefix "$build/package" >/dev/null
(cd "$build/package" && find . -type f | sort)
dll="$build/package/bin/quorvel_game.dll"
echo "quorvel_game.dll: $(stat -c %s "$dll") bytes"

step "tests under Wine"
start=$(date +%s)
# Under load Wine now and then fails to start a test program, or leaves one
# that has passed running after main returns (seen about once in 400 runs);
# a test is run again once, and fails when it fails twice.
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --repeat until-pass:2
elapsed "tests" "$start"

step "demo: the examples under Wine against the native simulator"
tree ci quorvel-store-sim
sim="$tree_dir/sim/quorvel-store-sim"
QG_DEMO_RUNNER="$wine" "$root/examples/run_demo.sh" "$sim" "$build/bin/sign_in.exe" "$build/bin/game_server.exe" \
  "$build/bin/desktop_client.exe"

step "consumers: C with both import libraries, C++ with find_package, under Wine"
"$root/scripts/windows-consumer-check.sh" "$build/package" "$sim"

step "done"
echo "package in $build/package"
