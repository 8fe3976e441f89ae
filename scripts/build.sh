#!/usr/bin/env bash
# Configures and builds into BUILD_DIR (default: build). Extra arguments go to CMake;
# BUILD_TARGETS (space-separated) builds only those targets and what they need.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
# shellcheck disable=SC2206
targets=(${BUILD_TARGETS:-})
echo "configuring $build_dir" >&2
cmake -S . -B "$build_dir" -G Ninja "$@" >/dev/null
steps=$(ninja -C "$build_dir" -n "${targets[@]}" | grep -c '^\[' || true)
echo "building $steps steps in $build_dir${targets[*]:+ (${targets[*]})}" >&2
if [ ${#targets[@]} -eq 0 ]; then
  cmake --build "$build_dir"
else
  cmake --build "$build_dir" --target "${targets[@]}"
fi
