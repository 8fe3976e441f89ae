# Sourced by the fuzz scripts after configuring "$build_dir": picks the targets named in
# "$@" (every target when none is named) from the build's fuzz_targets.tsv into `targets`,
# defines `selected NAME` for the loops over that list, and builds the picked targets.
list="$build_dir/fuzz_targets.tsv"
wanted=("$@")
selected() {
  [ ${#wanted[@]} -eq 0 ] && return 0
  local w
  for w in "${wanted[@]}"; do [ "$w" = "$1" ] && return 0; done
  return 1
}

targets=()
while IFS=$'\t' read -r name _ _; do
  [ -n "$name" ] && selected "$name" && targets+=("$name")
done <"$list"
if [ ${#targets[@]} -eq 0 ]; then
  echo "$(basename "$0"): no target matches: ${wanted[*]}" >&2
  exit 1
fi
cmake --build "$build_dir" --target "${targets[@]}"
