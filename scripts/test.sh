#!/usr/bin/env bash
# Installs what is missing, builds everything (tests, benchmarks and the graphical backend
# included) with warnings as errors, and runs the whole test suite. Exits non-zero on failure.
# It reuses build/ as the main job (scripts/run-sample.sh) left it: same flags, so each object
# is built once.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
BUILD_DIR=${BUILD_DIR:-build} scripts/build.sh -DQV_WERROR=ON -DQV_BUILD_TESTS=ON \
  -DQV_BUILD_BENCH=ON -DQV_GUI=ON "$@"
cd "${BUILD_DIR:-build}"
echo "running the test suite" >&2
ctest --output-on-failure -j2 --timeout 600
