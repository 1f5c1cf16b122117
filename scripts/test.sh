#!/usr/bin/env bash
# Builds the library and runs every test. Installs what is missing first.
# Usage: scripts/test.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
. "$root/scripts/packages.sh"
"$root/scripts/install-deps.sh" "${QG_BUILD_PACKAGES[@]}" "${QG_TEST_PACKAGES[@]}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQG_BUILD_TESTS=ON
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
