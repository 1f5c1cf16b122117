#!/usr/bin/env bash
# Cross-builds the Windows x86-64 dependencies from Debian's own sources into
# a prefix outside the clone, and prints that prefix:
#   libcrypto (OpenSSL, static), libcurl (static, Schannel for TLS),
#   GoogleTest and GoogleMock (static), nlohmann/json and cpp-httplib headers.
# The prefix is named after the source package versions, the compiler and
# this script with the toolchain file, so a repeated run reuses it and any
# change rebuilds. Adds a deb-src entry when the machine has none.
# Usage: scripts/windows-deps.sh          (packages: scripts/windows.sh installs them)
#   QG_WINDOWS_CACHE=DIR   where prefixes are kept
#                          (default /var/cache/quorvel-game-win, ~/.cache/... when not root)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
triplet=x86_64-w64-mingw32
if [ "$(id -u)" -eq 0 ]; then
  cache="${QG_WINDOWS_CACHE:-/var/cache/quorvel-game-win}"
else
  cache="${QG_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvel-game-win}"
fi
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
say() { echo "windows-deps: $*" >&2; }

# Only libcrypto is built. It loads no configuration file by itself, and its
# built-in directories are absolute Windows ones (admin-owned), never the
# drive-relative /usr/local a MinGW build would otherwise name (Configure
# takes only Unix paths, so they are given to make).
openssl_dirs=("OPENSSLDIR=C:/Program Files/Common Files/SSL"
  "ENGINESDIR=C:/Program Files/quorvel-game/engines-3" "MODULESDIR=C:/Program Files/quorvel-game/ossl-modules")
# no-bulk leaves out what a client of HTTPS services never uses (engines,
# DSO loading, legacy ciphers, file names in errors...); SHA-2, the random
# generator and base64 stay.
openssl_options=(mingw64 no-bulk no-tests no-module no-legacy)
# HTTP and HTTPS only; trust comes from the Windows certificate store
# (Schannel), never from a bundle or directory path.
curl_options=(-DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF
  -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_ZLIB=OFF
  -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF
  -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DENABLE_UNIX_SOCKETS=OFF
  -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_CA_FALLBACK=OFF)

