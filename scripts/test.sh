#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite. Exits non-zero on failure.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build} scripts/build.sh -DQV_WERROR=ON "$@"
cd "${BUILD_DIR:-build}"
ctest --output-on-failure -j2 --timeout 600
