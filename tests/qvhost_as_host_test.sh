#!/bin/sh
# qvhost as-host: the host's lock is held while the command runs and let go afterwards, the
# command's exit code comes back, and a flock on the lock file is a different lock that the
# host check does not see. Runs in the build's bin folder.
set -eu
# Under a cross-compiling emulator (QV_EMULATOR) the build's programs run through it.
qvhost="${QV_EMULATOR:+$QV_EMULATOR }./qvhost"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work"
lock="$work/QVZELTRA_2014.lock"

# While the command runs, a second taker finds the lock held (exit 1, without running its own).
rc=0
$qvhost as-host -- $qvhost as-host -- touch "$work/ran" 2>"$work/err.txt" || rc=$?
[ "$rc" -eq 1 ]
[ ! -e "$work/ran" ]
grep -q "holds the host's lock" "$work/err.txt"
# Afterwards it is free again, and the wrapped command's arguments and exit code pass through
# (its own --help is not taken for qvhost's).
$qvhost as-host -- touch "$work/ran"
[ -e "$work/ran" ]
rc=0
$qvhost as-host -- sh -c 'exit 7' --help || rc=$?
[ "$rc" -eq 7 ]
if command -v flock >/dev/null 2>&1; then
  # A flock is not the host's lock: with one held, as-host still takes the lock.
  flock "$lock" $qvhost as-host -- true
fi
# Without a command it is a usage error.
rc=0
$qvhost as-host -- 2>/dev/null || rc=$?
[ "$rc" -eq 2 ]
