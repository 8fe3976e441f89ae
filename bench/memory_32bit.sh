#!/usr/bin/env bash
# The memory of the host's 32-bit build at the sizes that matter on a 2 GiB address space: the
# largest grid Gridmove accepts, packing and unpacking a folder with a 5 GiB file (ZIP64; the
# unpacked file must equal the original byte for byte) and converting a project of a thousand
# tables. Each run's peak resident size is measured with /usr/bin/time, and so is the same run
# on a tiny input; the difference is the component's own use, which is what has to fit beside
# the host (the script flags anything above 512 MiB).
#
# usage: bench/memory_32bit.sh [BUILD_DIR]    (default build-i386, made by build-i386.sh)
#
# Where this machine does not start 32-bit programs the programs run under qemu-i386-static;
# its own memory is then part of both peaks and cancels in the difference. Needs about 6 GiB
# free in $WORK (default: a new folder under /var/tmp); the 5 GiB file is sparse, its copy
# after unpacking is not. Takes about five minutes under emulation.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-i386}
bin=$build/bin
limit_kib=$((512 * 1024))

for tool in /usr/bin/time python3 cmp unzip; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
[ -f "$build/CMakeCache.txt" ] || { echo "no build in $build (run scripts/build-i386.sh)" >&2; exit 2; }
echo "building qvhost and the libraries in $build" >&2
cmake --build "$build" -j2 --target qvhost Gridmove Packwell Codelyn Takeport >/dev/null
file -L "$bin/qvhost" | grep -q 'ELF 32-bit' || { echo "$bin/qvhost is not a 32-bit program" >&2; exit 2; }

run=()
if ! scripts/can-run-32bit.sh; then
  run=("$(command -v qemu-i386-static)")
  echo "(under ${run[0]})"
fi

WORK=${WORK:-$(mktemp -d /var/tmp/qv-memory-32bit.XXXXXX)}
mkdir -p "$WORK"
trap 'rm -rf "$WORK"' EXIT
free_kib=$(df -Pk "$WORK" | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt $((6 * 1024 * 1024)) ]; then
  echo "$WORK has $((free_kib / 1024)) MiB free; the 5 GiB file and its copy need 6 GiB" >&2
  exit 2
fi
export QV_UI=script  # no progress window and no questions

# peak KIB_VARIABLE COMMAND...: runs the command, fails with it, stores its peak in KiB.
peak() {
  local -n out=$1
  shift
  /usr/bin/time -f %M -o "$WORK/peak" "${run[@]}" "$@" >/dev/null
  out=$(tail -n 1 "$WORK/peak")
}
over=0
report() {  # report WHAT PEAK_KIB BASELINE_KIB
  local own=$(($2 - $3))
  printf '%-52s peak %5d MiB, own %5d MiB' "$1" $(($2 / 1024)) $((own / 1024))
  if [ "$own" -gt "$limit_kib" ]; then
    printf '  (over 512 MiB)'
    over=1
  fi
  printf '\n'
}

# 1. The largest grid accepted: one row to the last row of a two-column grid (2^23 cells),
# converted and packed, against the same grid with two rows.
. bench/one_row_grid.sh
one_row_grid 1 >"$WORK/small.json"
one_row_grid 4194303 >"$WORK/cap.json"
peak base "$bin/qvhost" convert "$WORK/small.json" "$WORK/small.gc"
peak grid "$bin/qvhost" convert "$WORK/cap.json" "$WORK/cap.gc"
report "largest grid (2 x 4 194 304 cells), converted" "$grid" "$base"
one_row_grid 4194304 >"$WORK/over.json"
if "${run[@]}" "$bin/qvhost" convert "$WORK/over.json" "$WORK/over.gc" 2>/dev/null; then
  echo "one row more was accepted" >&2
  exit 1
fi
echo "    one row more: refused"
rm -f "$WORK"/*.gc

# 2. A folder with one 5 GiB file: sparse, with random MiBs at the start, across 2 GiB and
# 4 GiB and at the end, so that the comparison sees every region a 32-bit offset would wrap.
mkdir -p "$WORK/big" "$WORK/tiny"
big=$WORK/big/five.bin
truncate -s 5G "$big"
for mib in 0 2047 4095 5119; do
  dd if=/dev/urandom of="$big" bs=1M count=1 seek="$mib" conv=notrunc status=none
done
echo small >"$WORK/tiny/one.txt"
peak base "$bin/qvhost" zip -o "$WORK/tiny.zip" "$WORK/tiny"
peak pack "$bin/qvhost" zip -o "$WORK/big.zip" "$WORK/big"
report "pack a folder with a 5 GiB file" "$pack" "$base"
python3 - "$WORK/big.zip" <<'PY'
import sys, zipfile
info = [i for i in zipfile.ZipFile(sys.argv[1]).infolist() if not i.is_dir()]
assert len(info) == 1 and info[0].file_size == 5 << 30, [(i.filename, i.file_size) for i in info]
print(f"    archive: {info[0].filename}, {info[0].file_size} bytes as ZIP64, "
      f"{info[0].compress_size} compressed")
PY
unzip -tq "$WORK/big.zip" >/dev/null || { echo "unzip -t refuses the archive" >&2; exit 1; }
peak base "$bin/qvhost" unzip -o "$WORK/tiny.zip" "$WORK/tiny-out"
peak unpack "$bin/qvhost" unzip -o "$WORK/big.zip" "$WORK/out"
report "unpack it" "$unpack" "$base"
unpacked=$(find "$WORK/out" -type f -name five.bin)
cmp "$big" "$unpacked" || { echo "the unpacked file differs" >&2; exit 1; }
echo "    unpacked file: the same 5 GiB, byte for byte"
rm -rf "$WORK/big" "$WORK/out" "$WORK/big.zip"

# 3. A project of a thousand tables (10 folders x 20 file entries x 5 tables of 200 rows x 12
# columns, bench/make_description.py) converted and packed, against one entry of one row.
python3 bench/make_description.py "$WORK/one.json" 1 1 1 12
python3 bench/make_description.py "$WORK/thousand.json" 10 20 200 12
peak base "$bin/qvhost" convert "$WORK/one.json" "$WORK/one.gc"
peak project "$bin/qvhost" convert "$WORK/thousand.json" "$WORK/thousand.gc"
report "convert a project of 1000 tables (200 x 12 each)" "$project" "$base"

[ "$over" -eq 0 ] || { echo "a component's own use is over 512 MiB" >&2; exit 1; }
