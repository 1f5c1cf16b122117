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
# runs ("$1", a name set from a substitution); a plain one ("$wine", set to
# /usr/lib/wine/wine64) is followed.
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
# Stage 1, blank(): the script's structure, its data blanked out. Quoted
# separators and spaces, single-quoted text, arithmetic and here-documents
# become "%" (a word holding one is data); "$name" stays, so that a
# command named through a plain variable ("$wine") is found; an array
# expansion "${a[@]}" becomes "@" (a command's prefix: "${sudo[@]}"
# apt-get); a redirection becomes " >" (its target is the next word).
# The text of every command substitution and trap is appended as lines
# of its own: its commands count too.
function closing(text, i, lp, rp,    depth, c) {  # the rp matching the lp before i
  for (depth = 1; i <= length(text); i++) {
    c = substr(text, i, 1)
    if (c == lp) depth++
    else if (c == rp && --depth == 0) return i
  }
  return i
}
function expansion(inner,    r) {  # the text of a ${...}
  if (inner ~ /\$\(/) { r = blank(inner); later = later "\n" r }
  if (inner ~ /^[A-Za-z_][A-Za-z0-9_]*$/) return "$" inner
  return inner ~ /\[@\]$/ ? "@" : "%"
}
function blank(text,    buf, sp, ctx, parens, i, c, d, m, heredoc, rest, r) {
  sp = 1; ctx[1] = "t"; parens[1] = 0; buf[1] = ""
  for (i = 1; i <= length(text); i++) {
    c = substr(text, i, 1); d = substr(text, i, 2)
    if (d == "${") { m = closing(text, i + 2, "{", "}"); buf[sp] = buf[sp] expansion(substr(text, i + 2, m - i - 2)); i = m; continue }
    if (d == "$(" && substr(text, i, 3) != "$((") { ctx[++sp] = "s"; parens[sp] = 0; buf[sp] = ""; i++; continue }
    if (ctx[sp] == "q") {                              # inside "..."
      if (c == "\\") { buf[sp] = buf[sp] "%"; i++ }
      else if (c == "\"") { c = buf[sp] == "" ? "%" : buf[sp]; sp--; buf[sp] = buf[sp] c }
      else buf[sp] = buf[sp] (c ~ /[A-Za-z0-9_.\/+=:,$-]/ ? c : "%")
      continue
    }
    if (c == "\n" && heredoc != "") {                  # past the here-document
      rest = substr(text, i + 1); m = index(rest, "\n" heredoc "\n")
      i = substr(rest, 1, length(heredoc) + 1) == heredoc "\n" ? i + length(heredoc) + 1 : (m ? i + m + length(heredoc) : length(text))
      heredoc = ""; buf[sp] = buf[sp] "\n"; continue
    }
    if (c == "'") {
      m = index(substr(text, i + 1), "'")
      if (buf[sp] ~ /(^|[ \n])trap $/) { r = blank(substr(text, i + 1, m - 1)); later = later "\n" r }
      buf[sp] = buf[sp] "%"; i += m
    }
    else if (c == "\"") { ctx[++sp] = "q"; buf[sp] = "" }
    else if (c == "\\") { buf[sp] = buf[sp] "%"; i++ }
    else if (substr(text, i, 3) == "$((" || d == "((") { i = closing(text, i + 2, "(", ")") + 1; buf[sp] = buf[sp] "%" }
    else if (d == "<(" || d == ">(") { ctx[++sp] = "s"; parens[sp] = 0; buf[sp] = ""; i++ }
    else if (d == "=(") { i = closing(text, i + 2, "(", ")"); buf[sp] = buf[sp] "=%" }
    else if (d == "()") { buf[sp] = buf[sp] " ()"; i++ }
    else if (c == "(") { parens[sp]++; buf[sp] = buf[sp] "\n" }
    else if (c == ")") {
      if (parens[sp] > 0) { parens[sp]--; buf[sp] = buf[sp] "\n" }
      else if (sp > 1) { later = later "\n" buf[sp]; sp--; buf[sp] = buf[sp] "%" }
      else sub(/[^\n]*$/, "", buf[sp])                 # a case pattern's end: the pattern is data
    } else if (d == "<<" && substr(text, i, 3) != "<<<") {
      match(substr(text, i + 2), /^-?[ ]*['"]?[A-Za-z_0-9]+/)
      heredoc = substr(text, i + 2, RLENGTH); gsub(/[-'" ]/, "", heredoc)
      i += 1 + RLENGTH; buf[sp] = buf[sp] "%"
    } else if (c == "<" || c == ">" || d == "&>") {
      sub(/[0-9]+$/, "", buf[sp])                      # the descriptor of 2> and the like
      match(substr(text, i), /^&?[<>]+&?[0-9-]*/)
      buf[sp] = buf[sp] (substr(text, i, RLENGTH) ~ /&[0-9-]+$/ ? " " : " > "); i += RLENGTH - 1
    } else buf[sp] = buf[sp] c
  }
  return buf[1]
}
# Stage 2: the first word of each command, past assignments, keywords,
# prefixes and wrappers; "=name" for each function defined.
function command_of(words, n,    k, w, name) {
  if (words[1] == "function") { for (k = 1; k < n; k++) words[k] = words[k + 1]; n-- }
  if (n == 2 && words[2] == "()") { print "=" words[1]; return }
  for (k = 1; k <= n; k++) {
    w = words[k]
    if (w == ">") { k++; continue }
    if (w ~ /^[A-Za-z_][A-Za-z0-9_]*(\[[^]]*\])?\+?=/) {
      # A name set to a plain word stands for it: "$triplet-gcc", "$wine".
      name = substr(w, 1, index(w, "=") - 1)
      if (w !~ /[%@$]/ && !(name in literal)) literal[name] = substr(w, index(w, "=") + 1)
      continue
    }
    if (match(w, /^\$[A-Za-z_][A-Za-z0-9_]*/) && substr(w, 2, RLENGTH - 1) in literal)
      w = literal[substr(w, 2, RLENGTH - 1)] substr(w, RLENGTH + 1)
    if (w in keyword || w ~ /@/) continue
    if (w == "trap") { if (words[k + 1] !~ /^-|[%$]/) print words[k + 1]; return }
    if (w in nocommand || w ~ /[%$]/ || (w ~ /\// && w !~ /^\//)) return
    if (w in wrapper) {
      if (!(w in shellword)) print w
      while (k < n && words[k + 1] ~ /^-/) k += ((w "," words[k + 1]) in takes_arg) ? 2 : 1
      if (w == "timeout") k++
      continue
    }
    print w
    return
  }
}
BEGIN {
  split("if then else elif fi do done while until ! { } time in esac", a); for (k in a) keyword[a[k]] = 1
  split("for select case local export declare readonly typeset [ [[ test eval . source return exit unset " \
        "echo printf read cd pwd true false shift set wait kill hash type getopts let ulimit umask " \
        "mapfile readarray break continue pushd popd dirs shopt alias caller jobs disown : builtin compgen", a)
  for (k in a) nocommand[a[k]] = 1
  split("exec command nice timeout sudo env xargs nohup setsid", a); for (k in a) wrapper[a[k]] = 1
  split("exec command", a); for (k in a) shellword[a[k]] = 1
  split("nice,-n timeout,-s timeout,-k xargs,-I xargs,-n xargs,-P xargs,-d xargs,-L xargs,-s xargs,-a xargs,-E", a)
  for (k in a) takes_arg[a[k]] = 1
}
{ text = text $0 "\n" }
END {
  text = blank(text) later
  n = split(text, segments, /[\n;|&]/)
  for (s = 1; s <= n; s++) {
    m = 0; split(segments[s], parts, /[ \t]+/)
    delete words
    for (k = 1; k in parts; k++) if (parts[k] != "") words[++m] = parts[k]
    if (m > 0) command_of(words, m)
  }
}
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

# Only scripts/tree.sh configures a tree of this project: a step that did
# it itself made its tree depend on which step ran first.
for script in "$@"; do
  [ "$script" != scripts/tree.sh ] || continue
  if grep -qE 'cmake +(--preset|-S +"?\$\{?q?g?_?root\b)' "$script"; then
    fail "$script configures a build tree itself: get it from tree (scripts/tree.sh)"
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "check-commands: $failures problem(s)" >&2
  exit 1
fi
echo "check-commands: $# scripts, ${#package_of[@]} commands declared, $checked verified against the installed packages"
