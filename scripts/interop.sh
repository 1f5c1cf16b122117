#!/usr/bin/env bash
# Signs in against an independent OAuth 2.0 server (the npm package
# oidc-provider, installed into a cache outside the clone) with the shared
# library making every call. Installs Node.js and the package when missing.
# Usage: scripts/interop.sh [build-folder]   (the driver in its ci tree)
#   QG_NPM_CACHE=dir   npm cache folder; the packages go into dir/interop
#                      (default ~/.cache/quorvel-game/npm)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/tree.sh"
build_folder "${1:-}"

. "$root/scripts/npm-packages.sh"
install_npm_packages "$root"

tree ci qg_interop_driver
driver="$tree_dir/tests/qg_interop_driver"
timeout 300 node "$root/tests/interop/run.mjs" "$driver" "$npm_cache"
