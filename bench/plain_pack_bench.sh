#!/usr/bin/env bash
# The plain project pack (qvhost pack-plain: the pack, then the check that every expected file
# has its entry, then the copy to the output) against the plain folder pack (qvhost zip) of the
# same folder of many small files, side by side in one run; prints both times and their ratio.
#
# usage: bench/plain_pack_bench.sh [BUILD_DIR] [FILES]
#   BUILD_DIR defaults to build; FILES (70000) small files in folders of 1000. The corpus is
#   kept in $WORK (default /tmp/plain-pack-bench) so that a second run skips making it. Each
#   pack runs twice; the faster run counts. Not part of the test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
FILES=${2:-70000}
WORK=${WORK:-/tmp/plain-pack-bench}
QVHOST="$PWD/$BUILD_DIR/bin/qvhost"
command -v "$QVHOST" python3 >/dev/null || { echo "missing: $QVHOST or python3" >&2; exit 2; }

# The work folder's layout as the host keeps it: PROJECT/Temp/<project folder>.
FOLDER="$WORK/files-$FILES/Proj/Temp/Gc1"
if [ ! -f "$WORK/files-$FILES/.complete" ]; then
  echo "making $FILES small files in $FOLDER" >&2
  rm -rf "$WORK/files-$FILES"
  python3 - "$FOLDER" "$FILES" <<'PY'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(20261217)
for n in range(count):
    folder = os.path.join(root, "F%03d" % (n // 1000))
    if n % 1000 == 0:
        os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "gc%05d.tmp" % n), "wb") as f:
        f.write(("row %d " % n).encode() * rng.randint(5, 60))
PY
  touch "$WORK/files-$FILES/.complete"
fi

# Seconds of the faster of two runs of a command.
best_of_two() {
  local best=""
  for _ in 1 2; do
    local start end took
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 </dev/null || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s.%N)
    took=$(echo "$end - $start" | bc)
    if [ -z "$best" ] || [ "$(echo "$took < $best" | bc)" = 1 ]; then best=$took; fi
  done
  echo "$best"
}

zip_time=$(best_of_two "$QVHOST" zip -o "$WORK/zip.zip" "$FOLDER")
plain_time=$(best_of_two "$QVHOST" pack-plain "$FOLDER" "$WORK/plain.gcz")
echo "files: $FILES"
echo "qvhost zip:        ${zip_time} s"
echo "qvhost pack-plain: ${plain_time} s"
echo "ratio pack-plain / zip: $(echo "scale=2; $plain_time / $zip_time" | bc)"
