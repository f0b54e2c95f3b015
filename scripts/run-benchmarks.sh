#!/usr/bin/env bash
# Runs every benchmark binary; each prints its ratios against the reference it
# measures in the same run and exits non-zero when one is over its limit.
set -uo pipefail
build=${1:?build folder}
status=0
for bench in "$build"/bench/bench_*; do
  [ -f "$bench" ] && [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" --benchmark_min_time=0.5 || status=1
done
exit $status
