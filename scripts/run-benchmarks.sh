#!/usr/bin/env bash
# Runs every benchmark binary; each prints its ratios against the reference it
# measures in the same run and exits non-zero when one is over its limit.
set -uo pipefail
build=${1:?build folder}
status=0
ran=0
for bench in "$build"/bench/bench_*; do
  [ -f "$bench" ] && [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" --benchmark_min_time=0.5 || status=1
  ran=$((ran + 1))
done
if [ "$ran" -eq 0 ]; then
  echo "no benchmark built in $build/bench" >&2
  status=1
fi
exit $status
