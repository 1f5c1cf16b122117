#!/usr/bin/env bash
# The C# binding on Mono: compiles into <build-dir>/csharp/ the binding
# (Quorvel.Game.dll and its XML documentation), its NUnit tests
# (csharp/Tests/Runtime), the repository's checks (tests/csharp: exports,
# struct layouts against the C compiler, the package's version) and the
# console example (examples/csharp), with libquorvel_game.so beside them;
# runs both test assemblies, the example against the store simulator, and the
# ahead-of-time probe (tests/csharp/aot) under `mono --full-aot`, where
# anything that needs the JIT aborts, as it would on a platform without one.
# Prints each part's time. Installs what is missing and builds the native
# library and the simulator in the build folder's ci tree.
# --bench adds the frame loop's figures (the longest frame's own work, the
# threads the binding started, managed bytes per call) with 16 calls in
# flight on the queue the Unity package pumps.
# Usage: scripts/csharp.sh [--bench] [build-folder]   (default: build)
#   QG_CC=compiler      the C compiler of the layout check (default cc)
#   QG_MONO_AOT_CACHE=dir  the framework assemblies compiled ahead of time,
#                          by Mono version (default ~/.cache/quorvel-game/mono-aot)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench=0
if [ "${1:-}" = --bench ]; then bench=1; shift; fi
. "$root/scripts/tree.sh"
. "$root/scripts/simulator.sh"
build_folder "${1:-}"
"$root/scripts/install-deps.sh" "${QG_CSHARP_PACKAGES[@]}"

out="$builds/csharp"
native_tree="$builds/ci"
sim="$native_tree/sim/quorvel-store-sim"
nunit_framework=/usr/lib/cli/nunit.framework-2.6.3/nunit.framework.dll
mcs_flags=(-langversion:7.2 -warnaserror -debug -nologo)
work="$(mktemp -d)"

parts=() failed=0
# Runs one part in a subshell with errexit in force (a simulator it started
# is stopped when it ends), records its time and outcome; a failed part
# does not stop the parts after it, but the compile does.
part() {  # name command...
  local name="$1" start=$(date +%s) status=0
  shift
  printf '\n== csharp: %s (%s)\n' "$name" "$(date -u +%H:%M:%S)"
  (trap stop_simulator EXIT; set -e; "$@") || status=$?
  if [ "$status" -eq 0 ]; then outcome=passed; else outcome="FAILED ($status)"; failed=$((failed + 1)); fi
  parts+=("$(printf '%5s s  %-62s %s' $(( $(date +%s) - start )) "$name" "$outcome")")
}
summary() {
  printf '\n== csharp: times\n'
  printf '%s\n' "${parts[@]}"
}

native() {
  tree ci quorvel_game quorvel-store-sim
}

