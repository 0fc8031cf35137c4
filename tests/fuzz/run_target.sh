#!/usr/bin/env bash
# Runs one fuzz target: TARGET CORPUS SECONDS [WORKERS]. New inputs go to a
# scratch folder (the committed corpus is only read); a crash leaves its
# input in ./fuzz-artifacts/ and fails.
set -euo pipefail
target=$1 corpus=$2 seconds=$3 workers=${4:-1}
name=$(basename "$target")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
artifacts=${FUZZ_ARTIFACTS:-$PWD/fuzz-artifacts}
mkdir -p "$artifacts"
args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
      -artifact_prefix="$artifacts/$name-" "$scratch" "$corpus")
if ((workers > 1)); then args=(-fork="$workers" "${args[@]}"); fi
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  "$target" "${args[@]}"
