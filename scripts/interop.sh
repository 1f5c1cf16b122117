#!/usr/bin/env bash
# Signs in against an independent OAuth 2.0 server (the npm package
# oidc-provider, installed into a cache outside the clone) with the shared
# library making every call. Installs Node.js and the package when missing.
# Usage: scripts/interop.sh [build-dir]
#   QG_NPM_CACHE=dir   npm cache folder; the packages go into dir/interop
#                      (default ~/.cache/quorvel-game/npm)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac

. "$root/scripts/npm-packages.sh"
install_npm_packages "$root"

"$root/scripts/install-deps.sh" "${QG_BUILD_PACKAGES[@]}" "${QG_TEST_PACKAGES[@]}"
[ -f "$build/CMakeCache.txt" ] ||
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQG_BUILD_TESTS=ON
cmake --build "$build" --target qg_interop_driver -j"$(nproc)"
driver="$build/tests/qg_interop_driver"
timeout 300 node "$root/tests/interop/run.mjs" "$driver" "$npm_cache"
