#!/usr/bin/env bash
# Builds every libFuzzer target with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# into BUILD_DIR (default: build-fuzz) and runs each one for FUZZ_SECONDS (default 25) on its
# seed corpus and dictionary. Exits non-zero when a target crashes, leaks, hangs or fails to
# build; the input that did it is kept under BUILD_DIR/fuzz-artifacts/<target>/.
#
#   scripts/fuzz.sh                      # build and run all targets
#   scripts/fuzz.sh msg_list_fuzz        # only the named targets
#   FUZZ_SECONDS=120 scripts/fuzz.sh     # longer runs
# Extra CMake arguments go in FUZZ_CMAKE_ARGS (e.g. -DCMAKE_CXX_COMPILER_LAUNCHER=ccache).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

build_dir=${BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-25}
# shellcheck disable=SC2206
extra_args=(${FUZZ_CMAKE_ARGS:-})
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DQV_FUZZ=ON -DQV_SANITIZE=ON \
  -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF "${extra_args[@]}" >/dev/null

# shellcheck source=scripts/fuzz-targets.sh
source scripts/fuzz-targets.sh

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
failed=()
while IFS=$'\t' read -r name corpus dict; do
  selected "$name" || continue
  # New inputs go to a working folder; the seeds in the tree are only read.
  work="$build_dir/fuzz-corpus/$name"
  artifacts="$build_dir/fuzz-artifacts/$name"
  mkdir -p "$work" "$artifacts"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$artifacts/")
  [ -n "$dict" ] && args+=(-dict="$dict")
  dirs=("$work")
  [ -n "$corpus" ] && dirs+=("$corpus")
  echo "--- fuzz $name (${seconds} s)"
  log="$build_dir/fuzz-$name.log"
  if "$build_dir/bin/$name" "${args[@]}" "${dirs[@]}" >"$log" 2>&1; then
    grep -E '^#[0-9]+[[:space:]]+DONE|^stat::(number_of_executed_units|average_exec_per_sec)' \
      "$log" || true
  else
    tail -n 60 "$log"
    echo "fuzz: $name FAILED; the input is in $artifacts/" >&2
    failed+=("$name")
  fi
done <"$list"

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets ran ${seconds} s each without a finding"
