#!/usr/bin/env bash
# Runs every libFuzzer target for the given number of seconds on its corpus.
# Inputs that crash are written to fuzz/findings/<target>/.
set -euo pipefail
build=${1:?build folder}
seconds=${2:-600}
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
for target in fuzz_box fuzz_csv fuzz_html fuzz_syncjson fuzz_transfer fuzz_migration; do
  if [ ! -x "$build/fuzz/$target" ]; then
    echo "== $target was not built" >&2
    status=1
    continue
  fi
  corpus="$root/fuzz/corpus/${target#fuzz_}"
  findings="$root/fuzz/findings/$target"
  work=$(mktemp -d)
  mkdir -p "$findings"
  cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  echo "== $target for ${seconds}s"
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=4096 -print_final_stats=1 \
       -artifact_prefix="$findings/" "$work"; then
    status=1
  fi
  rm -rf "$work"
done
exit $status
