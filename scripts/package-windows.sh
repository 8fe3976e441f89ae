#!/usr/bin/env bash
# Makes the package of what goes into the host's program folder from a Windows build:
# scripts/package-windows.sh [ARCH] (i686, the host's build, by default; x86_64 on request)
# writes dist/qavel-components-ARCH-VERSION.zip from build-windows-ARCH (or $BUILD_DIR; the
# zip goes to $DIST_DIR when set): the deliverables flat, the install note INSTALL.txt in
# Chinese and English, and SHA256SUMS. The build's manifest (windows-package.txt, written by
# CMake) names the version and the files. The package is checked before the script ends
# (scripts/check-windows-package.sh) and removed again when the check fails.
set -euo pipefail
arch=${1:-i686}
case "$arch" in i686|x86_64) ;; *) echo "unknown architecture: $arch" >&2; exit 2 ;; esac
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-build-windows-$arch}
dist=${DIST_DIR:-dist}
case "$build" in /*) ;; *) build=$root/$build ;; esac
case "$dist" in /*) ;; *) dist=$root/$dist ;; esac

manifest=$build/windows-package.txt
if [ ! -f "$manifest" ]; then
  echo "package-windows: no Windows build in $build (scripts/build-windows.sh $arch first)" >&2
  exit 1
fi
# A build whose last test run failed is not packaged (QV_PACKAGE_ANY_RESULT=1 skips this, for
# the package's own test, which runs inside a test run).
if [ "${QV_PACKAGE_ANY_RESULT:-0}" != 1 ] && [ -s "$build/Testing/Temporary/LastTestsFailed.log" ]; then
  echo "package-windows: the last test run of $build failed; not packaging it" >&2
  exit 1
fi
version=$(sed -n 's/^VERSION=//p' "$manifest")
objdump=$(sed -n 's/^OBJDUMP=//p' "$manifest")
mapfile -t files < <(sed -n 's/^FILE=//p' "$manifest")
[ "$(sed -n 's/^ARCH=//p' "$manifest")" = "$arch" ] || {
  echo "package-windows: $build is not an $arch build" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
for f in "${files[@]}"; do
  [ -f "$build/bin/$f" ] || { echo "package-windows: $build/bin/$f is missing" >&2; exit 1; }
  cp "$build/bin/$f" "$stage/"
  # Without the debugging sections the build keeps for itself: a fifth of the size.
  "${objdump%objdump}strip" --strip-debug "$stage/$f"
done

# The install note: the template with the version, the file list and each file's imports,
# in UTF-8 with a byte order mark and CRLF line ends, as Windows' own editor reads it best.
imports=""
for f in "${files[@]}"; do
  list=$("$objdump" -p "$stage/$f" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -uf |
         paste -sd, - | sed 's/,/, /g')
  imports+="    $f: $list"$'\n'
done
file_list=$(printf '%s, ' "${files[@]}"); file_list=${file_list%, }
{
  printf '\357\273\277'
  while IFS= read -r line; do
    if [ "$line" = "@IMPORTS@" ]; then
      printf '%s' "$imports"
    else
      line=${line//@VERSION@/$version}; line=${line//@ARCH@/$arch}; line=${line//@FILES@/$file_list}
      printf '%s\n' "$line"
    fi
  done <docs/windows-install.txt
} | sed 's/$/\r/' >"$stage/INSTALL.txt"

(cd "$stage" && sha256sum -b "${files[@]}" INSTALL.txt >SHA256SUMS)

mkdir -p "$dist"
zip=$dist/qavel-components-$arch-$version.zip
rm -f "$zip"
# Flat, without extra attributes (-X), so that equal files give an equal package.
(cd "$stage" && TZ=UTC touch -t 202001010000 ./* && zip -q -X -D "$zip" "${files[@]}" INSTALL.txt SHA256SUMS)
if ! scripts/check-windows-package.sh "$zip" "$manifest" >&2; then
  rm -f "$zip"
  exit 1
fi
echo "$zip"
