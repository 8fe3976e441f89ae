#!/usr/bin/env bash
# Packs and unpacks two folders with Packwell (qvhost pack-project / unpack-project, hidden
# window) and, in the same run, with zip -6 -r / unzip, bsdtar and 7-Zip, and prints for each
# tool its time, CPU time (user+sys), output size and peak memory as ratios to zip / unzip.
#
# usage: bench/archive_speed.sh [BUILD_DIR]
#   The folders: a generated corpus (text, binary records, incompressible and already
#   compressed files, one file far larger than the in-memory limit) and a folder of real files
#   copied from this machine (headers, libraries, documentation, Python sources). Both are
#   kept in $WORK (default /tmp/archive-speed) for the next run. GEN_MB and REAL_MB (120 and
#   160) set their sizes. bsdtar and 7-Zip are skipped when not installed (Debian:
#   libarchive-tools, 7zip). Not part of the test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
WORK=${WORK:-/tmp/archive-speed}
GEN_MB=${GEN_MB:-120}
REAL_MB=${REAL_MB:-160}
QVHOST="$PWD/$BUILD_DIR/bin/qvhost"
TIME=/usr/bin/time
for tool in "$QVHOST" "$TIME" zip unzip python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
SEVEN=$(command -v 7zz || command -v 7z || true)
BSDTAR=$(command -v bsdtar || true)

mkdir -p "$WORK"
GEN="$WORK/generated-$GEN_MB"
if [ ! -f "$GEN.complete" ]; then
  echo "generating about $GEN_MB MB in $GEN" >&2
  rm -rf "$GEN"
  python3 - "$GEN" "$GEN_MB" <<'PY'
import gzip, os, random, sys
root, size_mb = sys.argv[1], int(sys.argv[2])
rng = random.Random(20261216)
words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz_") for _ in range(rng.randint(2, 10)))
         for _ in range(8000)]
def text(size):
    out, length = [], 0
    while length < size:
        line = " ".join(rng.choice(words) for _ in range(rng.randint(3, 14))) + "\r\n"
        out.append(line)
        length += len(line)
    return "".join(out).encode()[:size]
def records(size):
    out, i = bytearray(), 0
    while len(out) < size:
        out += i.to_bytes(4, "little") + rng.randbytes(6) + bytes(22)
        i += 1
    return bytes(out[:size])
def write(path, data, n):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (1600000000 + 2 * n, 1600000000 + 2 * n))
# One file far above the in-memory limit, written in pieces.
big = os.path.join(root, "big", "log.txt")
os.makedirs(os.path.dirname(big), exist_ok=True)
with open(big, "wb") as f:
    for _ in range(48):
        f.write(text(1 << 20))
total, n = 48 << 20, 0
target = size_mb << 20
while total < target:
    size = max(0, min(int(rng.lognormvariate(9.5, 1.6)), 6 << 20))
    kind = n % 10
    folder = os.path.join(root, "d%02d" % (n % 30), "s%d" % (n % 4))
    if kind < 5:
        name, data = "t%05d.txt" % n, text(size)
    elif kind < 8:
        name, data = "r%05d.dat" % n, records(size)
    elif kind == 8:
        name, data = "x%05d.bin" % n, rng.randbytes(size)
    else:
        name, data = "c%05d.gz" % n, gzip.compress(text(size), 6, mtime=0)
    if n % 97 == 0:
        data = b""
    write(os.path.join(folder, name), data, n)
    total += len(data)
    n += 1
print("%d files, %.1f MB" % (n + 1, total / 1048576.0), file=sys.stderr)
PY
  touch "$GEN.complete"
fi

REAL="$WORK/real-$REAL_MB"
if [ ! -f "$REAL.complete" ]; then
  echo "gathering about $REAL_MB MB of this machine's files in $REAL" >&2
  rm -rf "$REAL"
  python3 - "$REAL" "$REAL_MB" <<'PY'
import glob, os, shutil, sys
root, size_mb = sys.argv[1], int(sys.argv[2])
# Each source gets a share of the size; the walk is sorted so that a machine gives the same set.
sources = [("include", "/usr/include", 0.35), ("lib", "/usr/lib/x86_64-linux-gnu", 0.35),
           ("doc", "/usr/share/doc", 0.15)] + [
           ("python", p, 0.15 / max(1, len(glob.glob("/usr/lib/python3.*"))))
           for p in sorted(glob.glob("/usr/lib/python3.*"))]
total = 0
for name, top, share in sources:
    budget, used = share * (size_mb << 20), 0
    for folder, dirs, files in os.walk(top):
        dirs.sort()
        for f in sorted(files):
            src = os.path.join(folder, f)
            if os.path.islink(src) or not os.path.isfile(src) or not os.access(src, os.R_OK):
                continue
            size = os.path.getsize(src)
            if size > 64 << 20 or used + size > budget:
                continue
            dst = os.path.join(root, name, os.path.relpath(src, top))
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            shutil.copy2(src, dst)
            os.chmod(dst, 0o644)
            used += size
    total += used
print("%.1f MB" % (total / 1048576.0), file=sys.stderr)
PY
  touch "$REAL.complete"
fi

OUT="$WORK/run"
printf 'QVRJGCWJ\0009.01\000%039d\000' 0 >"$WORK/header.bin"
HEADER_LENGTH=$(stat -c %s "$WORK/header.bin")

