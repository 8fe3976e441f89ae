#!/usr/bin/env bash
# The main job on its bundled sample: installs what is missing, builds, converts the described
# old project samples/old_project.json into a project file through libGridmove (which packs it
# through libPackwell) and shows what the project file holds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
mkdir -p build/sample
rm -rf build/sample/project
build/bin/qvhost convert --folder build/sample/project samples/old_project.json \
  build/sample/old_project.gc
echo "project file: build/sample/old_project.gc (temporary files in build/sample/project)"
build/bin/qvhost inspect build/sample/old_project.gc
# The takeoff export on the bundled sample statistics database.
sample_db=$(mktemp -d)/sample.tqk
build/bin/qvhost make-tqk samples/takeoff_statistics.sql "$sample_db"
build/bin/qvhost export "$sample_db"