compile() {
  rm -rf "$out"
  mkdir -p "$out"
  # DllImport("quorvel_game") finds lib<name>.so beside the assembly.
  cp -L "$native_tree/libquorvel_game.so" "$out/"
  # Unsafe code as the package's assembly definition allows it: texts are read in place.
  mcs "${mcs_flags[@]}" -unsafe -target:library -doc:"$out/Quorvel.Game.xml" -out:"$out/Quorvel.Game.dll" \
    -recurse:"$root/csharp/Runtime/*.cs"
  mcs "${mcs_flags[@]}" -target:library -out:"$out/Quorvel.Game.Tests.dll" \
    -r:"$out/Quorvel.Game.dll" -r:"$nunit_framework" "$root"/csharp/Tests/Runtime/*.cs
  # The repository's checks reuse the tests' simulator fixture (the soak).
  mcs "${mcs_flags[@]}" -target:library -out:"$out/Quorvel.Game.RepoChecks.dll" \
    -r:"$out/Quorvel.Game.dll" -r:"$out/Quorvel.Game.Tests.dll" -r:"$nunit_framework" "$root"/tests/csharp/*.cs
  mcs "${mcs_flags[@]}" -target:exe -out:"$out/AheadOfTimeProbe.exe" -r:"$out/Quorvel.Game.dll" "$root"/tests/csharp/aot/*.cs
  mcs "${mcs_flags[@]}" -target:exe -out:"$out/DesktopClient.exe" -r:"$out/Quorvel.Game.dll" "$root"/examples/csharp/*.cs
  # The package's frame pump (Quorvel.Game.Unity, as Unity compiles it), the
  # Unity sample and the pump's harness, against the stand-in of UnityEngine;
  # the C side of the instruction count.
  local unity="$out/unity" engine=(-r:"$out/unity/UnityEngine.dll" -r:"$out/Quorvel.Game.dll")
  mkdir -p "$unity"
  mcs "${mcs_flags[@]}" -target:library -out:"$unity/UnityEngine.dll" "$root"/tests/csharp/unity_stub/*.cs
  mcs "${mcs_flags[@]}" -target:library -define:UNITY_2019_3_OR_NEWER "${engine[@]}" \
    -out:"$unity/Quorvel.Game.Unity.dll" "$root"/csharp/Runtime/Unity/*.cs
  engine+=(-r:"$unity/Quorvel.Game.Unity.dll")
  mcs "${mcs_flags[@]}" -target:library -out:"$unity/DesktopSignIn.dll" "${engine[@]}" "$root"/csharp/Samples~/DesktopSignIn/*.cs
  mcs "${mcs_flags[@]}" -target:exe -out:"$unity/FramePump.exe" "${engine[@]}" -r:"$unity/DesktopSignIn.dll" \
    "$root"/tests/csharp/unity/*.cs
  cp "$out/Quorvel.Game.dll" "$out/libquorvel_game.so" "$unity/"
  "${QG_CC:-cc}" -O2 -Wall -Wextra -Werror -std=c99 -I"$root/include" "$root/tests/csharp/unity/c_queue_calls.c" \
    -o "$unity/c_queue_calls" -L"$native_tree" -lquorvel_game -Wl,-rpath,"$native_tree"
  ls -l "$out" "$unity"
}

# No shadow copy: the assemblies must run from $out, where the native
# library is.
nunit() {  # assembly
  (cd "$out" && QG_SIMULATOR="$sim" QG_SIM_DATA="$root/sim/data/demo.json" QG_HEADER="$root/include/quorvel_game.h" \
    QG_CC="${QG_CC:-cc}" nunit-console -nologo -noshadow -xml="$out/${1%.dll}.results.xml" "$out/$1")
}

example() {
  start_simulator "$sim" "$work" --quiet
  (cd "$work" && timeout 120 mono "$out/DesktopClient.exe" --auto "$base_url")
}

# The Unity sample frame by frame under the stand-in player loop; no PATH,
# so that no browser opens and the sample shows the address instead.
unity_sample() {
  start_simulator "$sim" "$work" --quiet
  (cd "$work" && timeout 120 env PATH=/var/empty "$(command -v mono)" "$out/unity/FramePump.exe" sample "$base_url")
}

# The frame loop's figures: 16 reads in flight on the pumped queue.
unity_bench() {
  start_simulator "$sim" "$work" --quiet
  (cd "$work" && timeout 300 mono "$out/unity/FramePump.exe" bench "$base_url")
}

# Instructions per read through the binding against the C queue's own, each
# counted by callgrind over a whole process with 200 and with 1200 reads (16
# in flight, the queue run with a wait): the difference over the 1000 more
# reads is their cost, start-up and the JIT's first compiles left out.
instructions() {
  "$root/scripts/install-deps.sh" valgrind
  start_simulator "$sim" "$work" --quiet
  local n c=() managed=()
  for n in 200 1200; do
    c+=("$(counted "$out/unity/c_queue_calls" "$base_url" "$n")")
    managed+=("$(counted mono "$out/unity/FramePump.exe" calls "$base_url" "$n")")
  done
  awk -v c0="${c[0]}" -v c1="${c[1]}" -v m0="${managed[0]}" -v m1="${managed[1]}" 'BEGIN {
    c = (c1 - c0) / 1000; m = (m1 - m0) / 1000
    printf "instructions per read: C queue %d, binding %d: %.3fx the C call (goal at most 1.10x)\n", c, m, m / c }'
}
counted() {  # command...: the instructions callgrind counted
  (cd "$work" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null) |
    sed -n 's/.*I *refs: *//p' | tr -d ,
}

