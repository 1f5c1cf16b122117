#!/usr/bin/env bash
# Two of the README's commands, run one after the other in a fresh clone in
# the order that once broke them: the C# command, then the interop command
# (the first configured the tree without the tests, and the second then
# found no rule for its driver). Every step gets its tree from its preset
# now, whatever ran before it. The clone is of the last commit.
# Usage: scripts/order-check.sh [build-folder]
#   the clone goes into build-folder/order-check; its own build folder has
#   this one's name, so that ccache finds the compiles of this run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/tree.sh"
build_folder "${1:-}"
"$root/scripts/install-deps.sh" "${QG_CLONE_PACKAGES[@]}"

clone="$builds/order-check"
name="${builds#"$root"/}"
case "$name" in /*) name=build ;; esac
rm -rf "$clone"
git clone --quiet "$root" "$clone"
echo "== the C# command in a fresh clone"
"$clone/scripts/csharp.sh" "$name"
echo "== then the interop command"
"$clone/scripts/interop.sh" "$name"
echo "both passed, in this order"
