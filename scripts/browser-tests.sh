#!/usr/bin/env bash
# Signs in with a real browser: Debian's Chromium, headless, as the player's.
# The examples sign_in and desktop_client run without --auto against the
# store simulator and open it through a stand-in xdg-open first on PATH
# (tests/browser/desktop.mjs); then the sign-in against the independent OAuth
# server of scripts/interop.sh, its login and consent pages filled in through
# the DevTools protocol with puppeteer-core (tests/browser/oauth.mjs).
# Installs Chromium, Node.js and the npm packages when missing. Linux only.
# Usage: scripts/browser-tests.sh [build-folder]   (the programs in its ci tree)
#   QG_NPM_CACHE=dir   as for scripts/interop.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/tree.sh"
build_folder "${1:-}"

. "$root/scripts/npm-packages.sh"
"$root/scripts/install-deps.sh" "${QG_BROWSER_PACKAGES[@]}"
install_npm_packages "$root"

tree ci quorvel-store-sim sign_in desktop_client qg_interop_driver
build="$tree_dir"

status=0
timeout 300 node "$root/tests/browser/desktop.mjs" "$build/sim/quorvel-store-sim" "$root/tests/browser/xdg-open.sh" \
  "$build/examples/sign_in" "$build/examples/desktop_client" || status=1
timeout 300 node "$root/tests/browser/oauth.mjs" "$build/tests/qg_interop_driver" "$npm_cache" || status=1
exit "$status"
