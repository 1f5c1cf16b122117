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
cache="${QG_NPM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvel-game/npm}/interop"

. "$root/scripts/packages.sh"
command -v node > /dev/null && command -v npm > /dev/null || "$root/scripts/install-deps.sh" "${QG_NODE_PACKAGES[@]}"

# The pinned package list goes into the cache; npm installs from the registry
# only when the list changed or nothing is installed yet.
mkdir -p "$cache"
if ! cmp -s "$root/tests/interop/package.json" "$cache/package.json" || [ ! -d "$cache/node_modules/oidc-provider" ]; then
  cp "$root/tests/interop/package.json" "$cache/package.json"
  (cd "$cache" && npm install --no-audit --no-fund --no-package-lock --loglevel=error)
fi

"$root/scripts/install-deps.sh" "${QG_BUILD_PACKAGES[@]}" "${QG_TEST_PACKAGES[@]}"
[ -f "$build/CMakeCache.txt" ] ||
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQG_BUILD_TESTS=ON
cmake --build "$build" --target qg_interop_driver -j"$(nproc)"
driver="$build/tests/qg_interop_driver"
timeout 300 node "$root/tests/interop/run.mjs" "$driver" "$cache"
