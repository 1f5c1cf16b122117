#!/usr/bin/env bash
# The demo: builds the library, the store simulator and the examples, starts
# the simulator on a free loopback port, runs both examples against it
# (sign_in --auto, game_server --auto) and stops it again. Installs the
# Debian packages it needs when they are missing.
# Usage: scripts/demo.sh [build-dir]   (default: build-demo)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-demo}"
. "$root/scripts/packages.sh"
# The simulator is built on cpp-httplib; the demo needs no test framework.
"$root/scripts/install-deps.sh" "${QG_BUILD_PACKAGES[@]}" "${QG_SIM_PACKAGES[@]}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQG_BUILD_TESTS=OFF -DQG_BUILD_SIM=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target quorvel-store-sim sign_in game_server desktop_client

exec "$root/examples/run_demo.sh" "$build/sim/quorvel-store-sim" "$build/examples/sign_in" "$build/examples/game_server" "$build/examples/desktop_client"
