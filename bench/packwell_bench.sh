#!/usr/bin/env bash
# Packs and unpacks a generated corpus with Packwell (through qvhost's pack-project and
# unpack-project, hidden window) and with Info-ZIP's zip -6 -r / unzip in the same run, and
# prints the time ratios, the output size ratio and the peak memory of each.
#
# usage: bench/packwell_bench.sh [BUILD_DIR] [SIZE_MB]
#   BUILD_DIR defaults to build; SIZE_MB (about 200) sets the corpus size. The corpus is the
#   same on every run (fixed seed) and is kept in $WORK (default /tmp/packwell-bench) so that a
#   second run skips generating it. Not part of the test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
SIZE_MB=${2:-200}
WORK=${WORK:-/tmp/packwell-bench}
QVHOST="$PWD/$BUILD_DIR/bin/qvhost"
TIME=/usr/bin/time
for tool in "$QVHOST" "$TIME" zip unzip python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

CORPUS="$WORK/corpus-$SIZE_MB"
if [ ! -f "$CORPUS/.complete" ]; then
  echo "generating a corpus of about $SIZE_MB MB in $CORPUS" >&2
  rm -rf "$CORPUS"
  python3 - "$CORPUS" "$SIZE_MB" <<'PY'
import gzip, io, os, random, sys, zipfile
root, size_mb = sys.argv[1], int(sys.argv[2])
rng = random.Random(20261216)
words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
         for _ in range(5000)]
target = size_mb * 1024 * 1024
total, n = 0, 0
def text(size):
    out, length = [], 0
    while length < size:
        line = " ".join(rng.choice(words) for _ in range(rng.randint(4, 14))) + "\r\n"
        out.append(line)
        length += len(line)
    return "".join(out).encode()[:size]
def binary(size):
    # Records of counters and noise: partly compressible, like the host's grid images.
    out = bytearray()
    i = 0
    while len(out) < size:
        out += i.to_bytes(4, "little") + rng.randbytes(8) + bytes(20)
        i += 1
    return bytes(out[:size])
while total < target:
    folder = os.path.join(root, "part%02d" % (n % 40), "sub%d" % (n % 3))
    os.makedirs(folder, exist_ok=True)
    kind = n % 4
    size = int(rng.lognormvariate(10.2, 1.0))
    size = max(200, min(size, 4 * 1024 * 1024))
    if kind in (0, 1):
        name, data = "file%05d.txt" % n, text(size)
    elif kind == 2:
        name, data = "grid%05d.dat" % n, binary(size)
    else:
        raw = text(size)
        if n % 8 == 3:
            name, data = "pack%05d.gz" % n, gzip.compress(raw, 6, mtime=0)
        else:
            buf = io.BytesIO()
            with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
                z.writestr(zipfile.ZipInfo("inner.txt", (2020, 1, 1, 0, 0, 0)), raw,
                           compress_type=zipfile.ZIP_DEFLATED)
            name, data = "pack%05d.ZIP" % n, buf.getvalue()
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (1600000000 + n * 2, 1600000000 + n * 2))
    total += len(data)
    n += 1
print("%d files, %.1f MB" % (n, total / 1048576.0), file=sys.stderr)
PY
  touch "$CORPUS/.complete"
fi

OUT="$WORK/run"
rm -rf "$OUT"
mkdir -p "$OUT/ours" "$OUT/theirs"
printf 'QVRJGCWJ\0009.01\000%039d\000' 0 >"$OUT/header.bin"
HEADER_LENGTH=$(stat -c %s "$OUT/header.bin")
cat $(find "$CORPUS" -type f) >/dev/null  # warm the cache for both sides alike

# measure NAME COMMAND...: runs the command under time -v, prints nothing, keeps the figures.
measure() {
  local name=$1
  shift
  "$TIME" -v -o "$OUT/$name.time" "$@" >/dev/null 2>"$OUT/$name.err" || {
    echo "$name failed:" >&2
    cat "$OUT/$name.err" >&2
    exit 1
  }
}
seconds() {
  awk -F': ' '/Elapsed \(wall clock\)/ {
    n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$OUT/$1.time"
}
cpu() { awk -F': ' '/User time|System time/ { s += $2 } END { print s }' "$OUT/$1.time"; }
peak_mb() { awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$OUT/$1.time"; }

measure pack_ours "$QVHOST" pack-project --hidden --header-file "$OUT/header.bin" \
  "$CORPUS" "$OUT/project.gc"
measure pack_zip sh -c "cd '$CORPUS' && zip -q -6 -r '$OUT/reference.zip' . -x .complete"
measure unpack_ours "$QVHOST" unpack-project --hidden --header-length "$HEADER_LENGTH" \
  "$OUT/project.gc" "$OUT/ours"
measure unpack_unzip unzip -q "$OUT/reference.zip" -d "$OUT/theirs"

diff -r -q -x .complete "$CORPUS" "$OUT/ours" >/dev/null || { echo "unpacked files differ" >&2; exit 1; }

ours_size=$(( $(stat -c %s "$OUT/project.gc") - HEADER_LENGTH ))
zip_size=$(stat -c %s "$OUT/reference.zip")
files=$(find "$CORPUS" -type f ! -name .complete | wc -l)
corpus_mb=$(du -sm "$CORPUS" | cut -f1)
awk -v pw="$(seconds pack_ours)" -v pz="$(seconds pack_zip)" \
    -v uw="$(seconds unpack_ours)" -v uz="$(seconds unpack_unzip)" \
    -v cpw="$(cpu pack_ours)" -v cpz="$(cpu pack_zip)" \
    -v cuw="$(cpu unpack_ours)" -v cuz="$(cpu unpack_unzip)" \
    -v so="$ours_size" -v sz="$zip_size" -v files="$files" -v mb="$corpus_mb" \
    -v mpo="$(peak_mb pack_ours)" -v mpz="$(peak_mb pack_zip)" \
    -v muo="$(peak_mb unpack_ours)" -v muz="$(peak_mb unpack_unzip)" 'BEGIN {
  printf "corpus: %d files, %d MB\n", files, mb
  printf "pack:   Packwell %.2f s, zip -6 %.2f s, ratio %.3f (goal <= 1.0)\n", pw, pz, pw / pz
  printf "unpack: Packwell %.2f s, unzip %.2f s, ratio %.3f (goal <= 0.6)\n", uw, uz, uw / uz
  printf "cpu time (user+sys): pack %.2f s vs %.2f s, ratio %.3f; unpack %.2f s vs %.2f s, ratio %.3f\n",
         cpw, cpz, cpw / cpz, cuw, cuz, cuw / cuz
  printf "size:   Packwell %.1f MB, zip -6 %.1f MB, ratio %.4f (goal <= 1.01)\n",
         so / 1048576, sz / 1048576, so / sz
  printf "peak memory: pack %s MB (zip %s MB), unpack %s MB (unzip %s MB); goal for a pack < 64 MiB\n",
         mpo, mpz, muo, muz
}'
