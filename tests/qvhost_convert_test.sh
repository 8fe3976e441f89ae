#!/bin/sh
# The bundled sample end to end: qvhost convert turns it into a project file whose first 54
# bytes are the header and whose rest is a zip that unzip accepts; unpacking it through
# Packwell gives back the index and every temporary file byte for byte; qvhost inspect shows
# them. A bad description fails with its line. Runs in the folder of the programs.
set -eu
# Under a cross-compiling emulator (QV_EMULATOR) the build's programs run through it.
qvhost="${QV_EMULATOR:+$QV_EMULATOR }./qvhost"
sample=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

$qvhost convert --folder "$tmp/project" "$sample" "$tmp/sample.gc"
printf 'QVRJSJWJ\0009.01\000' > "$tmp/head"
head -c 14 "$tmp/sample.gc" | cmp - "$tmp/head"
[ "$(head -c 54 "$tmp/sample.gc" | tail -c 1 | od -An -tu1 | tr -d ' ')" = 0 ]
tail -c +55 "$tmp/sample.gc" > "$tmp/archive.zip"
unzip -tq "$tmp/archive.zip"

mkdir "$tmp/back"
$qvhost unpack-project --hidden --header-length 54 "$tmp/sample.gc" "$tmp/back"
diff -r "$tmp/project" "$tmp/back"
[ -f "$tmp/back/FileHeadStruc" ]
[ "$(find "$tmp/back" -type f | wc -l)" -eq 4 ]

$qvhost inspect "$tmp/sample.gc" > "$tmp/inspect.txt"
for expected in 'magic "QVRJSJWJ"' 'head value 901, 2 folder entries' \
    'reference name "3楼_DXGC.tmp"' 'file "xm_GCGL.tmp": reference name ""' \
    '(RGF.合计+5)*费率' '按|分部!RGF?合计|计取' 'CellGraphic.CellBoolean = True' \
    'CellProperties.CellSpanX = 1' '0,2,\x05QvSj\x051\x050\x051\x05\x051' \
    '  0,1,序号' '  2,0,工程概况'; do  # the overview's header merges stay in the header
  grep -qF -- "$expected" "$tmp/inspect.txt" || { echo "inspect lacks: $expected"; exit 1; }
done

# A project file the system would not write: what can be shown is shown, then each fault is
# named and the exit is non-zero.
inspect_fails() {  # WHAT FILE EXPECTED_PROBLEM EXPECTED_SHOWN
  if $qvhost inspect "$2" > "$tmp/out" 2> "$tmp/err"; then echo "inspect $1: exit 0"; exit 1; fi
  grep -qF -- "$3" "$tmp/err" || { echo "inspect $1: lacks '$3'"; cat "$tmp/err"; exit 1; }
  grep -qF -- "$4" "$tmp/out" || { echo "inspect $1: does not show '$4'"; exit 1; }
}
head -c 54 "$tmp/sample.gc" > "$tmp/header.bin"
inspect_fails "header only" "$tmp/header.bin" "no archive follows the header" 'version "9.01"'
{ head -c 9 "$tmp/sample.gc"; printf '9.02'; tail -c +14 "$tmp/sample.gc"; } > "$tmp/odd.gc"
inspect_fails "version" "$tmp/odd.gc" 'version is "9.02"' 'head value 901'
{ head -c 13 "$tmp/sample.gc"; printf 'x'; tail -c +15 "$tmp/sample.gc"; } > "$tmp/odd.gc"
inspect_fails "separator" "$tmp/odd.gc" "separator bytes" 'head value 901'
{ printf 'QVRJGCWJ'; tail -c +9 "$tmp/sample.gc"; } > "$tmp/odd.gc"
inspect_fails "magic" "$tmp/odd.gc" 'does not fit 2 folder entries' 'head value 901'
cp -r "$tmp/project" "$tmp/odd"
echo x > "$tmp/odd/extra.txt"
rm "$tmp/odd/建设项目/xm_GCGL.tmp"
$qvhost pack-project --hidden --header-file "$tmp/header.bin" "$tmp/odd" "$tmp/odd.gc"
inspect_fails "entries" "$tmp/odd.gc" '"extra.txt", which the index does not list' '3楼_price.tmp'
grep -qF 'xm_GCGL.tmp", which the archive lacks' "$tmp/err"

