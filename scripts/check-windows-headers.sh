#!/usr/bin/env bash
# Compiles each public header of platform/ right after the Windows system header with the
# MinGW compiler, with the Windows build's definitions, and checks that no header uses a name
# that the Windows system header defines as a macro (DeleteFile, CopyFile, CreateWindow ...):
# such a name would be silently renamed in every file that includes both (a Windows backend's
# own header, which includes the system header itself, may use them). Exits 77 (skipped)
# when the compiler is not installed.
set -euo pipefail
cd "$(dirname "$0")/.."
cxx=${MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "windows headers: SKIPPED: $cxx is not installed"
  exit 77
fi
defines=(-DNOMINMAX -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The macros of the Windows system header, without those of the standard headers it pulls in.
macros_of() {
  "$cxx" -std=c++20 "${defines[@]}" -x c++ -dM -E - | awk '{print $2}' | sed 's/(.*//' | sort -u
}
printf '#include <windows.h>\n' | macros_of >"$work/windows"
printf '#include <climits>\n#include <cstddef>\n#include <cstdint>\n#include <cstdio>\n#include <cstdlib>\n#include <cerrno>\n' |
  macros_of >"$work/standard"
comm -23 "$work/windows" "$work/standard" >"$work/macros"

failed=0
for header in platform/*.h; do
  # Names the header itself uses, comments and string literals left out.
  "$cxx" -fpreprocessed -dD -E -P -x c++ "$header" 2>/dev/null |
    sed -E 's/"([^"\\]|\\.)*"//g' | grep -oE '\b[A-Za-z_][A-Za-z0-9_]*\b' | sort -u >"$work/names"
  clashes=$(comm -12 "$work/names" "$work/macros" | tr '\n' ' ')
  # A Windows backend's own header includes the system header and may use its names.
  if grep -qE '#include <windows\.h>' "$header"; then clashes=""; fi
  if [ -n "$clashes" ]; then
    echo "FAIL $header uses names the Windows system header defines as macros: $clashes"
    failed=1
    continue
  fi
  # The GTK backend's header needs the GTK headers, which the Windows build does not use.
  if grep -q '#include <gtk/' "$header"; then
    echo "ok   $header (names only: a GTK header)"
    continue
  fi
  printf '#include <windows.h>\n#include "%s"\n' "$header" >"$work/check.cc"
  if "$cxx" -std=c++20 "${defines[@]}" -fsyntax-only -I. "$work/check.cc" 2>"$work/errors"; then
    echo "ok   $header"
  else
    echo "FAIL $header does not compile after the Windows system header:"
    head -n 20 "$work/errors"
    failed=1
  fi
done
for name in DeleteFile CopyFile GetFileAttributes CreateWindow FindWindow; do
  grep -q "^$name\$" "$work/macros" || { echo "FAIL $name is no macro here: check the defines"; failed=1; }
done
[ "$failed" -eq 0 ] && echo "windows headers: every platform header compiles after it and uses none of its macro names"
exit "$failed"
