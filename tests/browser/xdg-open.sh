#!/usr/bin/env bash
# Stands in for the desktop's xdg-open in the browser tests: opens the one URL
# it is given in the browser the test chose and returns at once, leaving the
# browser running, as the player's would, until the test stops it. The test
# installs it as WORK/bin/xdg-open (WORK/bin first on PATH, by its absolute
# path) with the browser's command line in WORK/browser-command, one argument
# a line; the URL it was given, the browser's output and its process id stay
# in WORK.
set -euo pipefail
[ $# -eq 1 ] || exit 2
work="$(cd "$(dirname "$0")/.." && pwd)"
printf '%s\n' "$1" >>"$work/opened"
mapfile -t browser <"$work/browser-command"
# A session of its own: the test stops the browser and its helpers together.
setsid "${browser[@]}" "$1" </dev/null >"$work/browser.log" 2>&1 &
echo "$!" >"$work/browser.pid"
