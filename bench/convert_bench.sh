#!/usr/bin/env bash
# The whole `qvhost convert` of a generated description (20 file entries in 4 folders, each with
# a calculation sheet, a material list with check boxes and three more tables, all with merged
# headers, 5 000 rows x 12 columns each) against packing the same temporary files alone with
# `qvhost pack-project`, in the same run. The description is generated before the clock starts.
# Goal: the whole conversion costs at most 1.3 times the pack alone in processor time. Both
# elapsed and processor time are reported: on a machine shared with other work only the
# processor time compares.
#
# usage: bench/convert_bench.sh [BUILD_DIR] [ROWS]   (a Release build, e.g. build-rel)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build}/bin
rows=${2:-5000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QV_UI=script  # no progress window and no questions: the same for both runs

python3 bench/make_description.py "$work/description.json" 4 5 "$rows" 12
/usr/bin/time -f "%e %U %S" -o "$work/convert.time" \
  "$bin/qvhost" convert --folder "$work/project" "$work/description.json" "$work/converted.gc"
head -c 54 "$work/converted.gc" > "$work/header.bin"
/usr/bin/time -f "%e %U %S" -o "$work/pack.time" \
  "$bin/qvhost" pack-project --hidden --header-file "$work/header.bin" "$work/project" \
  "$work/packed.gc"
python3 - "$work" <<'PY'
import os, sys
work = sys.argv[1]
def times(name):
    elapsed, user, system = (float(x) for x in open(os.path.join(work, name)).read().split())
    return elapsed, user + system
convert, convert_cpu = times("convert.time")
pack, pack_cpu = times("pack.time")
size = lambda n: os.path.getsize(os.path.join(work, n))
print(f"description: {size('description.json')} bytes")
print(f"qvhost convert:                  {convert:.2f} s elapsed, {convert_cpu:.2f} s processor, "
      f"project file {size('converted.gc')} bytes")
print(f"pack-project of the same folder: {pack:.2f} s elapsed, {pack_cpu:.2f} s processor, "
      f"project file {size('packed.gc')} bytes")
print(f"ratio conversion / pack alone: {convert / pack:.2f} elapsed, {convert_cpu / pack_cpu:.2f} processor "
      f"(goal <= 1.3 in processor time)")
PY
