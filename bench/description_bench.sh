#!/usr/bin/env bash
# Reading a description grows in proportion to its size: `qvhost convert` of one table of
# 250 000 rows x 2 columns and of 1 000 000 rows x 2 columns, side by side. Goal: the larger
# takes under 4 times the time of the smaller. Peak memory is shown too.
#
# usage: bench/description_bench.sh [BUILD_DIR]   (a Release build, e.g. build-rel)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build}/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QV_UI=script

for rows in 250000 1000000; do
  python3 bench/make_description.py "$work/d$rows.json" 1 1 "$rows" 2 --plain
  /usr/bin/time -f "%e %U %S %M" -o "$work/t$rows" \
    "$bin/qvhost" convert "$work/d$rows.json" "$work/p$rows.gc"
done
python3 - "$work" <<'PY'
import os, sys
work = sys.argv[1]
t = {}
for rows in (250000, 1000000):
    elapsed, user, system, kb = (float(x) for x in open(os.path.join(work, f"t{rows}")).read().split())
    t[rows] = (elapsed, user + system)
    print(f"{rows:>8} rows x 2: {elapsed:.2f} s elapsed, {user + system:.2f} s processor, "
          f"peak {kb / 1024:.0f} MB")
print(f"ratio 1 000 000 / 250 000: {t[1000000][0] / t[250000][0]:.2f} elapsed, "
      f"{t[1000000][1] / t[250000][1]:.2f} processor (goal < 4)")
PY