# A description with a syntax error on line 3: a non-zero exit and one line naming it.
printf '{"head": 1,\n "folders": [\n {"name": "a" "files": []}]}' > "$tmp/bad.json"
if $qvhost convert "$tmp/bad.json" "$tmp/bad.gc" 2> "$tmp/err"; then exit 1; fi
grep -q 'line 3' "$tmp/err"
[ "$(wc -l < "$tmp/err")" -eq 1 ]
[ ! -e "$tmp/bad.gc" ]
# A value of the wrong kind is named by its line and place; so is a text with no CP936 form.
printf '{"head": 1,\n "folders": [\n {"name": "a",\n  "files": [{"name": "x", "caption": "c",\n   "tables": [{"name": "t", "fixed_cols": "one"}]}]}]}' > "$tmp/kind.json"
if $qvhost convert "$tmp/kind.json" "$tmp/bad.gc" 2> "$tmp/err"; then exit 1; fi
grep -q 'line 5: /folders/0/files/0/tables/0/fixed_cols: expected a whole number' "$tmp/err"
printf '{"head": 1,\n "folders": [{"name": "a", "files": [{"name": "x",\n "caption": "m\302\262", "tables": []}]}]}' > "$tmp/text.json"
if $qvhost convert "$tmp/text.json" "$tmp/bad.gc" 2> "$tmp/err"; then exit 1; fi
grep -q 'line 3: .*caption: text has no form in the ANSI code page' "$tmp/err"

# A failing export: its name, its result and where, on one line; no project file.
printf '{"head": 1, "folders": [{"name": "a", "files": [{"name": "x", "caption": "c",
  "tables": [{"name": "t", "fixed_cols": 5, "fixed_rows": 1, "cols": 2}]}]}]}' > "$tmp/fail.json"
if $qvhost convert "$tmp/fail.json" "$tmp/bad.gc" 2> "$tmp/err"; then exit 1; fi
grep -q 'O_SetGridHead returned 1 (folder a, file x, table t)' "$tmp/err"
[ "$(wc -l < "$tmp/err")" -eq 1 ]
[ ! -e "$tmp/bad.gc" ]
[ "$(ls "$tmp" | grep -c 'bad.gc')" -eq 0 ]  # nor the temporary project folder beside it

# Descriptions the conversion cannot carry are refused before anything is written: exit 1,
# one line naming the line and place, and the sandbox (the output's folder, the kept folder
# and a file of someone else's beside them) exactly as it was.
one_file() {  # FOLDER_NAME FILE_NAME CAPTION TABLES: one folder, one file entry
  printf '{"head": 1,\n "folders": [{"name": %s,\n  "files": [{"name": %s, "caption": %s,\n   "tables": [%s]}]}]}' \
    "$1" "$2" "$3" "$4"
}
table() {  # EXTRA_FIELDS ROWS: a two-column table
  printf '\n    {"name": "t", "fixed_cols": 0, "fixed_rows": 1, "cols": 2%s,\n     "rows": [%s]}' "$1" "$2"
}
# Every file with its size, mode and time, every folder with its mode (a folder's time moves
# when a temporary file comes and goes in it).
snapshot() { find "${1:-$tmp/box}" \( -type d -printf '%P folder %m\n' \) -o -printf '%P %s %m %T@\n' | sort; }
refuse() {  # WHAT EXPECTED_LINE [--folder]: the description is in $tmp/case.json
  rm -rf "$tmp/box"
  mkdir -p "$tmp/box/out" "$tmp/box/victim"
  echo keep > "$tmp/box/victim/notes.txt"
  snapshot > "$tmp/before"
  if [ "${3:-}" = --folder ]; then
    set -- "$1" "$2" --folder "$tmp/box/kept/project"
  else
    set -- "$1" "$2"
  fi
  what=$1 expected=$2
  shift 2
  status=0
  $qvhost convert "$@" "$tmp/case.json" "$tmp/box/out/p.gc" 2> "$tmp/err" || status=$?
  [ "$status" -eq 1 ] || { echo "$what: exit $status, expected 1"; cat "$tmp/err"; exit 1; }
  [ "$(wc -l < "$tmp/err")" -eq 1 ] || { echo "$what: not one line:"; cat "$tmp/err"; exit 1; }
  grep -qF -- "$expected" "$tmp/err" || { echo "$what: expected '$expected', got:"; cat "$tmp/err"; exit 1; }
  snapshot > "$tmp/after"
  diff "$tmp/before" "$tmp/after" || { echo "$what: the sandbox changed"; exit 1; }
}
good_table=$(table '' '{"cells": ["1", "2"]}')
# name|folder name|file name|caption|table|expected
while IFS='|' read -r what folder file caption tables expected; do
  [ -n "$what" ] || continue
  one_file "$folder" "$file" "$caption" "${tables:-$good_table}" > "$tmp/case.json"
  refuse "$what" "$expected"
  refuse "$what (kept folder)" "$expected" --folder
