#!/usr/bin/env bash
# Peak memory of lumenote with its pop-up open, all of its processes together (the program and
# the web engine's helper processes): lumenote -A against a loopback message server on an X
# server of its own, measured once its message has been recorded as shown. Prints each
# process's peak resident size and proportional size, and the peak of the proportional sizes
# added up, sampled while the program starts, loads its pages and shows the pop-up. Then, with
# the pop-up still open and nothing happening, how often each process wakes and how much
# processor time it takes (goal for lumenote itself: under 1 wake-up a second and under 0.05%
# of a core).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/prog" "$work/run" "$work/srv/msg" "$work/srv/Msg"
chmod 700 "$work/run"
cp "$build_dir/bin/lumenote" "$build_dir/bin/libqvplatform.so" "$build_dir/bin/libqvplatform_gtk.so" \
  "$work/prog/"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
printf '<?xml version="1.0" encoding="GB2312"?>\n<Msgs><Msg-1 MsgId="1" MsgTitle="t" MsgAddress="http://127.0.0.1:%s/msg/a.htm" MsgContent="c"/></Msgs>\n' \
  "$port" >"$work/srv/msg/newmsg.xml"
cp "$work/srv/msg/newmsg.xml" "$work/srv/Msg/NewMsg.xml"
echo '<html><body>a message page</body></html>' >"$work/srv/msg/a.htm"
(cd "$work/srv" && exec python3 -m http.server "$port" --bind 127.0.0.1 >/dev/null 2>&1) &
pids+=($!)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export XDG_RUNTIME_DIR="$work/run" DISPLAY=":$(head -n1 "$work/display")" QV_UI=gtk
export LUMENOTE_SERVER="http://127.0.0.1:$port/"
# The estimating program runs: it holds its named lock (an open-file-description lock).
python3 -c 'import fcntl, struct, sys, time
f = open(sys.argv[1], "a")
fcntl.fcntl(f, fcntl.F_OFD_SETLK, struct.pack("hhqqii", fcntl.F_WRLCK, 0, 0, 0, 0, 0))
time.sleep(900)' "$work/run/QVZELTRA_2014.lock" &
pids+=($!)
sleep 0.3
"$work/prog/lumenote" -A 2>/dev/null &
program=$!
pids+=($program)
# The processes' Pss added up, in KiB, now.
pss_sum() {
  local sum=0 p kb
  for p in $program $(pgrep -P "$program" || true); do
    kb=$(awk '/^Pss:/{print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || true)
    sum=$((sum + ${kb:-0}))
  done
  echo "$sum"
}
pss_peak=0
sample() {
  local now
  now=$(pss_sum)
  [ "$now" -gt "$pss_peak" ] && pss_peak=$now
  return 0
}
for _ in $(seq 1 300); do
  sample
  grep -q Msg-1 "$work/prog/update/MsgList.xml" 2>/dev/null && break
  sleep 0.2
done
grep -q Msg-1 "$work/prog/update/MsgList.xml" || { echo "the pop-up's page never completed" >&2; exit 1; }
for _ in $(seq 1 10); do
  sample
  sleep 0.2
done
# Peak resident memory (VmHWM) counts the pages the processes share (the web engine's libraries,
# mapped by all three) once in each; the proportional size (Pss) counts each shared page once in
# all, split among the processes that map it, and so adds up to what they use together.
total=0
pss_total=0
printf '%-16s %10s %10s\n' process "peak RSS" "Pss now"
for p in $program $(pgrep -P "$program" || true); do
  kb=$(awk '/VmHWM/{print $2}' "/proc/$p/status")
  pss=$(awk '/^Pss:/{print $2}' "/proc/$p/smaps_rollup")
  printf '%-16s %7d MB %7d MB\n' "$(cat "/proc/$p/comm")" $((kb / 1024)) $((pss / 1024))
  total=$((total + kb))
  pss_total=$((pss_total + pss))
done
printf '%-16s %7d MB %7d MB\n' "all processes" $((total / 1024)) $((pss_total / 1024))
printf 'peak of the processes together (Pss added up, sampled every 0.2 s): %d MB\n' \
  $((pss_peak / 1024))

# Idle: the pop-up stays open and nothing happens for IDLE_SECONDS (60 unless set). Every
# time one of a process's threads is put back on a processor after waiting counts as a
# wake-up (the scheduler's count of time slices, /proc/PID/task/*/schedstat), and its
# processor time is read in nanoseconds from the same place.
idle_seconds=${IDLE_SECONDS:-60}
python3 - "$idle_seconds" $program $(pgrep -P "$program" || true) <<'PY'
import glob, sys, time
seconds, pids = float(sys.argv[1]), sys.argv[2:]
def sample(pid):
    # thread id -> (nanoseconds on a processor, time slices run); threads that ended are gone.
    out = {}
    for path in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            ns, _, slices = open(path).read().split()
            out[path.split("/")[4]] = (int(ns), int(slices))
        except (OSError, ValueError):
            pass
    return out
names = {p: open(f"/proc/{p}/comm").read().strip() for p in pids}
before = {p: sample(p) for p in pids}
time.sleep(seconds)
for p in pids:
    ns = slices = 0
    for tid, (n, s) in sample(p).items():
        n0, s0 = before[p].get(tid, (0, 0))  # a thread made meanwhile counts whole
        ns, slices = ns + n - n0, slices + s - s0
    print(f"idle {seconds:.0f} s, pop-up open: {names[p]:<16} {slices / seconds:6.2f} wake-ups/s, "
          f"{ns / (seconds * 1e7):.4f}% of a core")
PY
