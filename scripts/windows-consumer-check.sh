#!/usr/bin/env bash
# Builds outside the source tree, against a copy of the installed Windows
# package, the programs a game would: the C consumer linked with MinGW's
# import library and with the MSVC one (quorvel_game.lib), and the C++
# consumer found with find_package through the MinGW-w64 toolchain file. Each
# must import quorvel_game.dll, and each runs under Wine, with the DLL beside
# it as a game ships it, against the native simulator on a free loopback port.
# Usage: scripts/windows-consumer-check.sh PACKAGE SIMULATOR
#   (scripts/windows.sh runs it with its WINEPREFIX and wineserver set up)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -ne 2 ]; then
  echo "usage: $0 PACKAGE SIMULATOR" >&2
  exit 2
fi
package="$1" sim="$2"
triplet=x86_64-w64-mingw32
wine=/usr/lib/wine/wine64

work="$(mktemp -d "${TMPDIR:-/tmp}/qg-win-consumer.XXXXXX")"
. "$root/scripts/simulator.sh"
trap 'stop_simulator; rm -rf "$work"' EXIT
step() { echo "== $*"; }

# Nothing in the build tree can stand in for the package's files.
cp -R "$package" "$work/package"
pkg="$work/package"
start_simulator "$sim" "$work" --quiet

# Fails unless the program imports the library's DLL by its name.
imports_dll() {
  "$triplet-objdump" -p "$1" | grep -i "DLL Name: quorvel_game.dll" >/dev/null ||
    { echo "$1 does not import quorvel_game.dll" >&2; exit 1; }
}

step "C consumer: MinGW import library, then the MSVC import library"
mkdir -p "$work/c"
cp "$pkg/bin/quorvel_game.dll" "$work/c/"
flags=(-std=c99 -Wall -Wextra -Wpedantic -Werror -O2 -static-libgcc -I"$pkg/include")
"$triplet-gcc-posix" "${flags[@]}" -o "$work/c/consumer_mingw.exe" "$root/tests/consumer/c/main.c" \
  -L"$pkg/lib" -lquorvel_game
"$triplet-gcc-posix" "${flags[@]}" -o "$work/c/consumer_lib.exe" "$root/tests/consumer/c/main.c" \
  "$pkg/lib/quorvel_game.lib"
for program in consumer_mingw consumer_lib; do
  imports_dll "$work/c/$program.exe"
  "$wine" "$work/c/$program.exe" "$base_url"
done

step "C++ consumer: find_package with the MinGW-w64 toolchain"
cp -R "$root/tests/consumer/cpp" "$work/cpp"
cmake -S "$work/cpp" -B "$work/cpp/build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -Dquorvel_game_DIR="$pkg/lib/cmake/quorvel_game" \
  -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON >/dev/null
cmake --build "$work/cpp/build" >/dev/null
cp "$pkg/bin/quorvel_game.dll" "$work/cpp/build/"
imports_dll "$work/cpp/build/consumer_cpp.exe"
"$wine" "$work/cpp/build/consumer_cpp.exe" "$base_url"

step "Windows consumers passed"
