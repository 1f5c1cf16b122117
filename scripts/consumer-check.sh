#!/usr/bin/env bash
# Installs the library into a temporary prefix, then builds outside the source
# tree a C program with pkg-config (tests/consumer/c) and a C++ program with
# find_package (tests/consumer/cpp), and runs both against the store
# simulator on a free loopback port.
# Usage: scripts/consumer-check.sh [build-folder]
#   installs from the build folder's ci tree (default: build/ci), building
#   only the library and the simulator in it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/tree.sh"
build_folder "${1:-}"

work="$(mktemp -d "${TMPDIR:-/tmp}/qg-consumer.XXXXXX")"
. "$root/scripts/simulator.sh"
trap 'stop_simulator; rm -rf "$work"' EXIT
step() { echo "== $*"; }

tree ci quorvel_game quorvel-store-sim
build="$tree_dir"
step "library and simulator in $build"
sim="$build/sim/quorvel-store-sim"

step "install into a temporary prefix"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
pc_file="$(find "$prefix" -name quorvel_game.pc -print -quit)"
config_file="$(find "$prefix" -name quorvel_gameConfig.cmake -print -quit)"
[ -n "$pc_file" ] && [ -n "$config_file" ] || { echo "pkg-config or CMake package file missing" >&2; exit 1; }
for header in quorvel_game.h quorvel_game.hpp quorvel_game_cancel.hpp \
  quorvel_game_session.hpp quorvel_game_uuid.hpp quorvel_game_redirect.hpp; do
  [ -f "$prefix/include/$header" ] || { echo "$header not installed" >&2; exit 1; }
done
libdir="$(dirname "$(dirname "$pc_file")")"
version="$(PKG_CONFIG_PATH="$(dirname "$pc_file")" pkg-config --modversion quorvel_game)"
soname="$(objdump -p "$libdir/libquorvel_game.so" | awk '$1 == "SONAME" { print $2 }')"
[ "$soname" = "libquorvel_game.so.${version%%.*}" ] || { echo "unexpected SONAME '$soname'" >&2; exit 1; }
[ -f "$libdir/libquorvel_game.so.$version" ] || { echo "libquorvel_game.so.$version not installed" >&2; exit 1; }
echo "installed quorvel_game $version, SONAME $soname"

step "simulator"
start_simulator "$sim" "$work" --quiet
echo "listening on $base_url"

# Both consumers are copied out of the source tree so that nothing in it can
# stand in for the installed files.
step "C consumer: pkg-config and make"
cp -R "$root/tests/consumer/c" "$work/c"
PKG_CONFIG_PATH="$(dirname "$pc_file")" make -s -C "$work/c"
loaded="$(ldd "$work/c/consumer_c")"
grep -q "$prefix/.*libquorvel_game.so.${version%%.*}" <<<"$loaded" ||
  { echo "consumer_c does not load the installed library" >&2; echo "$loaded" >&2; exit 1; }
"$work/c/consumer_c" "$base_url"

step "C++ consumer: find_package and the C++ layer"
cp -R "$root/tests/consumer/cpp" "$work/cpp"
cmake -S "$work/cpp" -B "$work/cpp/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON >/dev/null
cmake --build "$work/cpp/build" >/dev/null
"$work/cpp/build/consumer_cpp" "$base_url"

step "consumers passed"