done <<'CASES'
empty folder|""|"x.tmp"|"c"||line 2: /folders/0/name: a folder needs a name
dot folder|"."|"x.tmp"|"c"||line 2: /folders/0/name: "." is not a plain name
dot-dot folder|".."|"x.tmp"|"c"||line 2: /folders/0/name: ".." is not a plain name
folder outside|"../../victim"|"notes.txt"|"c"||line 2: /folders/0/name: "../../victim" is not a plain name
folder with a slash|"a/b"|"x.tmp"|"c"||line 2: /folders/0/name: "a/b" is not a plain name
folder with a backslash|"a\\b"|"x.tmp"|"c"||line 2: /folders/0/name: "a\b" is not a plain name
folder with a drive|"C:x"|"x.tmp"|"c"||line 2: /folders/0/name: "C:x" is not a plain name
NUL in a folder name|"a\u0000b"|"x.tmp"|"c"||line 2: /folders/0/name: the text holds a NUL character
folder name without CP936 form|"m\u00b2"|"x.tmp"|"c"||line 2: /folders/0/name: text has no form in the ANSI code page
file name outside|"a"|"../victim/notes.txt"|"c"||line 3: /folders/0/files/0/name: "../victim/notes.txt" is not a plain name
NUL in a caption|"a"|"x.tmp"|"1\u0000x"||line 3: /folders/0/files/0/caption: the text holds a NUL character
NUL in a cell|"a"|"x.tmp"|"c"|{"name": "t", "fixed_cols": 0, "fixed_rows": 1, "cols": 2, "rows": [{"cells": ["1\u0000x", "2"]}]}|line 4: /folders/0/files/0/tables/0/rows/0/cells/0: the text holds a NUL character
NUL in a grid name|"a"|"x.tmp"|"c"|{"name": "t\u0000u", "placeholder": true}|line 4: /folders/0/files/0/tables/0/name: the text holds a NUL character
NUL in a replacement table|"a"|"x.tmp"|"c"|{"name": "jjbGrid", "fixed_cols": 0, "fixed_rows": 1, "cols": 2, "calc": {"ref_col": 1, "expr_col": 1, "mark_col": 0, "expr_table": [["a", "b\u0000"]], "ref_table": []}}|line 4: /folders/0/files/0/tables/0/calc/expr_table/0/1: the text holds a NUL character
no columns|"a"|"x.tmp"|"c"|{"name": "t", "fixed_cols": 0, "fixed_rows": 1, "cols": 0}|line 4: /folders/0/files/0/tables/0/cols: a table has at least one column
negative columns|"a"|"x.tmp"|"c"|{"name": "t", "fixed_cols": 0, "fixed_rows": 1, "cols": -2}|line 4: /folders/0/files/0/tables/0/cols: a table has at least one column
row longer than cols|"a"|"x.tmp"|"c"|{"name": "t", "fixed_cols": 0, "fixed_rows": 1, "cols": 2, "rows": [{"cells": ["1", "2", "3"]}]}|line 4: /folders/0/files/0/tables/0/rows/0/cells: 3 cells in a table of 2 columns
head row longer than cols|"a"|"x.tmp"|"c"|{"name": "t", "fixed_cols": 0, "fixed_rows": 1, "cols": 1, "head_rows": [{"cells": ["1", "2"]}]}|line 4: /folders/0/files/0/tables/0/head_rows/0/cells: 2 cells in a table of 1 columns
overlapping merges|"a"|"x.tmp"|"c"|{"name": "t", "fixed_cols": 0, "fixed_rows": 2, "cols": 2, "merges": [[[1, 0], [0, 0]]]}|line 4: /folders/0/files/0/tables/0/merges/0/1: the merge overlaps /folders/0/files/0/tables/0/merges/0/0
overlapping merges below|"a"|"x.tmp"|"c"|{"name": "t", "fixed_cols": 0, "fixed_rows": 2, "cols": 2, "merges": [[[0, 1]], [[0, 0]]]}|line 4: /folders/0/files/0/tables/0/merges/1/0: the merge overlaps /folders/0/files/0/tables/0/merges/0/0
negative width|"a"|"x.tmp"|"c"|{"name": "t", "fixed_cols": 0, "fixed_rows": 1, "cols": 2, "widths": [10, -1]}|line 4: /folders/0/files/0/tables/0/widths/1: a width or height is not negative
negative header height|"a"|"x.tmp"|"c"|{"name": "t", "fixed_cols": 0, "fixed_rows": 1, "cols": 2, "head_height": -4}|line 4: /folders/0/files/0/tables/0/head_height: a width or height is not negative
negative row height|"a"|"x.tmp"|"c"|{"name": "t", "fixed_cols": 0, "fixed_rows": 1, "cols": 2, "rows": [{"cells": ["1"], "height": -18}]}|line 4: /folders/0/files/0/tables/0/rows/0/height: a width or height is not negative
row not an object|"a"|"x.tmp"|"c"|{"name": "t", "fixed_cols": 0, "fixed_rows": 1, "cols": 2, "rows": [7]}|line 4: /folders/0/files/0/tables/0/rows/0: expected an object
row number past its range|"a"|"x.tmp"|"c"|{"name": "t", "fixed_cols": 0, "fixed_rows": 1, "cols": 2, "rows": [{"cells": ["1"], "row": 2147483648}]}|line 4: /folders/0/files/0/tables/0/rows/0/row: number out of the 32-bit range
row following the last number|"a"|"x.tmp"|"c"|{"name": "t", "fixed_cols": 0, "fixed_rows": 1, "cols": 2, "rows": [{"cells": ["1"], "row": 2147483647}, {"cells": ["2"]}]}|line 4: /folders/0/files/0/tables/0/rows/1: the row after row 2147483647 has no number in the 32-bit range
duplicate key|"a"|"x.tmp"|"c"|{"name": "t", "fixed_cols": 0, "fixed_rows": 1, "cols": 2, "cols": 3}|line 4: /folders/0/files/0/tables/0/cols: the key is given twice
CASES
# A few that do not fit the table: a second line for the place, or the kept folder's form.
printf '{"head": 1,\n "folders": [{"name": "a", "value64": 9223372036854775808,\n  "files": []}]}' > "$tmp/case.json"
refuse "value64 past its range" "line 2: /folders/0/value64: number out of the 64-bit range"
printf '{"head": 1,\n "folders": [{"name": "a", "number1": 18446744073709551615,\n  "files": []}]}' > "$tmp/case.json"
refuse "number past its range" "line 2: /folders/0/number1: number out of the 32-bit range"
printf '{"head": 1,\n "folders": [{"name": "a", "files": [{"name": "x.tmp", "caption": "c", "tables": []},\n  {"name": "x.tmp", "caption": "d", "tables": []}]}]}' > "$tmp/case.json"
refuse "two entries, one file" "line 3: /folders/0/files/1/name: a/x.tmp is also the file of /folders/0/files/0"
printf '{"head": 1,\n "folders": [{"name": "a", "files": [{"name": "x.tmp", "caption": "c", "tables": []}]},\n  {"name": "a", "files": [{"name": "x.tmp", "caption": "d", "tables": []}]}]}' > "$tmp/case.json"
refuse "two folders, one file" "line 3: /folders/1/files/0/name: a/x.tmp is also the file of /folders/0/files/0"
# The output's folder is missing: refused alike with and without a kept folder, and nothing
# (no parent folder, no kept folder) is created for it.
one_file '"a"' '"x.tmp"' '"c"' "$good_table" > "$tmp/case.json"
for form in plain --folder; do
  rm -rf "$tmp/box"; mkdir -p "$tmp/box/out"
  set -- ; [ "$form" = --folder ] && set -- --folder "$tmp/box/kept/project"
  snapshot > "$tmp/before"
  if $qvhost convert "$@" "$tmp/case.json" "$tmp/box/missing/deeper/p.gc" 2> "$tmp/err"; then exit 1; fi
  [ "$(wc -l < "$tmp/err")" -eq 1 ] && grep -q 'the folder of .*p.gc does not exist' "$tmp/err" ||
    { echo "missing output folder ($form):"; cat "$tmp/err"; exit 1; }
  snapshot > "$tmp/after"; diff "$tmp/before" "$tmp/after"
