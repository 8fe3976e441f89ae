#!/usr/bin/env bash
# The Windows package of this build: scripts/package-windows.sh makes it and its check passes;
# then copies with one fault each (a file changed after summing, a file too many, a DLL with
# another export table, a DLL that needs the MinGW runtime) must each fail the check, for that
# reason. Argument: the build folder.
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
manifest=$build/windows-package.txt
arch=$(sed -n 's/^ARCH=//p' "$manifest")
version=$(sed -n 's/^VERSION=//p' "$manifest")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Only this build's own test results count here, not the run this test is part of.
QV_PACKAGE_ANY_RESULT=1 BUILD_DIR=$build DIST_DIR=$work/dist "$root/scripts/package-windows.sh" "$arch" >"$work/made.txt"
zip=$work/dist/qavel-components-$arch-$version.zip
[ "$(cat "$work/made.txt")" = "$zip" ]
unzip -q "$zip" -d "$work/good"
# The note is UTF-8 with a byte order mark and names the host's memory manager.
[ "$(head -c 3 "$work/good/INSTALL.txt" | od -An -tx1 | tr -d ' ')" = efbbbf ]
grep -q "borlndmm.dll" "$work/good/INSTALL.txt"
grep -q "安装说明" "$work/good/INSTALL.txt"

# Repacks the good package's files after running "$2" in a copy; the check must fail naming $1.
expect_fault() {
  local reason=$1 change=$2
  rm -rf "$work/bad" "$work/bad.zip"
  cp -r "$work/good" "$work/bad"
  (cd "$work/bad" && eval "$change" && zip -q -X -D "$work/bad.zip" ./*)
  if "$root/scripts/check-windows-package.sh" "$work/bad.zip" "$manifest" 2>"$work/why.txt"; then
    echo "check passed a package where it should find: $reason" >&2
    exit 1
  fi
  grep -q -- "$reason" "$work/why.txt" || {
    echo "expected '$reason', got:" >&2; cat "$work/why.txt" >&2; exit 1; }
}
expect_fault "a sum does not match" 'printf x >>Codelyn.dll'
expect_fault "holds" 'echo stray >readme.txt'
# The sums made anew over the same files, for a fault that the sums alone would not show.
resum() {
  local names
  names=$(sed 's/^[0-9a-f]* [ *]//' SHA256SUMS)
  # shellcheck disable=SC2086 # the names are the package's own, without blanks
  sha256sum -b $names >SHA256SUMS.new && mv SHA256SUMS.new SHA256SUMS
}
expect_fault "Codelyn.dll: exports differ" 'cp Takeport.dll Codelyn.dll && resum'
runtime=$(find "/usr/lib/gcc/$arch-w64-mingw32" -name 'libstdc++-6.dll' | head -1)
if [ -n "$runtime" ]; then
  expect_fault "Packwell.dll imports the MinGW runtime" "cp '$runtime' Packwell.dll"
fi
echo "package and its check: as they should be"
