#!/usr/bin/env bash
# Draws every window of the components on an X server of its own (Xvfb) and saves them as PNG
# files in docs/screenshots/. Needs a build (BUILD_DIR, default build) with the GTK backend.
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

mkdir -p "$out"
DISPLAY=":$(head -n1 "$number_file")" QV_UI=gtk "$build_dir/bin/qv_screenshots" "$out"
