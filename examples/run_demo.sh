#!/usr/bin/env bash
# Starts the store simulator on a free loopback port, runs the examples
# against it with its demo data, and stops it again, whatever happens.
# Exit status 0 when every example succeeded.
# Usage: examples/run_demo.sh SIMULATOR SIGN_IN GAME_SERVER [DESKTOP_CLIENT]
#   QG_DEMO_RUNNER=PROGRAM   runs the examples through it (wine for .exe)
set -euo pipefail
if [ $# -ne 3 ] && [ $# -ne 4 ]; then
  echo "usage: $0 SIMULATOR SIGN_IN GAME_SERVER [DESKTOP_CLIENT]" >&2
  exit 2
fi
sim="$1" sign_in="$2" game_server="$3" desktop_client="${4:-}"
runner=()
[ -n "${QG_DEMO_RUNNER:-}" ] && runner=("$QG_DEMO_RUNNER")

. "$(cd "$(dirname "$0")/.." && pwd)/scripts/simulator.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}/qg-demo.XXXXXX")"
trap 'stop_simulator; rm -rf "$work"' EXIT
start_simulator "$sim" "$work"
echo "== store simulator on $base_url"

status=0
echo "== sign_in --auto"
"${runner[@]}" "$sign_in" --base-url "$base_url" --auto || status=1
echo "== game_server --auto"
# The simulator's demo key and ticket: not secrets, and kept off the command line all the same.
QG_API_KEY=demo-publisher-key QG_TICKET=demo-ticket-ada "${runner[@]}" "$game_server" --base-url "$base_url" --auto || status=1
if [ -n "$desktop_client" ]; then
  echo "== desktop_client --auto (C++: one frame loop on a call queue: redirect receiver, session, retries)"
  QG_API_KEY=demo-publisher-key "${runner[@]}" "$desktop_client" --base-url "$base_url" --auto || status=1
fi

if [ "$status" -ne 0 ]; then
  echo "== the simulator's log" >&2
  cat "$work/sim.log" >&2
  echo "== demo FAILED" >&2
else
  echo "== demo passed"
fi
exit "$status"