done
# A failing export with a kept folder that did not exist: the folder it made goes again.
printf '{"head": 1, "folders": [{"name": "a", "files": [{"name": "x", "caption": "c",
  "tables": [{"name": "t", "fixed_cols": 5, "fixed_rows": 1, "cols": 2}]}]}]}' > "$tmp/case.json"
refuse "failing export" "O_SetGridHead returned 1 (folder a, file x, table t)" --folder

# A whole number stands for its decimal text, the unsigned ones too.
one_file '"a"' '"x.tmp"' '"c"' "$(table '' '{"cells": [18446744073709551615, -5]}')" > "$tmp/case.json"
$qvhost convert "$tmp/case.json" "$tmp/big.gc"
$qvhost inspect "$tmp/big.gc" | grep -qF '18446744073709551615' || { echo "2^64-1 not kept"; exit 1; }

# Rows whose texts take many blocks of the reader's storage, with a cell longer than a block
# among them, come back cell for cell and row for row: read quickly, and read carefully (a row
# with a field that rows do not use makes the quick reading give way).
for form in quick careful; do
  python3 - "$form" > "$tmp/long.json" <<'PY'
import json, sys
rows = [{"cells": [f"r{r}c{c}-" + "长" * (r % 50 * 7) for c in range(4)]} for r in range(3000)]
rows[1700]["cells"][2] = "x" * 300000 + "end"
rows[2000]["row"] = 2500  # the rows after it follow it
if sys.argv[1] == "careful":
    rows[5]["note"] = "not used"
