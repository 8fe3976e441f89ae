#!/usr/bin/env bash
# The main job on its bundled sample: installs what is missing, builds qvhost and the libraries
# it loads, converts the described old project samples/old_project.json into a project file
# through libGridmove (which packs it through libPackwell), shows what the project file holds,
# and exports the sample statistics database through libTakeport.
#
# It builds in build/ with the flags of the test command (scripts/test.sh), so running that
# afterwards builds only what the tests add.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh core
# A first configuration leaves the tests and benchmarks out (their libraries are not installed
# yet); one that the test command made keeps them.
configure=(-DQV_WERROR=ON)
[ -f build/CMakeCache.txt ] || configure+=(-DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF)
BUILD_TARGETS=qvhost scripts/build.sh "${configure[@]}"
mkdir -p build/sample
rm -rf build/sample/project
echo "converting samples/old_project.json into build/sample/old_project.gc" >&2
build/bin/qvhost convert --folder build/sample/project samples/old_project.json \
  build/sample/old_project.gc
echo "project file: build/sample/old_project.gc (temporary files in build/sample/project)"
echo "showing what build/sample/old_project.gc holds" >&2
build/bin/qvhost inspect build/sample/old_project.gc
# The takeoff export on the bundled sample statistics database.
sample_db=$(mktemp -d)/sample.tqk
echo "making the sample statistics database $sample_db and exporting it" >&2
build/bin/qvhost make-tqk samples/takeoff_statistics.sql "$sample_db"
build/bin/qvhost export "$sample_db"
