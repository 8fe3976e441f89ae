#!/usr/bin/env bash
# The conversion of a generated old project (20 file entries, 5 tables of 5 000 x 12 each)
# against packing the same temporary files alone with qvhost pack-project, in the same run.
# Goal: the whole conversion costs at most 1.3 times the pack alone.
#
# usage: bench/convert_bench.sh [BUILD_DIR]   (a Release build, e.g. build-rel)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build}/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QV_UI=script  # no progress window and no questions: the same for both runs

convert=$("$bin/convert_bench" "$work")
head -c 54 "$work/converted.gc" > "$work/header.bin"
start=$(date +%s.%N)
"$bin/qvhost" pack-project --hidden --header-file "$work/header.bin" "$work/project" \
  "$work/packed.gc"
end=$(date +%s.%N)
python3 - "$convert" "$start" "$end" "$work" <<'PY'
import os, sys
convert, start, end, work = float(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
pack = end - start
size = lambda n: os.path.getsize(os.path.join(work, n))
print(f"conversion (O_InitConvert .. O_SaveGc): {convert:.2f} s, project file {size('converted.gc')} bytes")
print(f"pack-project of the same folder:        {pack:.2f} s, project file {size('packed.gc')} bytes")
print(f"ratio conversion / pack alone: {convert / pack:.2f} (goal <= 1.3)")
PY