# measure NAME COMMAND...: runs the command under time, keeps wall, user+sys and peak KB.
measure() {
  local name=$1
  shift
  "$TIME" -f '%e %U %S %M' -o "$OUT/$name.time" "$@" >/dev/null 2>"$OUT/$name.err" || {
    echo "$name failed:" >&2
    cat "$OUT/$name.err" >&2
    exit 1
  }
}
wall() { awk '{ print $1 }' "$OUT/$1.time"; }
cpu() { awk '{ print $2 + $3 }' "$OUT/$1.time"; }
peak() { awk '{ printf "%.1f", $4 / 1024 }' "$OUT/$1.time"; }

# row NAME REFERENCE [SIZE REFERENCE_SIZE]: one line of ratios to the reference.
row() {
  awk -v n="$1" -v w="$(wall "$1")" -v rw="$(wall "$2")" -v c="$(cpu "$1")" -v rc="$(cpu "$2")" \
      -v m="$(peak "$1")" -v s="${3:-0}" -v rs="${4:-0}" 'BEGIN {
    printf "  %-16s time %6.2f s  x%5.2f   cpu %6.2f s  x%5.2f   peak %6.1f MB", n, w, w / rw, c, c / rc, m
    if (rs > 0) printf "   size x%.4f", s / rs
    printf "\n" }'
}

run_corpus() {
  local label=$1 corpus=$2
  rm -rf "$OUT"
  mkdir -p "$OUT"
  cat $(find "$corpus" -type f) >/dev/null  # the same warm cache for every tool
  local files mb
  files=$(find "$corpus" -type f | wc -l)
  mb=$(du -sm "$corpus" | cut -f1)
  echo "$label: $files files, $mb MB (load average $(cut -d' ' -f1-3 /proc/loadavg))"

  measure pack_packwell "$QVHOST" pack-project --hidden --header-file "$WORK/header.bin" \
    "$corpus" "$OUT/packwell.gc"
  measure pack_zip sh -c "cd '$corpus' && zip -q -6 -r '$OUT/zip.zip' ."
  [ -n "$BSDTAR" ] && measure pack_bsdtar sh -c \
    "cd '$corpus' && '$BSDTAR' -c -f '$OUT/bsdtar.zip' --format zip --options zip:compression-level=6 ."
  [ -n "$SEVEN" ] && measure pack_7zip sh -c "cd '$corpus' && '$SEVEN' a -bd -tzip -mx=5 '$OUT/7zip.zip' ."

  local zip_size ours_size
  zip_size=$(stat -c %s "$OUT/zip.zip")
  ours_size=$(( $(stat -c %s "$OUT/packwell.gc") - HEADER_LENGTH ))
  echo " pack (ratios to zip -6 -r; goal for Packwell: time <= 0.30, size <= 1.01, peak < 64 MiB)"
  row pack_packwell pack_zip "$ours_size" "$zip_size"
  row pack_zip pack_zip "$zip_size" "$zip_size"
  [ -n "$BSDTAR" ] && row pack_bsdtar pack_zip "$(stat -c %s "$OUT/bsdtar.zip")" "$zip_size"
  [ -n "$SEVEN" ] && row pack_7zip pack_zip "$(stat -c %s "$OUT/7zip.zip")" "$zip_size"

  mkdir -p "$OUT/x_packwell" "$OUT/x_unzip" "$OUT/x_bsdtar" "$OUT/x_7zip"
  measure unpack_packwell "$QVHOST" unpack-project --hidden --header-length "$HEADER_LENGTH" \
    "$OUT/packwell.gc" "$OUT/x_packwell"
  measure unpack_unzip unzip -q "$OUT/zip.zip" -d "$OUT/x_unzip"
  [ -n "$BSDTAR" ] && measure unpack_bsdtar "$BSDTAR" -x -f "$OUT/zip.zip" -C "$OUT/x_bsdtar"
  [ -n "$SEVEN" ] && measure unpack_7zip "$SEVEN" x -bd -y "-o$OUT/x_7zip" "$OUT/zip.zip"
  diff -r -q "$corpus" "$OUT/x_packwell" >/dev/null || { echo "Packwell's files differ" >&2; exit 1; }
  unzip -tq "$OUT/zip.zip" >/dev/null
  echo " unpack (ratios to unzip; goal for Packwell: time <= 0.40, peak < 64 MiB)"
  row unpack_packwell unpack_unzip
  row unpack_unzip unpack_unzip
  [ -n "$BSDTAR" ] && row unpack_bsdtar unpack_unzip
  [ -n "$SEVEN" ] && row unpack_7zip unpack_unzip
  # Packwell's archive as the outside tools read it.
  tail -c +"$((HEADER_LENGTH + 1))" "$OUT/packwell.gc" >"$OUT/packwell.zip"
  unzip -tq "$OUT/packwell.zip" >/dev/null || { echo "unzip -t fails on Packwell's archive" >&2; exit 1; }
  rm -rf "$OUT"
}

echo "cores usable: $(nproc); $(uname -sr)"
# What qvhost holds with next to no work (its libraries), to read the peaks above against.
rm -rf "$OUT" && mkdir -p "$OUT/idle"
echo idle >"$OUT/idle/a.txt"
measure idle "$QVHOST" pack-project --hidden --header-file "$WORK/header.bin" "$OUT/idle" "$OUT/idle.gc"
echo "qvhost packing one small file peaks at $(peak idle) MB"
run_corpus generated "$GEN"
run_corpus real "$REAL"
