#!/bin/sh
# The bundled sample end to end: qvhost convert turns it into a project file whose first 54
# bytes are the header and whose rest is a zip that unzip accepts; unpacking it through
# Packwell gives back the index and every temporary file byte for byte; qvhost inspect shows
# them. A bad description fails with its line. Runs in the folder of the programs.
set -eu
sample=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

./qvhost convert --folder "$tmp/project" "$sample" "$tmp/sample.gc"
printf 'QVRJSJWJ\0009.01\000' > "$tmp/head"
head -c 14 "$tmp/sample.gc" | cmp - "$tmp/head"
[ "$(head -c 54 "$tmp/sample.gc" | tail -c 1 | od -An -tu1 | tr -d ' ')" = 0 ]
tail -c +55 "$tmp/sample.gc" > "$tmp/archive.zip"
unzip -tq "$tmp/archive.zip"

mkdir "$tmp/back"
./qvhost unpack-project --hidden --header-length 54 "$tmp/sample.gc" "$tmp/back"
diff -r "$tmp/project" "$tmp/back"
[ -f "$tmp/back/FileHeadStruc" ]
[ "$(find "$tmp/back" -type f | wc -l)" -eq 4 ]

./qvhost inspect "$tmp/sample.gc" > "$tmp/inspect.txt"
for expected in 'magic "QVRJSJWJ"' 'head value 901, 2 folder entries' \
    'reference name "3楼_DXGC.tmp"' 'file "xm_GCGL.tmp": reference name ""' \
    '(RGF.合计+5)*费率' '按|分部!RGF?合计|计取' 'CellGraphic.CellBoolean = True' \
    'CellProperties.CellSpanX = 1' '0,2,\x05QvSj\x051\x050\x051\x05\x051'; do
  grep -qF -- "$expected" "$tmp/inspect.txt" || { echo "inspect lacks: $expected"; exit 1; }
done

# A description with a syntax error on line 3: a non-zero exit and one line naming it.
printf '{"head": 1,\n "folders": [\n {"name": "a" "files": []}]}' > "$tmp/bad.json"
if ./qvhost convert "$tmp/bad.json" "$tmp/bad.gc" 2> "$tmp/err"; then exit 1; fi
grep -q 'line 3' "$tmp/err"
[ "$(wc -l < "$tmp/err")" -eq 1 ]
[ ! -e "$tmp/bad.gc" ]
# A value of the wrong kind is named by its line and place; so is a text with no CP936 form.
printf '{"head": 1,\n "folders": [\n {"name": "a",\n  "files": [{"name": "x", "caption": "c",\n   "tables": [{"name": "t", "fixed_cols": "one"}]}]}]}' > "$tmp/kind.json"
if ./qvhost convert "$tmp/kind.json" "$tmp/bad.gc" 2> "$tmp/err"; then exit 1; fi
grep -q 'line 5: /folders/0/files/0/tables/0/fixed_cols: expected a whole number' "$tmp/err"
printf '{"head": 1,\n "folders": [{"name": "a", "files": [{"name": "x",\n "caption": "m\302\262", "tables": []}]}]}' > "$tmp/text.json"
if ./qvhost convert "$tmp/text.json" "$tmp/bad.gc" 2> "$tmp/err"; then exit 1; fi
grep -q 'line 3: .*caption: text has no form in the ANSI code page' "$tmp/err"

# A failing export: its name, its result and where, on one line; no project file.
printf '{"head": 1, "folders": [{"name": "a", "files": [{"name": "x", "caption": "c",
  "tables": [{"name": "t", "fixed_cols": 5, "fixed_rows": 1, "cols": 2}]}]}]}' > "$tmp/fail.json"
if ./qvhost convert "$tmp/fail.json" "$tmp/bad.gc" 2> "$tmp/err"; then exit 1; fi
grep -q 'O_SetGridHead returned 1 (folder a, file x, table t)' "$tmp/err"
[ "$(wc -l < "$tmp/err")" -eq 1 ]
[ ! -e "$tmp/bad.gc" ]
[ "$(ls "$tmp" | grep -c 'bad.gc')" -eq 0 ]  # nor the temporary project folder beside it
echo "sample converted and read back"
