#!/usr/bin/env bash
# Refused: a step configures its own tree instead of asking scripts/tree.sh.
root="$(dirname "$0")"
cmake -S "$root" -B "$root/build" -DQG_BUILD_TESTS=OFF
