#!/bin/sh
# check-exports.sh OBJDUMP DLL LIST: the DLL's export table holds exactly the names of LIST
# (one a line), undecorated, and nothing else. Prints the difference and fails otherwise.
set -eu
objdump=$1 dll=$2 list=$3
actual=$(mktemp) expected=$(mktemp)
trap 'rm -f "$actual" "$expected"' EXIT
# The name table follows the line "[Ordinal/Name Pointer] Table"; each row is "[ n] name".
"$objdump" -p "$dll" |
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort >"$actual"
grep -v '^[[:space:]]*$' "$list" | sort >"$expected"
if ! [ -s "$actual" ]; then
  echo "$dll: no export table" >&2
  exit 1
fi
if ! diff -u "$expected" "$actual"; then
  echo "$dll: exports differ from $list (- expected, + found)" >&2
  exit 1
fi
echo "$dll: $(wc -l <"$actual") exports as listed"