# apt-get source needs a deb-src entry: mirror every Debian deb entry.
ensure_deb_src() {
  if grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  say "adding deb-src entries for Debian's sources"
  local list=/etc/apt/sources.list.d/quorvel-game-deb-src.sources
  {
    for file in /etc/apt/sources.list.d/*.sources; do
      [ -e "$file" ] || continue
      # deb822 paragraphs whose URIs are Debian's, with Types: deb-src.
      awk 'BEGIN { RS = ""; ORS = "\n\n" }
           /URIs:[^\n]*debian/ && /Types:[^\n]*deb/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$file"
    done
    if [ -f /etc/apt/sources.list ]; then
      grep -E '^deb [^#]*debian' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
        while read -r _ uri suite components; do
          printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n\n' "$uri" "$suite" "$components"
        done
    fi
  } | "${sudo_cmd[@]}" tee "$list" >/dev/null
  "${sudo_cmd[@]}" apt-get update -qq
}

# Fetches a source package into $cache/sources once and prints its .dsc
# name: the newest version the mirror actually serves (a security update's
# sources can lag behind its binaries).
fetch_source() {
  local package="$1" version dsc
  mkdir -p "$cache/sources"
  for version in $(apt-cache showsrc --only-source "$package" | awk '/^Version:/ { print $2 }' | sort -Vru); do
    dsc="${package}_${version#*:}.dsc"
    if [ -f "$cache/sources/$dsc.fetched" ] ||
       (cd "$cache/sources" && apt-get source --download-only -qq "$package=$version" >/dev/null 2>&1 &&
        touch "$dsc.fetched"); then
      echo "$dsc"
      return
    fi
  done
  say "cannot fetch the sources of $package"
  return 1
}

ensure_deb_src
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
[ -n "$(apt-cache showsrc --only-source openssl 2>/dev/null)" ] || "${sudo_cmd[@]}" apt-get update -qq
openssl_dsc="$(fetch_source openssl)"
curl_dsc="$(fetch_source curl)"
httplib_dsc="$(fetch_source cpp-httplib)"
googletest_version="$(dpkg-query -W -f='${Version}' googletest)"
json_version="$(dpkg-query -W -f='${Version}' nlohmann-json3-dev)"
compiler_version="$($triplet-g++-posix -dumpfullversion)"

key="$( { echo "$openssl_dsc $curl_dsc $httplib_dsc googletest $googletest_version json $json_version"
          echo "gcc $compiler_version"; cat "$0" "$toolchain"; } | sha256sum | cut -c1-16)"
prefix="$cache/deps-$key"
if [ -f "$prefix/.complete" ]; then
  say "cached: $prefix"
  echo "$prefix"
  exit 0
fi

say "building into $prefix ($openssl_dsc, $curl_dsc, $httplib_dsc, googletest $googletest_version)"
start=$(date +%s)
# One work folder for every key, so ccache finds the same paths again.
work="$cache/work"
rm -rf "$work" "$prefix.partial"
mkdir -p "$work" "$prefix.partial"
staging="$prefix.partial"
cd "$work"
jobs="$(nproc)"
launcher=()
command -v ccache >/dev/null && launcher=(ccache)

log="$work/sources.log"
for dsc in "$openssl_dsc" "$curl_dsc" "$httplib_dsc"; do
  dpkg-source -x "$cache/sources/$dsc" >>"$log" 2>&1 || { tail -40 "$log" >&2; exit 1; }
done

build_openssl() {
  cd "$work"/openssl-*/
  ./Configure "${openssl_options[@]}" \
    CC="${launcher[*]} $triplet-gcc-posix" AR=$triplet-ar RANLIB=$triplet-ranlib RC=$triplet-windres
  make -j"$jobs" "${openssl_dirs[@]}" build_generated
  make -j"$jobs" "${openssl_dirs[@]}" libcrypto.a
  mkdir -p "$staging/lib" "$staging/include"
  cp libcrypto.a "$staging/lib/"
  cp -r include/openssl "$staging/include/"
}
build_curl() {
  cmake -S "$(echo "$work"/curl-*/)" -B "$work/curl-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$staging" \
    -DCMAKE_C_COMPILER_LAUNCHER="${launcher[*]}" -DCMAKE_C_FLAGS="-ffile-prefix-map=$work=." \
    "${curl_options[@]}"
  cmake --build "$work/curl-build" -j"$jobs"
  cmake --install "$work/curl-build"
}
build_gtest() {
  cmake -S /usr/src/googletest -B "$work/gtest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$staging" \
    -DCMAKE_CXX_COMPILER_LAUNCHER="${launcher[*]}" -Dgtest_disable_pthreads=ON
  cmake --build "$work/gtest-build" -j"$jobs"
  cmake --install "$work/gtest-build"
}
# The three are independent: built side by side, libcurl's long serial
# configure (some two hundred compiler checks) overlaps OpenSSL's build
# instead of leaving a core idle.
say "OpenSSL libcrypto, libcurl with Schannel, GoogleTest, side by side"
pids=()
for part in openssl curl gtest; do
  (set -e; "build_$part") >"$work/$part.log" 2>&1 &
  pids+=("$part:$!")
done
failed=0
for entry in "${pids[@]}"; do
  part="${entry%%:*}"
  if wait "${entry#*:}"; then
    say "$part built after $(( $(date +%s) - start )) s"
  else
    say "$part failed; the end of its log:"; tail -40 "$work/$part.log" >&2; failed=1
  fi
done
[ "$failed" = 0 ] || exit 1

say "headers: nlohmann/json, cpp-httplib"
mkdir -p "$staging/include" "$staging/share/cmake"
cp -r /usr/include/nlohmann "$staging/include/"
cp -r /usr/share/cmake/nlohmann_json "$staging/share/cmake/"
# The source package's single header (Debian's binary package splits it).
cp "$work"/cpp-httplib-*/httplib.h "$staging/include/"

# The installs wrote the staging folder into their pkg-config and CMake
# files; they must name the folder the prefix is renamed to.
{ grep -rlIF "$staging" "$staging" || true; } | while read -r file; do sed -i "s|$staging|$prefix|g" "$file"; done
if grep -rlIF "$staging" "$staging" >&2; then say "these files still name $staging"; exit 1; fi
touch "$staging/.complete"
rm -rf "$prefix"
mv "$staging" "$prefix"
rm -rf "$work"
say "built in $(( $(date +%s) - start )) s"
echo "$prefix"
