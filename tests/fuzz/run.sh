#!/usr/bin/env bash
# Runs every fuzz target of a build for a bounded time, starting from the committed seed corpus,
# and fails on the first crash, hang, sanitizer report or broken check.
#
#   tests/fuzz/run.sh BUILD_DIR SECONDS
#
# BUILD_DIR was configured with -DRAVONIK_FUZZ=ON by clang and built; each target fuzzes for
# SECONDS seconds. New inputs go to a scratch folder, so the committed corpus stays as it is;
# an input that fails is kept in BUILD_DIR/fuzz-artifacts.
set -euo pipefail

if [[ $# -ne 2 || ! $2 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 BUILD_DIR SECONDS" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Each target with the longest input worth trying.
targets=(sprite_reader:4096 title_picture:512 display_ops:2048 script_reader:4096)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"

for entry in "${targets[@]}"; do
  name=${entry%%:*}
  max_len=${entry##*:}
  fuzzer="$build/fuzz/fuzz_$name"
  if [[ ! -x $fuzzer ]]; then
    echo "fuzz: $fuzzer is missing (configure with -DRAVONIK_FUZZ=ON and build)" >&2
    exit 2
  fi
  mkdir -p "$scratch/$name"
  log="$scratch/$name.log"
  echo "fuzz: $name for ${seconds}s"
  if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
      -print_final_stats=1 -artifact_prefix="$artifacts/$name-" \
      "$scratch/$name" "$here/corpus/$name" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "fuzz: $name FAILED; the failing input is in $artifacts" >&2
    exit 1
  fi
  grep -E '^stat::number_of_executed_units|^Done' "$log" | sed "s/^/fuzz: $name: /" || true
done
echo "fuzz: all targets passed"
