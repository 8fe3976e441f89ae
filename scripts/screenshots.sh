#!/usr/bin/env bash
# Draws every window of the components on an X server of its own (Xvfb) and saves them as PNG
# files in docs/screenshots/. Needs a build (BUILD_DIR, default build) with the GTK backend;
# xprop (x11-utils) tells when the window manager has taken the screen.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
out=${1:-docs/screenshots}
cmake --build "$build_dir" --target qv_screenshots >/dev/null

# shellcheck source=scripts/lib/xvfb.sh
. scripts/lib/xvfb.sh
wm_pid=
wm_home=
cleanup() {
  [ -z "$wm_pid" ] || kill "$wm_pid" 2>/dev/null || true
  [ -z "$wm_home" ] || rm -rf "$wm_home"
  xvfb_stop
}
trap cleanup EXIT
xvfb_start || { echo "Xvfb did not start" >&2; exit 1; }

# The windows are drawn as a desktop shows them, framed by a window manager (openbox, when it
# is installed), which gives each window its client size under the frame.
if command -v openbox >/dev/null; then
  wm_home=$(mktemp -d)
  XDG_CONFIG_HOME=$wm_home XDG_CACHE_HOME=$wm_home openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
  for _ in $(seq 1 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
fi

mkdir -p "$out"
QV_UI=gtk "$build_dir/bin/qv_screenshots" "$out"
