#!/usr/bin/env bash
# An archive whose one large entry is cut into 1 000 000 tiny pieces (an empty block, then an
# empty stored block: where a piece of a pack may end, six bytes each) before 5 MiB of data:
# unpacked by Packwell (qvhost unzip, hidden window) and read by libzip alone (a small reader
# built here that reads every entry to its end), with the time and peak memory of each and
# their ratios. The goal: Packwell within twice libzip's time, its peak memory within the
# unpack's budget whatever the piece count.
#
# usage: bench/unpack_pieces.sh [BUILD_DIR] [PIECES]
#   BUILD_DIR defaults to build; PIECES to 1000000. Work files go to $WORK (default
#   /tmp/unpack-pieces-bench). Not part of the test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
PIECES=${2:-1000000}
WORK=${WORK:-/tmp/unpack-pieces-bench}
QVHOST="$PWD/$BUILD_DIR/bin/qvhost"
TIME=/usr/bin/time
for tool in "$QVHOST" "$TIME" c++ pkg-config python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
mkdir -p "$WORK"

python3 - "$WORK/pieces.zip" "$PIECES" <<'PY'
import struct, sys, zlib
path, pieces = sys.argv[1], int(sys.argv[2])
line = b"".join(b"line %07d of the data after the pieces\r\n" % i for i in range(140000))
data = line[: 5 << 20]
raw = bytearray(b"\x02\x00\x00\x00\xff\xff" * pieces)
for at in range(0, len(data), 60000):
    block = data[at : at + 60000]
    raw += b"\x00" + struct.pack("<HH", len(block), len(block) ^ 0xFFFF) + block
raw += b"\x03\x00"
crc = zlib.crc32(data)
fields = struct.pack("<HHHIIIIHH", 20, 0, 8, 0x5021, crc, len(raw), len(data), 3, 0)
local = b"PK\x03\x04" + fields + b"big" + raw
central = b"PK\x01\x02" + struct.pack("<H", 20) + fields + struct.pack("<HHHII", 0, 0, 0, 0, 0) + b"big"
end = b"PK\x05\x06" + struct.pack("<IHHIIH", 0, 1, 1, len(central), len(local), 0)
open(path, "wb").write(local + central + end)
PY

# libzip's own reading: every entry read to its end through zip_fread.
c++ -O2 -o "$WORK/libzip_read" -x c++ - $(pkg-config --cflags --libs libzip) <<'CC'
#include <zip.h>
#include <cstdio>
int main(int argc, char** argv) {
  int error = 0;
  zip_t* za = zip_open(argv[1], ZIP_RDONLY, &error);
  if (za == nullptr) return 1;
  static char buffer[1 << 18];
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    if (f == nullptr) return 1;
    zip_int64_t n;
    while ((n = zip_fread(f, buffer, sizeof buffer)) > 0) {
    }
    if (n < 0) return 1;
    zip_fclose(f);
  }
  zip_discard(za);
  return 0;
}
CC

measure() {  # NAME COMMAND...: seconds and peak KiB into $WORK/NAME.time
  local name=$1
  shift
  "$TIME" -f "%e %M" -o "$WORK/$name.time" "$@" >/dev/null 2>&1 </dev/null ||
    { echo "$name failed" >&2; exit 1; }
}
rm -rf "$WORK/out" && mkdir -p "$WORK/out"
measure packwell "$QVHOST" unzip -o --hidden "$WORK/pieces.zip" "$WORK/out"
cmp -s "$WORK/out/big" <(python3 -c "import sys,zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read('big'))" "$WORK/pieces.zip") ||
  { echo "the unpacked entry differs" >&2; exit 1; }
measure libzip "$WORK/libzip_read" "$WORK/pieces.zip"
read -r pw pm <"$WORK/packwell.time"
read -r lw lm <"$WORK/libzip.time"
awk -v pieces="$PIECES" -v pw="$pw" -v pm="$pm" -v lw="$lw" -v lm="$lm" 'BEGIN {
  printf "%d pieces: Packwell %.2f s, %.1f MB peak; libzip %.2f s, %.1f MB peak\n",
         pieces, pw, pm / 1024, lw, lm / 1024
  printf "time ratio %.2f (goal <= 2), peak memory ratio %.2f\n", pw / (lw > 0 ? lw : 0.01), pm / lm
}'
