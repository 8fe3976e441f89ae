#!/usr/bin/env bash
# Draws the notifier's windows of the Windows build under Wine on an X server of its own (Xvfb)
# and saves them as PNG files in docs/screenshots/ (or $1): lumenote_list_windows.png and
# lumenote_popup_windows.png. Needs the x86_64 build (BUILD_DIR, default build-windows-x86_64,
# from scripts/build-windows.sh x86_64). Wine has no browser engine here, so the page areas stay
# empty. The Wine prefix is one of its own, whose fonts link Chinese text to the machine's
# WenQuanYi Zen Hei (Wine's own fonts have no Chinese characters).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# shellcheck source=scripts/lib/xvfb.sh
. scripts/lib/xvfb.sh
build=${BUILD_DIR:-build-windows-x86_64}
case "$build" in /*) ;; *) build=$root/$build ;; esac
out=${1:-docs/screenshots}
case "$out" in /*) ;; *) out=$root/$out ;; esac
cmake --build "$build" --target qv_screenshots_win32 >/dev/null

export WINEPREFIX=$build/wineprefix-screenshots WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
trap '"$wineserver" -k >/dev/null 2>&1 || true; xvfb_stop' EXIT
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  timeout 300 "$wine" wineboot -i </dev/null >/dev/null 2>&1
  for font in Tahoma "Microsoft Sans Serif" "MS Shell Dlg" "MS Shell Dlg 2" SimSun; do
    "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
      /v "$font" /t REG_MULTI_SZ /d 'wqy-zenhei.ttc,WenQuanYi Zen Hei' /f >/dev/null 2>&1
  done
  "$wineserver" -w || true
fi

xvfb_start || { echo "Xvfb did not start" >&2; exit 1; }

mkdir -p "$out"
cd "$build/bin"
# An absolute path of this machine reaches the same folder through Wine's drive Z:.
"$wine" ./qv_screenshots_win32.exe "$out"
