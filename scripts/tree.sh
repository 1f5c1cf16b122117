# Hands a step its build tree. Every tree is a configure preset of
# CMakePresets.json; this is the only place that configures one. Source it
# (it sources scripts/packages.sh), then:
#   build_folder [DIR]        sets builds, the folder every tree sits in
#                             (default: build; a relative one is taken from
#                             the top of the source tree)
#   tree PRESET [TARGET...]   installs the packages the preset's tree needs,
#                             configures it as builds/PRESET when it is not
#                             there (or the presets changed since), builds the
#                             targets (without any: the build preset's own
#                             targets, or everything) and sets tree_dir
#   tree_ctest PRESET [ARG...] runs ctest in builds/PRESET with the test
#                             preset's environment and filter, and the args
# Builds go through ccache: a repeated run, even from a new clone (paths are
# taken relative to it), compiles only what changed.
qg_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$qg_root/scripts/packages.sh"
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR="$qg_root" CCACHE_NOHASHDIR=true

# The Debian packages each tree builds with, by the names of
# scripts/packages.sh's lists.
declare -A QG_TREE_PACKAGES=(
  [ci]="BUILD TEST BENCH DOCS"
  [demo]="BUILD SIM"
  [asan]="BUILD TEST CLANG"
  [tsan]="BUILD TEST CLANG"
  [mingw]="BUILD WINDOWS"
)

build_folder() {  # [dir]
  builds="${1:-$qg_root/build}"
  case "$builds" in /*) ;; *) builds="$qg_root/$builds" ;; esac
  mkdir -p "$builds"
}

# What a tree needs besides packages: the MinGW tree's dependencies,
# cross-built once into a cache outside the clone (the preset reads their
# prefix from QG_WINDOWS_DEPS).
prepare_mingw() {
  [ -n "${QG_WINDOWS_DEPS:-}" ] && return
  QG_WINDOWS_DEPS="$("$qg_root/scripts/windows-deps.sh")"
  export QG_WINDOWS_DEPS
}

tree() {  # preset [target...]
  local preset="$1" list target packages=() targets=()
  shift
  [ -n "${QG_TREE_PACKAGES[$preset]:-}" ] || { echo "tree: no tree $preset" >&2; return 2; }
  [ -n "${builds:-}" ] || build_folder
  for list in ${QG_TREE_PACKAGES[$preset]}; do
    eval 'packages+=("${QG_'"$list"'_PACKAGES[@]}")'
  done
  "$qg_root/scripts/install-deps.sh" "${packages[@]}"
  if declare -F "prepare_$preset" >/dev/null; then "prepare_$preset"; fi
  tree_dir="$builds/$preset"
  mkdir -p "$tree_dir"
  if [ ! -f "$tree_dir/CMakeCache.txt" ] || [ "$qg_root/CMakePresets.json" -nt "$tree_dir/CMakeCache.txt" ]; then
    (cd "$qg_root" && cmake --preset "$preset" -B "$tree_dir") >"$tree_dir/configure.log" 2>&1 ||
      { cat "$tree_dir/configure.log" >&2; return 1; }
  fi
  if [ $# -eq 0 ]; then
    mapfile -t targets < <(read_preset build "$preset")
    set -- "${targets[@]}"
    targets=()
  fi
  echo "tree $preset in $tree_dir: building ${*:-everything}"
  for target in "$@"; do targets+=(--target "$target"); done
  cmake --build "$tree_dir" -j"$(nproc)" "${targets[@]}" >"$tree_dir/build.log" 2>&1 ||
    { tail -60 "$tree_dir/build.log" >&2; return 1; }
}

tree_ctest() {  # preset [ctest argument...]
  local preset="$1" line environment=() filter=()
  shift
  while IFS= read -r line; do
    case "$line" in
      "env "*) environment+=("${line#env }") ;;
      "include "*) filter=(-R "${line#include }") ;;
    esac
  done < <(read_preset test "$preset")
  env "${environment[@]}" ctest --test-dir "$builds/$preset" --output-on-failure --no-tests=error "${filter[@]}" "$@"
}

# What a build preset (its targets) or a test preset (its environment and
# filter) of CMakePresets.json says, a line each.
read_preset() {  # build|test preset
  cmake -DKIND="$1" -DPRESET="$2" -P "$qg_root/cmake/read_preset.cmake" 2>&1
}
