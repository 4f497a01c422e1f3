#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when missing.
set -euo pipefail
packages=(cmake ninja-build g++ make pkg-config libgtest-dev libgmock-dev zlib1g-dev
          qt6-base-dev libgl-dev xvfb xauth
          qt6-httpserver-dev qt6-websockets-dev  # CMake finds the HTTP server only with WebSockets
          dpkg-dev file   # the package's dependency scan (dpkg-shlibdeps, file)
          lintian)        # the packaging tests check the package against Debian's policy
# Wanted, not needed: where one cannot be installed, the tests that use it
# are skipped and say why.
optional=(chromium)  # the status page's browser test
# "fuzz": also the compiler the fuzzers need and its libFuzzer runtime.
[ "${1:-}" = fuzz ] && packages+=(clang libclang-rt-dev)
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=() missing_optional=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
for p in "${optional[@]}"; do installed "$p" || missing_optional+=("$p"); done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_optional[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
apt_install() {
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "$@"
}
$SUDO apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt_install "${missing[@]}"
fi
for p in "${missing_optional[@]}"; do
  echo "Installing: $p"
  apt_install "$p" || echo "install-deps: $p could not be installed; the tests that need it are skipped" >&2
done
