#!/usr/bin/env bash
# Instructions per call of each measured call, the library's (blocking, and
# through the call queue one call at a time) and the hand-written baseline's,
# counted by callgrind (no machine noise): a fixed
# number of calls against the benchmark's loopback server, collected only
# inside the measured loop (one-time set-up excluded, the server's threads
# excluded), then split by object and source file. Then the same over HTTPS
# (a throw-away authority trusted in a private mount namespace, see
# bench/private_trust.h): steady state of the library, of the baseline with
# libcurl's defaults (it parses the CA file in every call, so fewer calls
# suffice: --tls-baseline-calls) and of the floor that parses it once; and
# the first call of the process for the library and the baseline. Last, the
# two 2 MiB replies of `qg_bench large` over plain HTTP (--large-calls each).
# --keep DIR keeps callgrind's files; --from DIR reports on kept files again
# without running anything; --no-https leaves HTTPS out.
# Usage: scripts/callgrind.sh [--calls N] [--tls-calls N] [--tls-baseline-calls N] [--large-calls N]
#                             [--no-https] [--keep DIR | --from DIR] [build-folder]   (the ci tree in it)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
calls=200
tls_calls=50
tls_baseline_calls=3
large_calls=10
https=1
keep=""
from=""
folder=""
while [ $# -gt 0 ]; do
  case "$1" in
    --calls) calls="$2"; shift 2 ;;
    --tls-calls) tls_calls="$2"; shift 2 ;;
    --tls-baseline-calls) tls_baseline_calls="$2"; shift 2 ;;
    --large-calls) large_calls="$2"; shift 2 ;;
    --no-https) https=0; shift ;;
    --keep) keep="$2"; shift 2 ;;
    --from) from="$2"; shift 2 ;;
    -*) echo "usage: scripts/callgrind.sh [--calls N] [--tls-calls N] [--tls-baseline-calls N] [--large-calls N]" \
          "[--no-https] [--keep DIR | --from DIR] [build-folder]" >&2; exit 2 ;;
    *) folder="$1"; shift ;;
  esac
done

if [ -n "$from" ]; then
  out="$from"
  calls="$(cat "$out/calls")"
  [ -f "$out/https-library-read.calls" ] || https=0
else
  . "$root/scripts/tree.sh"
  "$root/scripts/install-deps.sh" "${QG_VALGRIND_PACKAGES[@]}"
  build_folder "$folder"
  tree ci qg_bench
  bench="$tree_dir/bench/qg_bench"
  out="${keep:-$(mktemp -d)}"
  mkdir -p "$out"
  [ -n "$keep" ] || trap 'rm -rf "$out"' EXIT
  echo "$calls" > "$out/calls"
fi

# Exclusive Ir by (object, source file), and the inclusive Ir of every call
# from one object into another, read from a callgrind output file.
split_costs() {
  awk '
    function named(table, text,    id, rest) {
      if (substr(text, 1, 1) != "(") return text
      id = substr(text, 2, index(text, ")") - 2)
      rest = substr(text, index(text, ")") + 2)
      if (rest != "") table[id] = rest
      return table[id]
    }
    { eq = index($0, "="); key = eq > 0 ? substr($0, 1, eq - 1) : ""; value = substr($0, eq + 1) }
    key == "ob" { ob = named(objects, value); next }
    key == "fl" { fl = named(files, value); file = fl; next }
    key == "fi" || key == "fe" { file = named(files, value); next }
    key == "fn" { file = fl; fn = named(functions, value); next }
    key == "cob" { callee = named(objects, value); next }
    key == "cfi" || key == "cfl" { named(files, value); next }
    key == "cfn" { named(functions, value); next }
    key == "calls" { in_call = 1; next }
    /^[0-9+*-]/ {
      if (in_call) {
        to = callee != "" ? callee : ob
        # The frames above the measured loop carry its whole cost: skip them.
        if (to != ob && fn !~ /below main|^_start$/) called[ob "\t" to] += $2
        in_call = 0; callee = ""
      } else {
        own[ob "\t" file] += $2
      }
    }
    END {
      for (k in own) printf "own\t%s\t%d\n", k, own[k]
      for (k in called) printf "calls\t%s\t%d\n", k, called[k]
    }' "$1"
}

