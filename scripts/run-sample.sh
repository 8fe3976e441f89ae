#!/usr/bin/env bash
# The main job on its bundled sample: installs what is missing, builds, and has the command-line
# host load the libraries and run the sample.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
build/bin/qvhost codes TJ=1 AZ=0 YL=1