table = {"name": "t", "fixed_cols": 0, "fixed_rows": 1, "cols": 4, "rows": rows}
print(json.dumps({"head": 1, "folders": [{"name": "a", "files": [
    {"name": "x.tmp", "caption": "c", "tables": [table]}]}]}, ensure_ascii=False))
PY
  $qvhost convert "$tmp/long.json" "$tmp/long.gc"
  $qvhost inspect "$tmp/long.gc" > "$tmp/long.txt"
  python3 - "$tmp/long.json" "$tmp/long.txt" <<'PY' || { echo "long rows ($form) differ"; exit 1; }
import json, sys
rows = json.load(open(sys.argv[1], encoding="utf-8"))["folders"][0]["files"][0]["tables"][0]["rows"]
shown = set(line[2:] for line in open(sys.argv[2], encoding="utf-8").read().split("\n")
            if line.startswith("  ") and line[2:3].isdigit())
number = 1
for r in rows:
    number = r.get("row", number)
    for c, text in enumerate(r["cells"]):
        if f"{c},{number},{text}" not in shown:
            sys.exit(f"cell {c},{number} is not {text[:40]}...")
    number += 1
PY
done

# A kept folder that holds other files: the project packs exactly the files this conversion
# wrote (no stale file differing in case from the index or an entry), and every other file,
# a read-only Temp.Zip among them, stays as it was.
rm -rf "$tmp/box"; mkdir -p "$tmp/box/project/a"
for f in filehEADstruc a/X.TMP other.txt Temp.Zip; do echo "stale $f" > "$tmp/box/project/$f"; done
chmod a-w "$tmp/box/project/Temp.Zip"
snapshot "$tmp/box/project" > "$tmp/before"
$qvhost convert --folder "$tmp/box/project" "$tmp/case.json" "$tmp/box/kept.gc"
snapshot "$tmp/box/project" | grep -v -e '^FileHeadStruc ' -e '^a/x.tmp ' > "$tmp/after"
diff "$tmp/before" "$tmp/after" || { echo "other files of the kept folder changed"; exit 1; }
tail -c +55 "$tmp/box/kept.gc" > "$tmp/kept.zip"
[ "$(unzip -Z1 "$tmp/kept.zip" | sort | tr '\n' ' ')" = "FileHeadStruc a/x.tmp " ] ||
  { echo "packed:"; unzip -Z1 "$tmp/kept.zip"; exit 1; }
echo "sample converted and read back"
