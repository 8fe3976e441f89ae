#!/bin/sh
# qvhost pack-project / unpack-project round trip; runs in the build's bin folder.
set -eu
# Under a cross-compiling emulator (QV_EMULATOR) the build's programs run through it.
qvhost="${QV_EMULATOR:+$QV_EMULATOR }./qvhost"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/sub" "$work/out"
printf 'hello' >"$work/src/a.txt"
printf 'deep' >"$work/src/sub/b.gc"
printf 'HDR\000X' >"$work/header.bin"
# The calls share the program folder's temporary archives with the export tests.
exec 9>.packwell-tests.lock
flock 9
$qvhost pack-project --hidden --header-file "$work/header.bin" "$work/src" "$work/p.gc"
head -c 5 "$work/p.gc" | cmp - "$work/header.bin"
$qvhost unpack-project --hidden --header-length 5 "$work/p.gc" "$work/out"
cmp "$work/src/a.txt" "$work/out/a.txt"
cmp "$work/src/sub/b.gc" "$work/out/sub/b.gc"
rc=0
$qvhost unpack-project --hidden --header-length 5 "$work/p.gc" "$work/missing" 2>/dev/null || rc=$?
[ "$rc" -eq 2 ]
