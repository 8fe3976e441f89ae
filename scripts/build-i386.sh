#!/usr/bin/env bash
# The host's libraries are 32-bit: builds the platform and boundary layers, Gridmove, Packwell,
# Codelyn, Takeport, the host emulator, qvhost and their tests for Linux i386 (g++ -m32 against
# Debian's i386 libraries, cmake/toolchains/linux-i386.cmake) and runs the tests. Where this
# machine does not start 32-bit programs, ctest runs each test program through
# qemu-i386-static; tests that start other programs of the build skip there and say why.
#
#   scripts/build-i386.sh [cmake options]     # into build-i386, or $BUILD_DIR
#
# Exits non-zero when the build or a test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-build-i386}
case "$build" in /*) ;; *) build=$root/$build ;; esac

scripts/install-deps.sh i386

if scripts/can-run-32bit.sh; then
  echo "i386: this machine runs 32-bit programs; the tests run natively" >&2
  emulator=""
else
  emulator=$(command -v qemu-i386-static)
  echo "i386: this machine does not run 32-bit programs; the tests run under $emulator" >&2
fi

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# Optimised and without debug information: under emulation the tests' own speed counts, and
# the build stays short. No benchmarks, no notifier and no graphical backend.
echo "i386: configuring and building $build" >&2
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/linux-i386.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" -DQV_WERROR=ON \
  -DQV_BUILD_BENCH=OFF -DQV_BUILD_NOTIFIER=OFF -DQV_GUI=OFF "${launcher[@]}" "$@" >/dev/null
cmake --build "$build" -j2

echo "i386: running the tests" >&2
cd "$build"
ctest --output-on-failure -j2 --timeout 900
