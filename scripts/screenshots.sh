#!/usr/bin/env bash
# Draws every window of the components on an X server of its own (Xvfb) and saves them as PNG
# files in docs/screenshots/. Needs a build (BUILD_DIR, default build) with the GTK backend;
# xprop (x11-utils) tells when the window manager has taken the screen.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
out=${1:-docs/screenshots}
cmake --build "$build_dir" --target qv_screenshots >/dev/null

number_file=$(mktemp)
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$number_file"' EXIT
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$number_file" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 1 200); do
  [ -s "$number_file" ] && break
  sleep 0.1
done
[ -s "$number_file" ] || { echo "Xvfb did not start" >&2; exit 1; }

export DISPLAY=":$(head -n1 "$number_file")"

# The windows are drawn as a desktop shows them, framed by a window manager (openbox, when it
# is installed), which gives each window its client size under the frame.
if command -v openbox >/dev/null; then
  wm_home=$(mktemp -d)
  XDG_CONFIG_HOME=$wm_home XDG_CACHE_HOME=$wm_home openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
  trap 'kill "$wm_pid" 2>/dev/null || true; kill "$xvfb_pid" 2>/dev/null || true; rm -rf "$number_file" "$wm_home"' EXIT
  for _ in $(seq 1 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
fi

mkdir -p "$out"
QV_UI=gtk "$build_dir/bin/qv_screenshots" "$out"
