#!/usr/bin/env bash
# The demo: builds the library, the store simulator and the examples, starts
# the simulator on a free loopback port, runs both examples against it
# (sign_in --auto, game_server --auto) and stops it again. Installs the
# Debian packages it needs when they are missing.
# Usage: scripts/demo.sh [build-folder]   (default: build; the demo tree in it
#   needs no test framework)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/tree.sh"
build_folder "${1:-}"
tree demo quorvel-store-sim sign_in game_server desktop_client
build="$tree_dir"

exec "$root/examples/run_demo.sh" "$build/sim/quorvel-store-sim" "$build/examples/sign_in" "$build/examples/game_server" "$build/examples/desktop_client"
