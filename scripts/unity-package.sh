#!/usr/bin/env bash
# The Unity package (UPM) com.quorvel.game: assembles csharp/ with the two
# native libraries into <build-dir>/csharp/package/com.quorvel.game/, checks
# that every file and folder Unity imports there has a .meta, that every
# .meta has its file, and that no GUID repeats, then packs it with npm into
# <build-dir>/csharp/com.quorvel.game-<version>.tgz and checks that the
# tarball holds exactly the assembled files. The package's version must be
# the library's (CMakeLists.txt). Takes libquorvel_game.so from the build
# folder's ci tree and quorvel_game.dll from its mingw tree, building them
# there when needed.
# Usage: scripts/unity-package.sh [build-folder]   (default: build)
#        scripts/unity-package.sh --new-meta
#          writes a .meta with a new GUID for each file and folder of csharp/
#          that has none (commit them: GUIDs must never change)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/tree.sh"
name=com.quorvel.game

# What Unity leaves alone: hidden names and names ending in ~ (with all
# below them), and the .meta files themselves.
imported() {  # folder: prints each path below it that Unity imports
  (cd "$1" && find . -mindepth 1 \( -name '.*' -o -name '*~' \) -prune -o ! -name '*.meta' -print | sed 's|^\./||' | sort)
}

# The importer of each kind of asset, as Unity writes it.
importer_of() {  # path (relative), absolute path
  if [ -d "$2" ]; then echo folder; return; fi
  case "$1" in
    package.json) echo PackageManifestImporter ;;
    *.cs) echo MonoImporter ;;
    *.asmdef) echo AssemblyDefinitionImporter ;;
    *.md | *.json | *.txt | *.xml) echo TextScriptImporter ;;
    *) echo DefaultImporter ;;
  esac
}
write_meta() {  # path (relative), absolute path
  local importer guid
  importer="$(importer_of "$1" "$2")"
  guid="$(tr -d '-' </proc/sys/kernel/random/uuid)"
  {
    echo "fileFormatVersion: 2"
    echo "guid: $guid"
    case "$importer" in
      folder) printf 'folderAsset: yes\nDefaultImporter:\n' ;;
      MonoImporter) printf 'MonoImporter:\n  externalObjects: {}\n  serializedVersion: 2\n  defaultReferences: []\n  executionOrder: 0\n  icon: {instanceID: 0}\n' ;;
      *) printf '%s:\n  externalObjects: {}\n' "$importer" ;;
    esac
    [ "$importer" = folder ] && printf '  externalObjects: {}\n'
    printf '  userData: \n  assetBundleName: \n  assetBundleVariant: \n'
  } >"$2.meta"
  echo "new $2.meta ($importer)"
}

if [ "${1:-}" = --new-meta ]; then
  imported "$root/csharp" | while IFS= read -r path; do
    [ -e "$root/csharp/$path.meta" ] || write_meta "$path" "$root/csharp/$path"
  done
  exit 0
fi

build_folder "${1:-}"
out="$builds/csharp"
package="$out/package/$name"

check_metas() {  # folder
  local problems=0 path guid
  while IFS= read -r path; do
    [ -f "$1/$path.meta" ] || { echo "no .meta: $path (scripts/unity-package.sh --new-meta writes one)" >&2; problems=$((problems + 1)); }
  done < <(imported "$1")
  while IFS= read -r path; do
    [ -e "$1/${path%.meta}" ] || { echo "a .meta without its file: $path" >&2; problems=$((problems + 1)); }
    [ "$(grep -cE '^guid: [0-9a-f]{32}$' "$1/$path")" = 1 ] ||
      { echo "not one GUID of 32 lower-case hex digits: $path" >&2; problems=$((problems + 1)); }
  done < <(cd "$1" && find . -mindepth 1 \( -name '.*' -o -name '*~' \) -prune -o -name '*.meta' -print | sed 's|^\./||')
  while IFS= read -r guid; do
    echo "GUID $guid is used by more than one .meta: $(cd "$1" && grep -rl --include='*.meta' "^guid: $guid$" . | tr '\n' ' ')" >&2
    problems=$((problems + 1))
  done < <(cd "$1" && find . -name '*.meta' -exec sed -n 's/^guid: //p' {} + | sort | uniq -d)
  [ "$problems" -eq 0 ] || { echo "unity-package: $problems problem(s) with .meta files" >&2; return 1; }
  echo ".meta files: $(cd "$1" && find . -name '*.meta' | wc -l), every imported file and folder has one, no GUID repeats"
}

# One version: the library's.
version="$(sed -n 's/^project(quorvel_game VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
package_version="$(sed -n 's/^  "version": "\(.*\)",$/\1/p' "$root/csharp/package.json")"
if [ -z "$version" ] || [ "$version" != "$package_version" ]; then
  echo "csharp/package.json has version '$package_version', the library (CMakeLists.txt) '$version'" >&2
  exit 1
fi

tree ci quorvel_game
so="$tree_dir/libquorvel_game.so"
tree mingw quorvel_game
dll="$tree_dir/bin/quorvel_game.dll"

# The XML documentation is left out: Unity compiles the package from its
# sources and reads their comments itself.
rm -rf "$out/package"
mkdir -p "$package"
(cd "$root/csharp" && find . -mindepth 1 -maxdepth 1 ! -name '.*' -exec cp -R {} "$package/" \;)
# Its debugging sections are most of its size.
strip --strip-debug -o "$package/Runtime/Plugins/x86_64/libquorvel_game.so" "$so"
cp "$dll" "$package/Runtime/Plugins/x86_64/quorvel_game.dll"
check_metas "$package"

command -v npm >/dev/null || "$root/scripts/install-deps.sh" "${QG_NODE_PACKAGES[@]}"
tarball="$out/$name-$version.tgz"
rm -f "$tarball"
(cd "$package" && npm pack --silent --pack-destination "$out" >/dev/null)
[ -f "$tarball" ] || { echo "npm pack made no $tarball" >&2; exit 1; }
# npm leaves out some names of its own accord (.npmignore rules, .git):
# the tarball must hold exactly what was assembled.
if ! diff <(cd "$package" && find . -type f | sed 's|^\./|package/|' | sort) <(tar -tzf "$tarball" | sort); then
  echo "the tarball's entries (>) differ from the assembled package's files (<)" >&2
  exit 1
fi
echo "$tarball: $(stat -c %s "$tarball") bytes, $(tar -tzf "$tarball" | wc -l) files"
