#!/bin/sh
# qvhost make-tqk / export on the bundled sample; runs in the build's bin folder with the
# sample's SQL file as its argument.
set -eu
sample=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
./qvhost make-tqk "$sample" "$work/统计库.tqk"
# make-tqk never overwrites.
if ./qvhost make-tqk "$sample" "$work/统计库.tqk" 2>/dev/null; then exit 1; fi
./qvhost export "$work/统计库.tqk" >"$work/out.txt"
grep -q "^FDdataInterface returned true" "$work/out.txt"
grep -q "^database: $work/统计库.tqk" "$work/out.txt"
grep -q "^route: database wrapper" "$work/out.txt"
grep -q "^QVEXPRT: 8 rows (4 bill rows, 4 quota rows)" "$work/out.txt"
grep -q "^010502001001 *矩形柱 'KZ1' " "$work/out.txt"
# A second run empties the table first.
./qvhost export "$work/统计库.tqk" | grep -q "^QVEXPRT: 8 rows"
# A path without .tqk is refused: result false, exit code 1, the message box printed.
printf 'x' >"$work/stat.mdb"
rc=0
./qvhost export "$work/stat.mdb" >"$work/out.txt" 2>"$work/err.txt" || rc=$?
[ "$rc" -eq 1 ]
grep -q "^FDdataInterface returned false" "$work/out.txt"
grep -q "TQK" "$work/err.txt"
# Without a path the scripted dialog is cancelled.
./qvhost export | grep -q "dialog cancelled"
