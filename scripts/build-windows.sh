#!/usr/bin/env bash
# Builds the Windows DLLs and lumenote.exe with MinGW-w64 and tests them:
# scripts/build-windows.sh ARCH [cmake options], ARCH being i686 (the host's build) or x86_64.
# The build goes to build-windows-ARCH (or $BUILD_DIR). The export-table checks always run; the
# test programs are built and run under Wine, in a Wine prefix of the build's own and with an X
# server of their own for the notifier's windows, when this machine can run that ARCH's Windows
# programs. Exits non-zero when the build or a test fails; a machine that cannot run Wine is
# reported in one line, builds only the DLLs and is no failure (QV_WINDOWS_REQUIRE_WINE=1 makes
# it one).
set -euo pipefail
arch=${1:?usage: build-windows.sh i686|x86_64 [cmake options]}
shift
case "$arch" in i686|x86_64) ;; *) echo "unknown architecture: $arch" >&2; exit 2 ;; esac
cd "$(dirname "$0")/.."
root=$(pwd)
# shellcheck source=scripts/lib/xvfb.sh
. scripts/lib/xvfb.sh
build=${BUILD_DIR:-build-windows-$arch}
case "$build" in /*) ;; *) build=$root/$build ;; esac

scripts/install-deps.sh windows
prefix=$(scripts/windows-deps.sh "$arch")

# The loader of Wine for this architecture, or a one-line reason why there is none.
wine_loader() {
  if [ "$arch" = i686 ]; then
    if ! scripts/can-run-32bit.sh; then
      echo "this machine cannot run 32-bit programs"
      return 1
    fi
    [ -x /usr/lib/wine/wine ] || { echo "32-bit Wine (wine32) is not installed"; return 1; }
    echo /usr/lib/wine/wine
  else
    [ -x /usr/lib/wine/wine64 ] || { echo "64-bit Wine (wine64) is not installed"; return 1; }
    echo /usr/lib/wine/wine64
  fi
}

# Only the DLLs and their export tables, for a machine that cannot run this build's programs.
exports_only() {
  echo "windows($arch): $1; the DLLs are built and only their export tables are checked" >&2
  if [ "${QV_WINDOWS_REQUIRE_WINE:-0}" = 1 ]; then exit 1; fi
  cmake --build "$build" -j2 --target windows_dlls || exit 1
  cd "$build"
  ctest --output-on-failure -R '_export_table$' || exit 1
  exit 0
}

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-$arch.cmake" \
  -DQV_WINDOWS_DEPS="$prefix" -DQV_WERROR=ON "${launcher[@]}" "$@" >/dev/null

if ! loader=$(wine_loader); then exports_only "$loader"; fi

# Wine in a prefix of the build's own, quiet, and without the first-run offers to install its
# .NET and HTML engines (which wait for an answer).
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wineserver=/usr/lib/wine/wineserver
# A wineserver left behind would hold the prefix and the caller's output open.
trap '"$wineserver" -k >/dev/null 2>&1 || true; xvfb_stop' EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  rm -rf "$WINEPREFIX"
  if ! timeout 300 "$loader" wineboot -i </dev/null >/dev/null 2>&1; then
    rm -rf "$WINEPREFIX"
    exports_only "Wine cannot start on this machine"
  fi
  "$wineserver" -w || true
fi

# The notifier's windows (and the hidden window other processes post to) need a display under
# Wine: an X server of the run's own, on a display number it picks itself.
start_display() {
  if ! command -v Xvfb >/dev/null; then
    echo "windows($arch): no Xvfb; window tests fail" >&2
  elif ! xvfb_start; then
    echo "windows($arch): Xvfb did not start; window tests fail" >&2
  fi
}

cmake --build "$build" -j2
start_display
cd "$build"
ctest --output-on-failure -j2 --timeout 600
