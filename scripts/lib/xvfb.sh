# shellcheck shell=bash
# Sourced by the scripts that need an X server of their own: Xvfb on a display number that it
# picks itself (-displayfd), so that runs beside each other never share or collide on one.
#
#   xvfb_start   starts it and waits until it takes connections (at most 20 s), then exports
#                DISPLAY; returns non-zero, with DISPLAY left as it was, when Xvfb is not
#                installed or does not start.
#   xvfb_stop    ends it (nothing when none runs); for the caller's EXIT trap.

xvfb_pid=

xvfb_start() {
  command -v Xvfb >/dev/null || return 1
  local number_file number _
  number_file=$(mktemp) || return 1
  # Xvfb writes the display number once it is ready for clients.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 200); do
    [ -s "$number_file" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break  # it ended without a display
    sleep 0.1
  done
  number=$(head -n1 "$number_file")
  rm -f "$number_file"
  if [ -z "$number" ]; then
    xvfb_stop
    return 1
  fi
  export DISPLAY=":$number"
}

xvfb_stop() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  xvfb_pid=
}
