# Installs the test tools of tests/interop/package.json (pinned versions) from
# the npm registry into a cache folder outside the clone, and Node.js from
# Debian when node or npm is missing. npm never downloads a browser: the
# browser tests drive Debian's Chromium with puppeteer-core.
# Source it (it sources scripts/packages.sh), then:
#   install_npm_packages ROOT   sets npm_cache to the folder holding node_modules
#   QG_NPM_CACHE=dir            npm cache folder; the packages go into dir/interop
#                               (default ~/.cache/quorvel-game/npm)
. "$(dirname "${BASH_SOURCE[0]}")/packages.sh"

install_npm_packages() {
  local root="$1"
  npm_cache="${QG_NPM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvel-game/npm}/interop"
  command -v node >/dev/null && command -v npm >/dev/null || "$root/scripts/install-deps.sh" "${QG_NODE_PACKAGES[@]}"
  # npm asks the registry only when the list changed since the last complete
  # install: the list is recorded as installed once npm has succeeded.
  mkdir -p "$npm_cache"
  if ! cmp -s "$root/tests/interop/package.json" "$npm_cache/installed.json"; then
    rm -f "$npm_cache/installed.json"
    cp "$root/tests/interop/package.json" "$npm_cache/package.json"
    (cd "$npm_cache" && PUPPETEER_SKIP_DOWNLOAD=1 npm install --no-audit --no-fund --no-package-lock --loglevel=error)
    cp "$npm_cache/package.json" "$npm_cache/installed.json"
  fi
}
