#!/usr/bin/env bash
# Every external command that the project's shell scripts call must come
# from a Debian package that the scripts install (scripts/packages.sh) or
# that every Debian system has (priority required), and must be where the
# scripts look for it: on the default PATH, or at the absolute path they
# call. scripts/commands.txt says which package gives which command; this
# check reads every script, finds the commands in command position and
# fails naming the command and the script when one is not declared there, is
# declared for a package the scripts do not install, or is not where the
# installed package puts it.
#
# What it cannot see: a command whose name is only known when the script
# runs ("$wine" ...); those are declared in commands.txt by their absolute
# path and checked there.
# Usage: scripts/check-commands.sh [SCRIPT...]   (default: every script)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
table="${QG_COMMANDS_TABLE:-$root/scripts/commands.txt}"
cd "$root"
if [ $# -eq 0 ]; then
  shopt -s globstar nullglob
  scripts=()
  for script in .ci/run scripts/*.sh examples/**/*.sh tests/**/*.sh sim/**/*.sh; do
    case "$script" in tests/commands/*) ;; *) scripts+=("$script") ;; esac   # the refusal fixtures
  done
  set -- "${scripts[@]}"
fi

# Bash reads each script for us: wrapped in a function that is only
# defined, never run, `declare -f` prints it back without comments and with
# one command a line; the awk tokenizer below then finds command positions.
normalise() {
  bash -c 'eval "__qg_script() {
$(cat "$1")
}" && declare -f __qg_script' _ "$1"
}

# Prints each command called, a line each, and each function the script
# defines as "=name", so that calls of the scripts' own functions are not
# taken for commands.
read -r -d '' tokenizer <<'AWK' || true
function flush_word(l) {
  if (started[l]) {
    if (skipnext[l]) skipnext[l] = 0
    else { n[l]++; words[l, n[l]] = word[l]; expanded[l, n[l]] = expn[l] }
  }
  word[l] = ""; started[l] = 0; expn[l] = 0
}
function flush_segment(l,    k) {
  flush_word(l)
  if (n[l] > 0) command_of(l)
  for (k = 1; k <= n[l]; k++) { delete words[l, k]; delete expanded[l, k] }
  n[l] = 0; skipnext[l] = 0
}
function is_assignment(w) { return w ~ /^[A-Za-z_][A-Za-z0-9_]*(\[[^]]*\])?\+?=/ }
function command_of(l,    k, w, name) {
  k = 1
  while (k <= n[l]) {
    w = words[l, k]
    if (is_assignment(w)) {
      # A name set to a plain word stands for it where a command is called
      # through it ("$triplet-gcc", "$wine").
      if (!expanded[l, k] && w !~ /\(\)$/) {
        name = substr(w, 1, index(w, "=") - 1)
        if (!(name in literal)) literal[name] = substr(w, index(w, "=") + 1)
      }
      k++; continue
    }
    if (expanded[l, k] && match(w, /^\$\{?[A-Za-z_][A-Za-z0-9_]*\}?/)) {
      name = substr(w, 1, RLENGTH); gsub(/[${}]/, "", name)
      if (name in literal && substr(w, RLENGTH + 1) !~ /\$/) { w = literal[name] substr(w, RLENGTH + 1); expanded[l, k] = 0 }
    }
    if (w in keyword) { k++; continue }
    if (w in nocommand) return
    if (expanded[l, k] && w ~ /^\$\{[A-Za-z_][A-Za-z0-9_]*\[[@*]\]\}$/) { k++; continue }
    if (expanded[l, k]) return
    if (w == "trap") { if (k + 1 <= n[l] && words[l, k + 1] !~ /^-/) scan(words[l, k + 1]); return }
    if (w in builtin) return
    if (w in wrapper) {
      if (!(w in shellword)) print w
      k++
      while (k <= n[l] && words[l, k] ~ /^-/) {
        if ((w "," words[l, k]) in takes_arg) k++
        k++
      }
      if (w == "timeout") k++
      continue
    }
    if (w ~ /\// && w !~ /^\//) return
    print w
    return
  }
}
# One level per nested command list: $( ), ( ), <( ).
function scan(text,    i, c, d, l, m, delim, rest) {
  l = ++depth
  n[l] = 0; word[l] = ""; started[l] = 0; expn[l] = 0; dq[l] = 0; skipnext[l] = 0
  for (i = 1; i <= length(text); i++) {
    c = substr(text, i, 1); d = substr(text, i, 2)
    if (dq[l]) {
      if (c == "\\") { word[l] = word[l] substr(text, i + 1, 1); i++ }
      else if (c == "\"") dq[l] = 0
      else if (d == "$(" && substr(text, i, 3) != "$((") {
        expn[l] = 1; started[l] = 1
        i = scan_nested(text, i + 2)
      } else { if (c == "$") expn[l] = 1; word[l] = word[l] c }
      continue
    }
    if (c == " " || c == "\t") { flush_word(l); continue }
    if (c == "\n") {
      flush_segment(l)
      if (heredoc != "") {
        rest = substr(text, i + 1)
        m = index(rest, "\n" heredoc "\n")
        if (substr(rest, 1, length(heredoc) + 1) == heredoc "\n") m = 0
        else if (m == 0) { i = length(text); continue }
        i += m + length(heredoc) + 1
        heredoc = ""
      }
      continue
    }
    if (c == "\\") { if (substr(text, i + 1, 1) != "\n") word[l] = word[l] substr(text, i + 1, 1); started[l] = 1; i++; continue }
    if (c == "'") {
      m = index(substr(text, i + 1), "'")
      word[l] = word[l] substr(text, i + 1, m - 1); started[l] = 1; i += m; continue
    }
    if (c == "\"") { dq[l] = 1; started[l] = 1; continue }
    if (substr(text, i, 3) == "$((") { i = skip_parens(text, i + 3, 2); expn[l] = 1; started[l] = 1; word[l] = word[l] "$"; continue }
    if (d == "$(") { expn[l] = 1; started[l] = 1; i = scan_nested(text, i + 2); continue }
    if (d == "${") {
      m = index(substr(text, i), "}")
      word[l] = word[l] substr(text, i, m); expn[l] = 1; started[l] = 1; i += m - 1; continue
    }
    if (c == "$") { expn[l] = 1; started[l] = 1; word[l] = word[l] c; continue }
    if (d == "<(" || d == ">(") { flush_word(l); i = scan_nested(text, i + 2); continue }
    # An array assignment's list is data, not a command.
    if (c == "(" && started[l] && word[l] ~ /=$/) { i = skip_parens(text, i + 1, 1); word[l] = word[l] "()"; continue }
    if (d == "()") {
      flush_word(l)
      if (n[l] == 1) print "=" words[l, 1]
      else if (n[l] == 2 && words[l, 1] == "function") print "=" words[l, 2]
      n[l] = 0; i++; continue
    }
    if (d == "((") { flush_segment(l); i = skip_parens(text, i + 2, 2); continue }
    if (c == "(") { flush_segment(l); i = scan_nested(text, i + 1); continue }
    if (c == ")") {
      if (paren[l]) { flush_segment(l); depth--; return i }
      # A case pattern: not a command.
      word[l] = ""; started[l] = 0; n[l] = 0; continue
    }
    if (c == "|" && !paren[l]) {
      # Alternatives of a case pattern ("a | b)"): not a pipe.
      rest = substr(text, i + 1); rest = substr(rest, 1, index(rest "\n", "\n") - 1)
      if (rest ~ /\)[ \t]*$/ && rest !~ /[(]/) { word[l] = ""; started[l] = 0; n[l] = 0; i += length(rest); continue }
    }
    if (c == ";" || c == "|" || c == "&") { flush_segment(l); continue }
    if (c == "<" || c == ">") {
      if (word[l] ~ /^[0-9]+$/ && !expn[l]) { word[l] = ""; started[l] = 0 } else flush_word(l)
      if (substr(text, i, 3) == "<<<") { i += 2; skipnext[l] = 1; continue }
      if (d == "<<") {
        i += 2; if (substr(text, i, 1) == "-") i++
        while (substr(text, i, 1) == " ") i++
        delim = ""
        while (i <= length(text) && substr(text, i, 1) !~ /[ \n;|&]/) { delim = delim substr(text, i, 1); i++ }
        gsub(/['"]/, "", delim); heredoc = delim; i--; continue
      }
      while (substr(text, i + 1, 1) ~ /[<>|]/) i++
      if (substr(text, i + 1, 1) == "&") {
        i++
        if (substr(text, i + 1, 1) ~ /[0-9-]/) { while (substr(text, i + 1, 1) ~ /[0-9-]/) i++; continue }
      }
      skipnext[l] = 1; continue
    }
    word[l] = word[l] c; started[l] = 1
  }
  flush_segment(l)
  depth--
  return i
}
function scan_nested(text, from,    l, r) {
  l = depth + 1; paren[l] = 1
  r = scan(substr(text, from))
  paren[l] = 0
  return from + r - 1
}
function skip_parens(text, from, open,    i, c) {
  for (i = from; i <= length(text); i++) {
    c = substr(text, i, 1)
    if (c == "(") open++
    else if (c == ")" && --open == 0) return i
  }
  return i
}
BEGIN {
  split("if then else elif fi do done while until ! { } time esac in", a); for (k in a) keyword[a[k]] = 1
  split("for select case local export declare readonly typeset [ [[ test eval . source return exit unset", a)
  for (k in a) nocommand[a[k]] = 1
  split("echo printf read cd pwd true false shift set wait kill hash type getopts let ulimit umask " \
        "mapfile readarray break continue pushd popd dirs shopt alias caller jobs disown : builtin compgen", a)
  for (k in a) builtin[a[k]] = 1
  split("exec command nice timeout sudo env xargs nohup setsid", a); for (k in a) wrapper[a[k]] = 1
  split("exec command", a); for (k in a) shellword[a[k]] = 1
  split("nice,-n timeout,-s timeout,-k xargs,-I xargs,-n xargs,-P xargs,-d xargs,-L xargs,-s xargs,-a xargs,-E", a)
  for (k in a) takes_arg[a[k]] = 1
  depth = 0; heredoc = ""
}
{ text = text $0 "\n" }
END { scan(text) }
AWK

packages_listed() {
  (
    . "$root/scripts/packages.sh"
    for name in $(compgen -A variable QG_ | grep '_PACKAGES$'); do
      eval 'printf "%s\n" "${'"$name"'[@]}"'
    done
  ) | sort -u
}
listed="$(packages_listed)"

declare -A package_of path_of
while read -r command packages path; do
  case "$command" in ''|'#'*) continue ;; esac
  package_of[$command]="$packages"
  path_of[$command]="${path:-}"
done < "$table"

failures=0
fail() { echo "check-commands: $*" >&2; failures=$((failures + 1)); }
default_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

# One dpkg question for every package and one for every path: asked one
# at a time they take a minute.
declare -A priority status owners location names_of
mapfile -t candidates < <(printf '%s\n' "${package_of[@]}" | tr '|' '\n' | sort -u)
while read -r package prio state; do
  priority[$package]="$prio"; status[$package]="$state"
done < <(dpkg-query -W -f='${Package} ${Priority} ${db:Status-Abbrev}\n' "${candidates[@]}" 2>/dev/null || true)
paths=()
for command in "${!package_of[@]}"; do
  found="${path_of[$command]:-$(PATH="$default_path" command -v "$command" || true)}"
  location[$command]="$found"
  [ -n "$found" ] && [ -e "$found" ] || continue
  # With /usr merged, dpkg knows many commands by their /bin or /sbin name,
  # and a link by the name of what it leads to.
  real="$(readlink -f "$found")"
  names_of[$command]="$found ${found#/usr} $real ${real#/usr}"
  paths+=($found "${found#/usr}" "$real" "${real#/usr}")
done
while IFS= read -r line; do
  path="${line#*: }"
  for owner in $(sed 's/, /\n/g' <<<"${line%%: *}"); do owners[$path]+=" ${owner%%:*}"; done
done < <(dpkg -S "${paths[@]}" 2>/dev/null || true)

# Each declared command: its package is installed by the scripts, and the
# installed package puts the command where the scripts call it.
checked=0
for command in "${!package_of[@]}"; do
  IFS='|' read -r -a packages <<<"${package_of[$command]}"
  available=() present=()
  for package in "${packages[@]}"; do
    if grep -qx "$package" <<<"$listed" || [ "${priority[$package]:-}" = required ]; then
      available+=("$package")
      [ "${status[$package]:-}" = ii ] && present+=("$package")
    fi
  done
  if [ ${#available[@]} -eq 0 ]; then
    fail "$command: package ${package_of[$command]} is not installed by scripts/packages.sh's lists"
    continue
  fi
  [ ${#present[@]} -gt 0 ] || continue   # not installed here: checked where it is
  checked=$((checked + 1))
  if [ -z "${names_of[$command]:-}" ]; then
    fail "$command: not found on the default PATH (${present[*]} puts it elsewhere: call it by its absolute path)"
    continue
  fi
  owned=""
  for name in ${names_of[$command]}; do
    for package in "${present[@]}"; do [[ " ${owners[$name]:-} " == *" $package "* ]] && owned=1; done
  done
  [ -n "$owned" ] || fail "$command: ${location[$command]} does not come from ${present[*]}"
done

# Each script: every command it calls is declared, and one declared by its
# absolute path is called by that path.
declare -A functions
calls="$(for script in "$@"; do normalise "$script" | awk "$tokenizer" | sed "s|^|$script\t|"; done)"
while IFS=$'\t' read -r script command; do
  [[ "$command" == =* ]] && functions[${command#=}]=1
done <<<"$calls"
while IFS=$'\t' read -r script command; do
  [ -n "$command" ] || continue
  [[ "$command" == =* ]] && continue
  [ -n "${functions[$command]:-}" ] && continue
  if [[ "$command" == /* ]]; then
    found=""
    for name in "${!path_of[@]}"; do [ "${path_of[$name]}" = "$command" ] && found=1; done
    [ -n "$found" ] || fail "$script calls $command, which scripts/commands.txt does not declare"
  elif [ -z "${package_of[$command]:-}" ]; then
    fail "$script calls $command, which scripts/commands.txt does not declare"
  elif [ -n "${path_of[$command]}" ]; then
    fail "$script calls $command by name; it is off the PATH: call ${path_of[$command]}"
  fi
done < <(sort -u <<<"$calls")

if [ "$failures" -ne 0 ]; then
  echo "check-commands: $failures problem(s)" >&2
  exit 1
fi
echo "check-commands: $# scripts, ${#package_of[@]} commands declared, $checked verified against the installed packages"
