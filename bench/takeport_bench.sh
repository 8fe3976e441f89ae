#!/usr/bin/env bash
# The takeoff export's benchmark: runs takeport_bench in each mode (bulk insert reference, the
# export's work straight on SQLite, Jet route, wrapper route) in its own process under
# /usr/bin/time, on one source database of 10 000 bills with 5 quota items each, and prints
# rows per second, peak memory and each mode's time as a multiple of the bulk insert's (goal
# for the routes: within 2x), elapsed and in CPU time
# (the elapsed time includes waiting for the disk, which a busy machine stretches).
#
# usage: bench/takeport_bench.sh [BUILD_DIR] [ROUNDS]
#   BUILD_DIR defaults to build; each mode runs ROUNDS times (default 3) and its best time
#   counts. Not part of the test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
ROUNDS=${2:-3}
BENCH="$PWD/$BUILD_DIR/bin/takeport_bench"
TIME=/usr/bin/time
for tool in "$BENCH" "$TIME"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

declare -A best cpu memory
for round in $(seq "$ROUNDS"); do
  for mode in bulk direct jet wrapper; do
    line=$("$TIME" -f "%M" -o "$work/mem" "$BENCH" "$mode" "$work")
    read -r _ rows seconds _ cpu_seconds <<<"$line"
    kb=$(cat "$work/mem")
    if [ -z "${best[$mode]:-}" ] || awk "BEGIN{exit !($seconds < ${best[$mode]})}"; then
      best[$mode]=$seconds
    fi
    if [ -z "${cpu[$mode]:-}" ] || awk "BEGIN{exit !($cpu_seconds < ${cpu[$mode]})}"; then
      cpu[$mode]=$cpu_seconds
    fi
    if [ -z "${memory[$mode]:-}" ] || [ "$kb" -gt "${memory[$mode]}" ]; then memory[$mode]=$kb; fi
  done
done
printf '%-8s %8s %10s %12s %12s %8s %10s %8s\n' mode rows seconds rows/s "peak KiB" "x bulk" \
  "cpu s" "cpu x"
for mode in bulk direct jet wrapper; do
  awk -v m="$mode" -v r="$rows" -v s="${best[$mode]}" -v k="${memory[$mode]}" -v b="${best[bulk]}" \
    -v c="${cpu[$mode]}" -v cb="${cpu[bulk]}" \
    'BEGIN { printf "%-8s %8d %10.3f %12.0f %12d %8.2f %10.3f %8.2f\n", m, r, s, r / s, k, s / b, c, c / cb }'
done
