#!/bin/sh
# qvhost's tender, plain project and plain archive subcommands, with the console UI and no
# terminal (questions get their default answers); runs in the build's bin folder.
set -eu
# Under a cross-compiling emulator (QV_EMULATOR) the build's programs run through it.
qvhost="${QV_EMULATOR:+$QV_EMULATOR }./qvhost"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
status() { rc=0; "$@" >/dev/null 2>&1 </dev/null || rc=$?; echo "$rc"; }

mkdir -p "$work/src/sub" "$work/t1" "$work/t2" "$work/t3"
printf 'hello' >"$work/src/a.txt"
printf 'deep' >"$work/src/sub/b.gc"

for c in pack-tender unpack-tender pack-plain unpack-plain zip unzip list; do
  $qvhost "$c" --help | grep -q "usage: qvhost $c" || fail "$c --help"
done

# Tender files: a 64-character header naming the kind and the vendor.
header="TBWJ000000000000PY$(printf '%046d' 0)"
[ "$(status $qvhost pack-tender --header "$header" "$work/src" "$work/bid.tbf")" = 0 ] || fail pack-tender
[ "$(status $qvhost unpack-tender "$work/bid.tbf" "$work/t1")" = 0 ] || fail unpack-tender
cmp "$work/src/a.txt" "$work/t1/a.txt"
# The archive behind the header holds the folder's own files and nothing of its subfolders.
tail -c +65 "$work/bid.tbf" >"$work/bid.zip"
[ "$($qvhost list "$work/bid.zip")" = a.txt ] || fail "tender files take no subfolders"
[ "$(status $qvhost unpack-tender "$work/bid.tbf" "$work/none")" = 3 ] || fail "missing target"
[ "$(status $qvhost unpack-tender --header-length 20 "$work/bid.tbf" "$work/t1")" = 1 ] || fail "header length"
$qvhost pack-tender --header "ABCD000000000000PY$(printf '%046d' 0)" "$work/src" "$work/bad.tbf" >/dev/null 2>&1
[ "$(status $qvhost unpack-tender "$work/bad.tbf" "$work/t1")" = 2 ] || fail "not a tender file"

# Plain project files, with the save log on request.
mkdir -p "$work/proj/Temp"
cp -r "$work/src" "$work/proj/Temp/gc"
[ "$(status $qvhost pack-plain --log "$work/proj/Temp/gc" "$work/p.gcz")" = 0 ] || fail pack-plain
[ "$(wc -l <"$work/proj/SaveLog.Txt")" -eq 16 ] || fail "sixteen log lines"
[ "$(status $qvhost unpack-plain "$work/p.gcz" "$work/t2")" = 0 ] || fail unpack-plain
cmp "$work/src/sub/b.gc" "$work/t2/sub/b.gc"
[ "$(status $qvhost unpack-plain "$work/p.gcz" "$work/none")" = 2 ] || fail "unpack-plain missing target"

# Plain archives.
[ "$(status $qvhost zip "$work/s.zip" "$work/src")" = 0 ] || fail zip
$qvhost list "$work/s.zip" | sort | tr '\n' ' ' | grep -qx 'a.txt sub/b.gc ' || fail list
# An existing archive is replaced only when told so (no terminal: not replaced).
[ "$(status $qvhost zip "$work/s.zip" "$work/src/a.txt")" = 1 ] || fail "zip kept without a question"
[ "$($qvhost list "$work/s.zip" | wc -l)" -eq 2 ] || fail "archive unchanged"
[ "$(status $qvhost zip -o "$work/s.zip" "$work/src/a.txt")" = 0 ] || fail "zip -o"
[ "$($qvhost list "$work/s.zip")" = a.txt ] || fail "archive replaced"
[ "$(status $qvhost zip --keep "$work/s.zip" "$work/src/sub/b.gc")" = 0 ] || fail "zip --keep"
[ "$($qvhost list "$work/s.zip" | wc -l)" -eq 2 ] || fail "archive added to"

[ "$(status $qvhost unzip "$work/s.zip" "$work/t3")" = 0 ] || fail unzip
printf 'mine' >"$work/t3/a.txt"
[ "$(status $qvhost unzip "$work/s.zip" "$work/t3")" = 0 ] || fail "unzip asking"
[ "$(cat "$work/t3/a.txt")" = mine ] || fail "kept without a terminal"
[ "$(status $qvhost unzip -n "$work/s.zip" "$work/t3")" = 0 ] || fail "unzip -n"
[ "$(cat "$work/t3/a.txt")" = mine ] || fail "-n keeps"
[ "$(status $qvhost unzip -o "$work/s.zip" "$work/t3")" = 0 ] || fail "unzip -o"
[ "$(cat "$work/t3/a.txt")" = hello ] || fail "-o overwrites"
[ "$(status $qvhost unzip --flat "$work/s.zip" "$work/t4")" = 0 ] || fail "unzip --flat"
[ -f "$work/t4/b.gc" ] || fail "flat"
[ "$(status $qvhost unzip "$work/none.zip" "$work/t3")" = 1 ] || fail "missing archive"
echo ok
