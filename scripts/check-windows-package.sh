#!/usr/bin/env bash
# check-windows-package.sh ZIP MANIFEST: unpacks the Windows package ZIP and checks it against
# the build's manifest: exactly the deliverables, INSTALL.txt and SHA256SUMS, flat; each DLL's
# export table as cmake/windows/NAME.exports lists it; each file's imports only Windows' own
# DLLs and the host's borlndmm.dll (no MinGW runtime DLL, nothing else to be found beside it);
# and every sum. Prints every fault found and fails when there is one.
set -uo pipefail
zip=$1 manifest=$2
root=$(cd "$(dirname "$0")/.." && pwd)
objdump=$(sed -n 's/^OBJDUMP=//p' "$manifest")
mapfile -t files < <(sed -n 's/^FILE=//p' "$manifest")
faults=0
fault() { echo "$zip: $*" >&2; faults=$((faults + 1)); }

# The DLLs every Windows the host runs on has.
system_dlls=(kernel32.dll user32.dll gdi32.dll comctl32.dll comdlg32.dll advapi32.dll bcrypt.dll
  ole32.dll oleaut32.dll msvcrt.dll shell32.dll shlwapi.dll wininet.dll winhttp.dll ws2_32.dll
  iphlpapi.dll uxtheme.dll version.dll)
from_windows() {
  local d
  for d in "${system_dlls[@]}"; do [ "$d" = "$1" ] && return 0; done
  return 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
expected=$(printf '%s\n' "${files[@]}" INSTALL.txt SHA256SUMS | sort)
actual=$(unzip -Z1 "$zip" | sort)
[ "$expected" = "$actual" ] ||
  fault "holds $(echo "$actual" | tr '\n' ' ')instead of $(echo "$expected" | tr '\n' ' ')"
unzip -q "$zip" -d "$work" || fault "cannot be unpacked"

for f in "${files[@]}"; do
  [ -f "$work/$f" ] || continue
  case "$f" in
    *.dll)
      "$root/scripts/check-exports.sh" "$objdump" "$work/$f" \
        "$root/cmake/windows/${f%.dll}.exports" >/dev/null || fault "$f: exports differ"
      ;;
  esac
  while IFS= read -r dll; do
    lower=$(echo "$dll" | tr '[:upper:]' '[:lower:]')
    from_windows "$lower" && continue
    [ "$lower" = borlndmm.dll ] && continue
    case "$lower" in
      libgcc*|libstdc++*|libwinpthread*|libssp*|libgomp*) fault "$f imports the MinGW runtime $dll" ;;
      *) fault "$f imports $dll, which is neither Windows' own nor the host's" ;;
    esac
  done < <("$objdump" -p "$work/$f" | sed -n 's/^[[:space:]]*DLL Name: //p')
  grep -q "$f" "$work/INSTALL.txt" 2>/dev/null || fault "INSTALL.txt does not name $f"
done

if [ -f "$work/SHA256SUMS" ]; then
  summed=$(sed 's/^[0-9a-f]* [ *]//' "$work/SHA256SUMS" | sort)
  [ "$summed" = "$(printf '%s\n' "${files[@]}" INSTALL.txt | sort)" ] ||
    fault "SHA256SUMS does not sum exactly the other files"
  (cd "$work" && sha256sum --quiet --strict -c SHA256SUMS >&2) || fault "a sum does not match"
fi

[ "$faults" -eq 0 ] || exit 1
echo "$zip: ${#files[@]} files, exports, imports and sums as they should be"
