#!/usr/bin/env bash
# The conversion of a generated old project (20 file entries, 5 tables of 5 000 x 12 each)
# against packing the same temporary files alone with qvhost pack-project, in the same run.
# Goal: the whole conversion costs at most 1.3 times the pack alone. Both elapsed and processor
# time are reported: on a machine shared with other work only the processor time compares.
#
# usage: bench/convert_bench.sh [BUILD_DIR]   (a Release build, e.g. build-rel)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build}/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QV_UI=script  # no progress window and no questions: the same for both runs

read -r convert convert_cpu < <("$bin/convert_bench" "$work")
head -c 54 "$work/converted.gc" > "$work/header.bin"
/usr/bin/time -f "%e %U %S" -o "$work/pack.time" \
  "$bin/qvhost" pack-project --hidden --header-file "$work/header.bin" "$work/project" \
  "$work/packed.gc"
python3 - "$convert" "$convert_cpu" "$work" <<'PY'
import os, sys
convert, convert_cpu, work = float(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
pack, user, system = (float(x) for x in open(os.path.join(work, "pack.time")).read().split())
pack_cpu = user + system
size = lambda n: os.path.getsize(os.path.join(work, n))
print(f"conversion (O_InitConvert .. O_SaveGc): {convert:.2f} s elapsed, {convert_cpu:.2f} s processor, "
      f"project file {size('converted.gc')} bytes")
print(f"pack-project of the same folder:        {pack:.2f} s elapsed, {pack_cpu:.2f} s processor, "
      f"project file {size('packed.gc')} bytes")
print(f"ratio conversion / pack alone: {convert / pack:.2f} elapsed, {convert_cpu / pack_cpu:.2f} processor "
      f"(goal <= 1.3; on a busy machine the processor ratio is the one to trust)")
PY
