#!/usr/bin/env bash
# Installs the Debian packages of one set; skips what is present, so a second run costs a few
# dpkg queries. Needs root (or sudo) only when something is missing.
#
#   scripts/install-deps.sh core      # what building and running qvhost and the libraries need
#   scripts/install-deps.sh [test]    # core, and what the tests, benchmarks and fuzz targets need
#   scripts/install-deps.sh windows   # the MinGW-w64 cross build and Wine (build-windows.sh)
#   scripts/install-deps.sh i386      # the Linux i386 build and its tests (build-i386.sh)
#
# apt's own output goes to a log file, named with its last lines when the install fails.
set -euo pipefail

set_name=${1:-test}

core=(
  cmake ninja-build g++ pkg-config
  libzip-dev zlib1g-dev libdeflate-dev libxml2-dev libcurl4-openssl-dev libsqlite3-dev
  libglib2.0-dev nlohmann-json3-dev
)
# The graphical backend (GTK 3, WebKit2GTK) and the X server, window manager, input tool and
# fonts of the window tests; the compilers and runtime of the fuzz targets; the programs the
# interoperability tests and benchmarks run.
tests=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  clang libclang-rt-14-dev
  zip unzip python3 time
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev fonts-wqy-zenhei xvfb xauth xdotool openbox
  x11-utils
)

case "$set_name" in
  core) packages=("${core[@]}") ;;
  test) packages=("${core[@]}" "${tests[@]}") ;;
  windows)
    packages=(
      cmake ninja-build googletest dpkg-dev tcl binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
      g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 zip unzip
      xvfb
    )
    # 32-bit Wine comes with the i386 architecture, and only where 32-bit programs can run.
    if "$(dirname "$0")/can-run-32bit.sh"; then
      if ! dpkg --print-foreign-architectures | grep -qx i386; then
        [ "$(id -u)" -eq 0 ] && dpkg --add-architecture i386 || sudo dpkg --add-architecture i386
      fi
      packages+=(wine32:i386)
    fi
    ;;
  i386)
    # g++ -m32 with Debian's i386 libraries beside the native ones (multiarch), and the user
    # mode emulator that runs the tests where the kernel does not start 32-bit programs.
    packages=(
      cmake ninja-build g++ g++-multilib pkg-config nlohmann-json3-dev googletest qemu-user-static
      zip unzip python3 time
      libzip-dev:i386 zlib1g-dev:i386 libdeflate-dev:i386 libcurl4-openssl-dev:i386
      libsqlite3-dev:i386 libglib2.0-dev:i386 libgtest-dev:i386 libgmock-dev:i386
      libcpp-httplib-dev:i386 libbenchmark-dev:i386
    )
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
      [ "$(id -u)" -eq 0 ] && dpkg --add-architecture i386 || sudo dpkg --add-architecture i386
    fi
    ;;
  *)
    echo "install-deps.sh: unknown set '$set_name' (core, test, windows, i386)" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "packages ($set_name): all ${#packages[@]} present" >&2
  exit 0
fi

log=${QV_APT_LOG:-${TMPDIR:-/tmp}/qv-install-deps.log}
echo "installing ${#missing[@]} packages ($set_name): ${missing[*]} (log: $log)" >&2
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
if ! { "${sudo_cmd[@]}" apt-get update -q &&
       "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  echo "installing packages failed; the last lines of $log:" >&2
  tail -n 20 "$log" >&2
  exit 1
fi
