#!/usr/bin/env bash
# Runs one fuzz target: TARGET CORPUS SECONDS [WORK_CORPUS]. New inputs go
# to WORK_CORPUS (kept) or to a scratch folder (removed); the committed
# corpus is only read. A crash leaves its input in $FUZZ_ARTIFACTS (default
# ./fuzz-artifacts/) and fails.
set -euo pipefail
target=$1 corpus=$2 seconds=$3
name=$(basename "$target")
if (($# >= 4)); then
  scratch=$4
  mkdir -p "$scratch"
else
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
fi
artifacts=${FUZZ_ARTIFACTS:-$PWD/fuzz-artifacts}
mkdir -p "$artifacts"
args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
      -artifact_prefix="$artifacts/$name-" "$scratch" "$corpus")
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  "$target" "${args[@]}"
