#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; skips what is present, so a
# second run costs a few dpkg queries. Needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libzip-dev zlib1g-dev libdeflate-dev libxml2-dev libcurl4-openssl-dev libsqlite3-dev libcpp-httplib-dev
  nlohmann-json3-dev
  zip unzip python3 time
  libgtk-3-dev libwebkit2gtk-4.1-dev fonts-wqy-zenhei xvfb xauth xdotool
)

# "install-deps.sh windows": what the Windows build needs instead (scripts/build-windows.sh).
# 32-bit Wine comes with the i386 architecture, and only where 32-bit programs can run at all.
if [ "${1:-}" = windows ]; then
  packages=(
    cmake ninja-build googletest dpkg-dev tcl binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
    g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64
  )
  if "$(dirname "$0")/can-run-32bit.sh"; then
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
      [ "$(id -u)" -eq 0 ] && dpkg --add-architecture i386 || sudo dpkg --add-architecture i386
    fi
    packages+=(wine32:i386)
  fi
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q >&2
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
