#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a while, each from the
# corpus it grew before and the seeds in fuzz/seeds/<name>. A finding stops
# the run; its input lands in BUILD_DIR/fuzz-findings.
# A fuzzer's own flags, if any, are in fuzz/<name>.options ("name = value"
# lines under [libfuzzer]).
# Usage: scripts/fuzz.sh BUILD_DIR   (FUZZ_SECONDS per target, default 20)
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
seconds=${FUZZ_SECONDS:-20}
fuzz_root="$(cd "$(dirname "$0")/.." && pwd)/fuzz"
seeds_root="$fuzz_root/seeds"

# The flags of fuzz/<name>.options as -name=value words.
options_of() {
  local file="$fuzz_root/$1.options"
  [ -f "$file" ] || return 0
  sed -n '/^\[libfuzzer\]/,/^\[/{/^[A-Za-z_]/s/^\([A-Za-z_]*\) *= *\(.*\)$/-\1=\2/p}' "$file"
}
shopt -s nullglob
fuzzers=("$build"/fuzz_*)
if [ ${#fuzzers[@]} -eq 0 ]; then
  echo "no fuzz targets in $build (configure with -DVESTA_FUZZ=ON and clang)" >&2
  exit 1
fi
mkdir -p "$build/fuzz-findings"
for fuzzer in "${fuzzers[@]}"; do
  [ -x "$fuzzer" ] && [ -f "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  corpus="$build/fuzz-corpus/$name"
  mkdir -p "$corpus"
  dirs=("$corpus")
  [ -d "$seeds_root/$name" ] && dirs+=("$seeds_root/$name")
  mapfile -t flags < <(options_of "$name")
  echo "== $name (${seconds}s) ${flags[*]}"
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 "${flags[@]}" \
    -artifact_prefix="$build/fuzz-findings/$name-" "${dirs[@]}"
done