# One line per measured run: the per-call figures, by where they go.
summarise() {  # name main-object-pattern [calls], cost lines on stdin
  awk -F'\t' -v name="$1" -v main="$2" -v calls="${3:-$calls}" -v src="$root/src/" '
    function group(object) {
      if (object ~ main) return "main"
      if (object ~ /libcurl/) return "curl"
      if (object ~ /libssl|libcrypto/) return "ssl"
      if (object ~ /libc\.so|libstdc\+\+|libm\.so|libgcc/) return "runtime"
      return "other"
    }
    $1 == "own" {
      total += $4
      g = group($2)
      by[g] += $4
      if (g == "main") {
        # ccache builds name sources from the tree: <tree>/../../src/...
        file = $3
        while (sub(/\/[^\/.][^\/]*\/\.\.\//, "/", file)) {}
        if (index(file, src) == 1) own_src += $4
        else if ($3 ~ /nlohmann/) own_json += $4
        else if ($3 ~ /c\+\+/) own_std += $4
        else own_other += $4
      }
    }
    $1 == "calls" && group($2) == "main" && group($3) == "runtime" { main_runtime += $4 }
    END {
      own = by["main"] + main_runtime
      printf "%-25s %10d %9d %8d %8d %8d %8d %9d %9d %7d\n", name, total / calls, own / calls,
             own_src / calls, own_json / calls, (own_std + own_other) / calls, main_runtime / calls,
             by["curl"] / calls, by["ssl"] / calls, (by["runtime"] - main_runtime + by["other"]) / calls
    }'
}

echo "callgrind: $calls calls per run, instructions (Ir) per call, collected inside the measured loop only"
echo
printf "%-25s %10s %9s %8s %8s %8s %8s %9s %9s %7s\n" "run" "total" "own code" "src/" "json" "std" "runtime" \
  "libcurl" "OpenSSL" "other"
for call in read standings report; do
  for side in library queue baseline; do
    run="$side-$call"
    if [ -z "$from" ]; then
      valgrind --tool=callgrind --toggle-collect='*measured_calls*' --callgrind-out-file="$out/$run.out" \
        "$bench" calls "$run" "$calls" >/dev/null 2>"$out/$run.log"
    fi
    [ "$side" = baseline ] && main='qg_bench' || main='libquorvel_game'
    split_costs "$out/$run.out" > "$out/$run.costs"
    summarise "$run" "$main" < "$out/$run.costs"
  done
done

plain_per_call() {  # run
  awk -F'\t' -v calls="$calls" '$1 == "own" { t += $4 } END { printf "%d", t / calls }' "$out/$1.costs"
}
echo
printf "%-10s %14s %14s %12s\n" "plain http" "blocking" "queue" "queue/block"
for call in read standings report; do
  blocking="$(plain_per_call "library-$call")"
  queued="$(plain_per_call "queue-$call")"
  awk -v c="$call" -v b="$blocking" -v q="$queued" 'BEGIN { printf "%-10s %14d %14d %12.3f\n", c, b, q, q / b }'
done

# One HTTPS run: callgrind, then its line. Arguments: run side call count [--first]
https_run() {
  local run="$1" side="$2" call="$3" count="$4"
  if [ -z "$from" ]; then
    valgrind --tool=callgrind --toggle-collect='*measured_calls*' --callgrind-out-file="$out/$run.out" \
      "$bench" calls "$side-$call" "$count" --https ${5:-} >/dev/null 2>"$out/$run.log"
    echo "$count" > "$out/$run.calls"
  fi
  count="$(cat "$out/$run.calls")"
  [ "$side" = library ] && main='libquorvel_game' || main='qg_bench'
  split_costs "$out/$run.out" > "$out/$run.costs"
  summarise "$run" "$main" "$count" < "$out/$run.costs"
}

total_per_call() {  # run
  awk -F'\t' -v calls="$(cat "$out/$1.calls")" '$1 == "own" { t += $4 } END { printf "%d", t / calls }' "$out/$1.costs"
}

echo
echo "2 MiB replies over HTTP (qg_bench large's), $large_calls calls per run"
echo
for shape in rankings unknown; do
  for side in library baseline; do
    run="large-$side-$shape"
    [ -z "$from" ] || [ -f "$out/$run.out" ] || continue  # kept before these runs existed
    if [ -z "$from" ]; then
      valgrind --tool=callgrind --toggle-collect='*measured_calls*' --callgrind-out-file="$out/$run.out" \
        "$bench" calls "$side-large-$shape" "$large_calls" >/dev/null 2>"$out/$run.log"
      echo "$large_calls" > "$out/$run.calls"
    fi
    [ "$side" = library ] && main='libquorvel_game' || main='qg_bench'
    split_costs "$out/$run.out" > "$out/$run.costs"
    summarise "$run" "$main" "$(cat "$out/$run.calls")" < "$out/$run.costs"
  done
done

if [ "$https" = 1 ]; then
  echo
  echo "over HTTPS: steady state (library and floor $tls_calls calls, baseline $tls_baseline_calls), then the"
  echo "first call of a process (after libcurl's global initialisation)"
  echo
  for call in read standings report; do
    https_run "https-library-$call" library "$call" "$tls_calls"
    https_run "https-floor-$call" floor "$call" "$tls_calls"
    https_run "https-baseline-$call" baseline "$call" "$tls_baseline_calls"
    https_run "https-first-library-$call" library "$call" 1 --first
    https_run "https-first-baseline-$call" baseline "$call" 1 --first
  done
  echo
  printf "%-10s %14s %14s %14s %12s %14s\n" "HTTPS" "library" "floor" "baseline" "lib/floor" "baseline/lib"
  for call in read standings report; do
    library="$(total_per_call "https-library-$call")"
    floor="$(total_per_call "https-floor-$call")"
    baseline="$(total_per_call "https-baseline-$call")"
    awk -v c="$call" -v l="$library" -v f="$floor" -v b="$baseline" \
      'BEGIN { printf "%-10s %14d %14d %14d %12.3f %14.1f\n", c, l, f, b, l / f, b / l }'
  done
fi

cat <<'EOF'

queue     the same call started on a call queue and the queue run (waiting in it) until it
          finished, one call at a time: start form, plan, multi handle, take
floor     (HTTPS) the baseline with the CA file parsed once into one store, installed in every
          connection through CURLOPT_SSL_CTX_FUNCTION; baseline keeps libcurl's defaults
total     every user-space instruction of the call (the kernel is not counted)
own code  the library's object (baseline: the benchmark's object) and the libc/libstdc++ work
          it calls directly (allocation, copies); split into:
  src/      the library's own source files (baseline: none; its code is in the benchmark)
  json      nlohmann/json code inlined into the object: parsing, lookups, destruction
  std       other inlined C++ standard library code
  runtime   libc and libstdc++ called from the object (malloc, free, memcpy, string compare)
libcurl   libcurl's own instructions; OpenSSL: libssl/libcrypto; other: libc called by
          libcurl, the dynamic loader, the benchmark's wrapper
EOF

# Where the library's own source spends, inclusive of what it calls.
json_type='nlohmann::json_abi_v3_11_2::basic_json<std::map, std::vector, std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, bool, long, unsigned long, double, std::allocator, nlohmann::json_abi_v3_11_2::adl_serializer, std::vector<unsigned char, std::allocator<unsigned char> > >'
string_type='std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >'
for call in read standings report; do
  echo
  echo "library-$call: functions of src/, inclusive Ir per call"
  callgrind_annotate --inclusive=yes --threshold=100 "$out/library-$call.out" 2>/dev/null |
    sed -e ':a' -e 's#/[^/ .][^/ ]*/\.\./#/#' -e 'ta' | grep -F " $root/src/" |
    awk -v calls="$calls" -v root="$root/" -v json="$json_type" -v str="$string_type" '
      { ir = $1; gsub(",", "", ir); line = substr($0, index($0, root) + length(root))
        sub(/ \[[^]]*\]$/, "", line)
        while ((i = index(line, json)) > 0) line = substr(line, 1, i - 1) "json" substr(line, i + length(json))
        while ((i = index(line, str)) > 0) line = substr(line, 1, i - 1) "std::string" substr(line, i + length(str))
        if (!(line in seen) && shown++ < 14) { seen[line] = 1; printf "%10d  %s\n", ir / calls, line } }'
done
