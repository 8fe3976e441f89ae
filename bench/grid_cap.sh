#!/usr/bin/env bash
# The memory of the largest grid Gridmove accepts: one O_SendRow to the last row of a
# two-column grid (2^23 cells), converted and packed by qvhost convert; reports the peak
# resident size of the whole process, and checks that one row more is refused.
# Usage: bench/grid_cap.sh [BUILD_DIR]
set -euo pipefail
bin=${1:-build}/bin
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/one_row_grid.sh"
one_row_grid 4194303 > "$tmp/cap.json"
one_row_grid 4194304 > "$tmp/over.json"
/usr/bin/time -f "largest grid accepted (2 x 4194304): peak %M KB, %e s" \
  "$bin/qvhost" convert "$tmp/cap.json" "$tmp/cap.gc"
if "$bin/qvhost" convert "$tmp/over.json" "$tmp/over.gc" 2>/dev/null; then
  echo "one row more was accepted" >&2
  exit 1
fi
echo "one row more: refused"
