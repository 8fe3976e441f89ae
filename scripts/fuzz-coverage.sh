#!/usr/bin/env bash
# Measures how much of the project's own code each fuzz target reaches: builds the targets with
# clang's source-based coverage into BUILD_DIR (default: build-fuzz-cov), runs each once over
# its seeds and over what scripts/fuzz.sh found (FUZZ_CORPUS_DIR, default
# build-fuzz/fuzz-corpus), and prints the line and function coverage of the files outside
# tests/, fuzz/ and the system that the target links, the line coverage of those of them it
# reached at all (and how many files that is), a line a target, with a per-file table in
# BUILD_DIR/coverage-<target>.txt. A measurement, not a test: it fails only when a build or a
# run fails.
#
#   scripts/fuzz-coverage.sh                   # every target
#   scripts/fuzz-coverage.sh msg_list_fuzz     # only the named targets
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

build_dir=${BUILD_DIR:-build-fuzz-cov}
found=${FUZZ_CORPUS_DIR:-build-fuzz/fuzz-corpus}
# shellcheck disable=SC2206
extra_args=(${FUZZ_CMAKE_ARGS:-})
flags="-fprofile-instr-generate -fcoverage-mapping"
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DQV_FUZZ=ON -DQV_SANITIZE=OFF \
  -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate \
  -DCMAKE_SHARED_LINKER_FLAGS=-fprofile-instr-generate "${extra_args[@]}" >/dev/null

# shellcheck source=scripts/fuzz-targets.sh
source scripts/fuzz-targets.sh

# The project's own files: everything of the tree but tests, fuzz targets and system headers.
ignore='(^/usr/|/tests/|/fuzz/|/_deps/)'
printf '%-32s %8s %8s %10s %14s\n' target inputs lines functions 'reached(files)'
while IFS=$'\t' read -r name corpus _; do
  selected "$name" || continue
  dirs=()
  [ -n "$corpus" ] && dirs+=("$corpus")
  [ -d "$found/$name" ] && dirs+=("$found/$name")
  inputs=0
  for d in "${dirs[@]}"; do inputs=$((inputs + $(find "$d" -type f | wc -l))); done
  raw="$build_dir/coverage-$name.profraw"
  data="$build_dir/coverage-$name.profdata"
  rm -f "$raw"
  # -runs=0 runs every input once and mutates nothing; nothing new is written to the folders.
  LLVM_PROFILE_FILE="$raw" "$build_dir/bin/$name" -runs=0 "${dirs[@]}" \
    >"$build_dir/coverage-$name.log" 2>&1
  llvm-profdata merge -sparse "$raw" -o "$data"
  report="$build_dir/coverage-$name.txt"
  # The project's shared libraries the target loads count with it.
  objects=()
  while read -r lib; do objects+=(-object "$lib"); done < <(
    ldd "$build_dir/bin/$name" | awk -v bin="$(realpath "$build_dir/bin")/" \
      'index($3, bin) == 1 {print $3}')
  llvm-cov report "$build_dir/bin/$name" "${objects[@]}" -instr-profile="$data" \
    -ignore-filename-regex="$ignore" >"$report"
  # A row: name, regions, missed, cover, functions, missed, executed, lines, missed, cover,
  # branches, missed, cover. "reached" counts only the files of which at least one function ran.
  read -r lines functions reached < <(awk '
    $1 == "TOTAL" { lines = $(NF-3); functions = $(NF-6) }
    NF == 13 && $1 != "TOTAL" && $(NF-8) > $(NF-7) { all += $(NF-5); missed += $(NF-4); files++ }
    END { printf "%s %s %.2f%%(%d)\n", lines, functions, all ? 100 * (all - missed) / all : 0, files }
  ' "$report")
  printf '%-32s %8s %8s %10s %14s\n' "$name" "$inputs" "$lines" "$functions" "$reached"
done <"$list"
