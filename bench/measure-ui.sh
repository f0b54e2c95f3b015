#!/usr/bin/env bash
# Measures the desktop app against a bare Qt Quick window of the same toolkit, under
# Xvfb with the default renderer: time from process start to the first frame,
# resident memory 5 s after start, and CPU time used over 20 s of idling on the
# home screen, for vaults of 0, 100 and 1,000 accounts. Prints a table and the
# ratios, and exits 1 when one is over its limit.
#
# Both programs use the scene graph the runner picks by default (software); set
# QT_QUICK_BACKEND=rhi to measure both on OpenGL instead.
#
#   bench/measure-ui.sh                 # uses build/default
#   BUILD_DIR=build/rel RUNS=5 bench/measure-ui.sh
#   QT_QUICK_BACKEND=rhi bench/measure-ui.sh
set -euo pipefail

# One run inside its own X server: prints "first_frame_ms rss_kb idle_cpu_ms".
measure_once() {
  local log=$1; shift
  CORVANTIX_REPORT_FIRST_FRAME=1 XDG_RUNTIME_DIR="$MEASURE_RUNTIME" "$@" 2> "$log" > /dev/null &
  local pid=$!
  local ticks; ticks=$(getconf CLK_TCK)
  cpu_ms() {
    # utime and stime are fields 14 and 15; count from after the ")" of the name.
    local stat; stat=$(< "/proc/$pid/stat")
    local -a f=(${stat##*) })
    echo $(( (f[11] + f[12]) * 1000 / ticks ))
  }
  sleep "$MEASURE_SETTLE"
  local rss; rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
  local before; before=$(cpu_ms)
  sleep "$MEASURE_IDLE"
  local after; after=$(cpu_ms)
  kill "$pid"; wait "$pid" 2> /dev/null || true
  local frame; frame=$(sed -n 's/^first frame: \([0-9-]*\) ms after process start.*/\1/p' "$log" | head -n1)
  echo "${frame:-NA} $rss $(( after - before ))"
}

# The script runs itself inside each X server for one run.
if [[ ${1:-} == --measure-once ]]; then
  shift
  measure_once "$@"
  exit 0
fi

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/default}
[[ $build = /* ]] || build=$root/$build
app=$build/bin/authdesk
cli=$build/bin/corvantix-cli
bare=$build/bin/bench_barewindow
runs=${RUNS:-3}
settle_s=5
idle_s=${IDLE_S:-20}

for f in "$app" "$cli" "$bare"; do
  [[ -x $f ]] || { echo "measure-ui: $f is missing; build authdesk, corvantix-cli and bench_barewindow first" >&2; exit 2; }
done
command -v xvfb-run >/dev/null || { echo "measure-ui: xvfb-run is missing (scripts/install-deps.sh)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"

# A vault of N accounts with distinct secrets, made through the CLI's CSV import.
make_vault() {
  local n=$1 dir=$work/vault$1
  mkdir -p "$dir"
  if (( n > 0 )); then
    awk -v n="$n" 'BEGIN {
      srand(7); alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"
      print "Service,Account,Secret"
      for (i = 1; i <= n; i++) {
        s = ""; for (j = 0; j < 32; j++) s = s substr(alphabet, int(rand() * 32) + 1, 1)
        printf "Service %d,user%d@example.com,%s\n", i, i, s
      }
    }' > "$work/vault$n.csv"
    "$cli" --data-dir "$dir" import "$work/vault$n.csv" > /dev/null
  fi
  echo "$dir"
}


median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# Median of $runs runs of one subject: "first_frame_ms rss_kb idle_cpu_ms".
measure() {
  local name=$1; shift
  local out=$work/$name.runs
  : > "$out"
  for ((r = 1; r <= runs; r++)); do
    MEASURE_RUNTIME=$work/runtime MEASURE_SETTLE=$settle_s MEASURE_IDLE=$idle_s \
      xvfb-run -a -s "-screen 0 1280x720x24" "$root/bench/measure-ui.sh" --measure-once "$work/$name.$r.log" "$@" >> "$out"
  done
  echo "$(cut -d' ' -f1 "$out" | median) $(cut -d' ' -f2 "$out" | median) $(cut -d' ' -f3 "$out" | median)"
}

declare -A frame rss cpu
read -r frame[bare] rss[bare] cpu[bare] < <(measure bare "$bare")
for n in 0 100 1000; do
  dir=$(make_vault "$n")
  read -r frame[$n] rss[$n] cpu[$n] < <(measure "app$n" "$app" --data-dir "$dir")
done

printf '\n%-22s %16s %12s %20s\n' "subject" "first frame (ms)" "RSS (MB)" "idle CPU (% core)"
row() { awk -v name="$1" -v f="$2" -v r="$3" -v c="$4" -v s="$idle_s" \
  'BEGIN { printf "%-22s %16s %12.1f %20.2f\n", name, f, r / 1024, c / (s * 10) }'; }
row "bare Qt Quick window" "${frame[bare]}" "${rss[bare]}" "${cpu[bare]}"
for n in 0 100 1000; do row "app, $n accounts" "${frame[$n]}" "${rss[$n]}" "${cpu[$n]}"; done
echo "(median of $runs runs; RSS ${settle_s} s after start; CPU over ${idle_s} s after that;" \
  "scene graph: ${QT_QUICK_BACKEND:-default})"

status=0
verdict() { if awk "BEGIN { exit !($1) }"; then echo "ok"; else echo "OVER"; return 1; fi; }
echo
for n in 0 100 1000; do
  ratio=$(awk -v a="${frame[$n]}" -v b="${frame[bare]}" 'BEGIN { printf "%.2f", a / b }')
  v=$(verdict "$ratio <= 1.5") || status=1
  printf 'first frame, %4s accounts vs bare: %5sx (limit 1.5x)  %s\n' "$n" "$ratio" "$v"
done
pct=$(awk -v c="${cpu[100]}" -v s="$idle_s" 'BEGIN { printf "%.2f", c / (s * 10) }')
v=$(verdict "$pct < 1") || status=1
printf 'idle CPU, 100 accounts: %s %% of one core (limit 1 %%)  %s\n' "$pct" "$v"
for n in 0 100 1000; do
  limit=$(awk -v b="${rss[bare]}" 'BEGIN { printf "%.1f", (b * 1.5 + 10240) / 1024 }')
  mb=$(awk -v a="${rss[$n]}" 'BEGIN { printf "%.1f", a / 1024 }')
  v=$(verdict "$mb <= $limit") || status=1
  printf 'memory, %4s accounts: %s MB (limit 1.5x bare + 10 MB = %s MB)  %s\n' "$n" "$mb" "$limit" "$v"
done
exit $status
