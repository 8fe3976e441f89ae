#!/bin/sh
# qvhost make-tqk / export on the bundled sample; runs in the build's bin folder with the
# sample's SQL file as its argument.
set -eu
# Under a cross-compiling emulator (QV_EMULATOR) the build's programs run through it.
qvhost="${QV_EMULATOR:+$QV_EMULATOR }./qvhost"
sample=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
$qvhost make-tqk "$sample" "$work/统计库.tqk"
# make-tqk never overwrites.
if $qvhost make-tqk "$sample" "$work/统计库.tqk" 2>/dev/null; then exit 1; fi
$qvhost export "$work/统计库.tqk" >"$work/out.txt"
grep -q "^FDdataInterface returned true" "$work/out.txt"
grep -q "^database: $work/统计库.tqk" "$work/out.txt"
grep -q "^route: database wrapper" "$work/out.txt"
grep -q "^QVEXPRT: 8 rows (4 bill rows, 4 quota rows)" "$work/out.txt"
grep -q "^010502001001 *矩形柱 'KZ1' " "$work/out.txt"
# A second run empties the table first.
$qvhost export "$work/统计库.tqk" | grep -q "^QVEXPRT: 8 rows"
# A path without .tqk is refused: result false, exit code 1, the message box printed.
printf 'x' >"$work/stat.mdb"
rc=0
$qvhost export "$work/stat.mdb" >"$work/out.txt" 2>"$work/err.txt" || rc=$?
[ "$rc" -eq 1 ]
grep -q "^FDdataInterface returned false" "$work/out.txt"
grep -q "TQK" "$work/err.txt"
# Without a path the scripted dialog is cancelled.
$qvhost export | grep -q "dialog cancelled"

# What the user sees when the export cannot do its job: one message box naming the file and
# the reason, result false, exit code 1, and the file left byte for byte as it was.
refused() {  # FILE REASON
  cp "$1" "$work/before"
  rc=0
  $qvhost export "$1" >"$work/out.txt" 2>"$work/err.txt" || rc=$?
  [ "$rc" -eq 1 ] || { echo "exit code $rc for $1" >&2; exit 1; }
  grep -q "^FDdataInterface returned false" "$work/out.txt"
  [ "$(grep -c "^message box:" "$work/err.txt")" -eq 1 ] || { cat "$work/err.txt" >&2; exit 1; }
  grep -q "^message box: 无法打开数据库文件 $1:" "$work/err.txt" || { cat "$work/err.txt" >&2; exit 1; }
  grep -q "$2" "$work/err.txt" || { cat "$work/err.txt" >&2; exit 1; }
  cmp -s "$1" "$work/before" || { echo "$1 was changed" >&2; exit 1; }
}
printf 'not a statistics database\n' >"$work/text.tqk"
refused "$work/text.tqk" "^file is not a database"
: >"$work/empty.tqk"
refused "$work/empty.tqk" "^文件是空的,不是数据库"
[ ! -s "$work/empty.tqk" ]

# A source table or column missing: the message, result false, exit code 1.
missing() {  # SQL REASON
  rm -f "$work/m.tqk"
  printf '%s\n' "$1" >"$work/m.sql"
  $qvhost make-tqk "$work/m.sql" "$work/m.tqk" >/dev/null
  rc=0
  $qvhost export "$work/m.tqk" >"$work/out.txt" 2>"$work/err.txt" || rc=$?
  [ "$rc" -eq 1 ] || { echo "exit code $rc" >&2; exit 1; }
  grep -q "^FDdataInterface returned false" "$work/out.txt"
  grep -q "^message box: $2" "$work/err.txt" || { cat "$work/err.txt" >&2; exit 1; }
}
tables="CREATE TABLE ProjectInfo (ProjInfoCode, ProjInfoVal);
CREATE TABLE BillRationCollcet_Cost (xmbm, DEBH, xmmc, DEHS, zdhs, dw, gcl, gcnr);"
missing "$tables" "no such table: billCollect_Cost"
missing "$tables CREATE TABLE billCollect_Cost (XMBM, XMMC, dw, xmtz);
INSERT INTO billCollect_Cost VALUES ('B1', 'n', 'm', 't');" "找不到字段 gcl"
missing "$tables INSERT INTO ProjectInfo VALUES ('OM', '1');" "no such table: rationCollect_Cost"

# The quantity is always a number, in bill mode and in quota-only mode.
rm -f "$work/n.tqk"
cat >"$work/n.sql" <<SQL
$tables
CREATE TABLE billCollect_Cost (XMBM, XMMC, dw, gcl, xmtz);
CREATE TABLE rationCollect_Cost (DEBH, xmmc, dehs, degcl, dw);
INSERT INTO billCollect_Cost VALUES ('B-nan', 'n', 'm', 'NaN', 't');
INSERT INTO billCollect_Cost VALUES ('B-hex', 'n', 'm', '0x1A', 't');
INSERT INTO billCollect_Cost VALUES ('B-inf', 'n', 'm', 9e999, 't');
INSERT INTO billCollect_Cost VALUES ('B-num', 'n', 'm', '12.5m3', 't');
INSERT INTO rationCollect_Cost VALUES ('Q-abc', 'q', 'h', 'abc', 'm');
INSERT INTO rationCollect_Cost VALUES ('Q-null', 'q', 'h', NULL, 'm');
INSERT INTO rationCollect_Cost VALUES ('Q-inf', 'q', 'h', 'inf', 'm');
INSERT INTO rationCollect_Cost VALUES ('Q-num', 'q', 'h', ' 3e2x', 'm');
SQL
$qvhost make-tqk "$work/n.sql" "$work/n.tqk" >/dev/null
$qvhost export "$work/n.tqk" >"$work/out.txt"
for row in "B-nan +n +0 +m " "B-hex +n +0 +m " "B-inf +n +0 +m " "B-num +n +12.5 +m "; do
  grep -Eq "^$row" "$work/out.txt" || { echo "no row $row" >&2; cat "$work/out.txt" >&2; exit 1; }
done
printf "INSERT INTO ProjectInfo VALUES ('OM', '1');\n" >>"$work/n.sql"
rm -f "$work/q.tqk"
$qvhost make-tqk "$work/n.sql" "$work/q.tqk" >/dev/null
$qvhost export "$work/q.tqk" >"$work/out.txt"
for row in "Q-abc +q +h +0 +m " "Q-null +q +h +0 +m " "Q-inf +q +h +0 +m " "Q-num +q +h +300 +m "; do
  grep -Eq "^$row" "$work/out.txt" || { echo "no row $row" >&2; cat "$work/out.txt" >&2; exit 1; }
done