# Framework assemblies compiled ahead of time are kept by Mono's version and
# the core library's hash: an upgrade of Mono makes a new key.
aot_cache="${QG_MONO_AOT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvel-game/mono-aot}/$(
  { mono --version; sha256sum </usr/lib/mono/4.5/mscorlib.dll; } | sha256sum | cut -c1-16)"
aot="$out/aot"
aot_compile() {  # assembly file name in $aot
  local start=$(date +%s)
  MONO_PATH="$aot" mono --aot=full "$aot/$1" >"$aot/$1.log" 2>&1 || { cat "$aot/$1.log"; return 1; }
  echo "compiled $1 ahead of time in $(( $(date +%s) - start )) s"
}
aot_framework() {  # path of a framework assembly
  local name="${1##*/}"
  cp -L "$1" "$aot/"
  if [ -f "$aot_cache/$name.so" ]; then
    cp "$aot_cache/$name.so" "$aot/"
    return
  fi
  aot_compile "$name"
  mkdir -p "$aot_cache"
  local tmp
  tmp="$(mktemp "$aot_cache/$name.XXXXXX")"
  cp "$aot/$name.so" "$tmp" && mv "$tmp" "$aot_cache/$name.so"
}
aot_probe() {
  rm -rf "$aot"
  mkdir -p "$aot"
  cp "$out/Quorvel.Game.dll" "$out/AheadOfTimeProbe.exe" "$out/libquorvel_game.so" "$aot/"
  # With MONO_PATH naming only $aot, every assembly loads from there, and
  # must have been compiled there.
  local assembly
  # System's compiled code loads these five as well.
  for assembly in mscorlib System System.Core Mono.Security System.Xml System.Configuration System.Security System.Numerics; do aot_framework "/usr/lib/mono/4.5/$assembly.dll"; done
  aot_compile Quorvel.Game.dll
  aot_compile AheadOfTimeProbe.exe
  # The ranking title the probe reads back as UTF-8.
  sed 's/"title": "High score"/"title": "Höchste Punktzahl 🏆"/' "$root/sim/data/demo.json" >"$work/probe-data.json"
  start_simulator "$sim" "$work" --quiet --data "$work/probe-data.json"
  # An assembly that the framework's compiled code loads (System's need
  # of Mono.Security, say) is named by the run that misses it: compile it
  # and run again.
  local run status missing
  for run in $(seq 20); do
    status=0
    # From $work: an aborted run leaves its crash report in the folder it ran in.
    (cd "$work" && MONO_PATH="$aot" timeout 120 mono --full-aot "$aot/AheadOfTimeProbe.exe" "$base_url") >"$work/probe.out" 2>&1 || status=$?
    missing="$(sed -n "s/^Failed to load AOT module '\(.*\)\.so' in aot-only mode.*/\1/p" "$work/probe.out" | head -1)"
    [ -n "$missing" ] && [ "$(dirname "$missing")" != "$aot" ] || break
    aot_framework "$missing"
  done
  cat "$work/probe.out"
  if grep -q 'Attempting to JIT compile' "$work/probe.out" || [ "$status" -ne 0 ]; then
    echo "the probe failed under --full-aot (status $status)" >&2
    return 1
  fi
  echo "assemblies compiled ahead of time: $(cd "$aot" && ls ./*.so | grep -v libquorvel_game | tr '\n' ' ')"
}

trap 'summary; rm -rf "$work"' EXIT
part "native library and simulator" native
part "compile" compile
[ "$failed" -eq 0 ] || exit 1
part "repository checks: exports, struct layouts, leak soak" nunit Quorvel.Game.RepoChecks.dll
part "binding tests" nunit Quorvel.Game.Tests.dll
part "example against the simulator" example
part "Unity sample and frame pump (stand-in player loop)" unity_sample
if [ "$bench" = 1 ]; then
  part "frame loop figures (16 calls in flight)" unity_bench
  part "instructions per call against the C queue (callgrind)" instructions
fi
part "ahead-of-time probe (mono --full-aot)" aot_probe
[ "$failed" -eq 0 ] && echo "C# binding: all parts passed"
[ "$failed" -eq 0 ]
