#!/usr/bin/env bash
# Measures the desktop app's home screen against a bare Qt Quick window of the same
# toolkit, on a private Xvfb display with the default renderer. Each vault (0, 200,
# 1,000 and 10,000 accounts) is made through the CLI's CSV import and then taken
# through the first start as a user would (consent, onboarding, the app lock's
# introduction, a new PIN); every measured run then unlocks it with that PIN and
# measures the home screen with its codes:
#   - first frame: ms from process start to the first frame (the lock screen)
#   - to codes: ms from the key press that unlocks to the first frame with codes
#   - USS: private memory (Private_Clean + Private_Dirty) 5 s after the unlock
#   - RSS: resident memory at the same moment, shared libraries included
#   - idle CPU: CPU time while idling after that, over whole 30 s periods (60 s by
#     default, so every run sees the same number of code changes), given per 20 s
# Each figure is also given as a ratio to the bare window (its first frame stands in
# for "to codes"). A screenshot of each subject is kept to show what was measured.
# Prints a table and the verdicts, and exits 1 when one is over its limit.
#
# Both programs use the scene graph the runner picks by default (software); set
# QT_QUICK_BACKEND=rhi to measure both on OpenGL instead.
#
#   bench/measure-ui.sh                         # uses build/default, one run each
#   BUILD_DIR=build/rel RUNS=3 bench/measure-ui.sh
#   SHOTS_DIR=/tmp/shots COUNTS="0 1000" bench/measure-ui.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/default}
[[ $build = /* ]] || build=$root/$build
app=$build/bin/authdesk
cli=$build/bin/corvantix-cli
bare=$build/bin/bench_barewindow
runs=${RUNS:-1}
counts=(${COUNTS:-0 200 1000 10000})
settle_s=5
idle_s=${IDLE_S:-60}
display=${MEASURE_DISPLAY:-:96}
pin=2580

for f in "$app" "$cli" "$bare"; do
  [[ -x $f ]] || { echo "measure-ui: $f is missing; build authdesk, corvantix-cli and bench_barewindow first" >&2; exit 2; }
done
for tool in Xvfb xdotool import; do
  command -v "$tool" > /dev/null || { echo "measure-ui: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
done

work=$(mktemp -d)
shots=${SHOTS_DIR:-$build/measure-ui}
mkdir -p "$shots"
mkdir -m 700 "$work/runtime"
xvfb_pid=
app_pid=
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2> /dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1280x720x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xdotool getmouselocation > /dev/null 2>&1 && break; sleep 0.1; done
# With no window manager the keyboard follows the pointer: keep it on the window.
xdotool mousemove 640 360

now_ms() { date +%s%3N; }

# CPU time of the process so far, in microseconds: user + system time from
# /proc/PID/stat, which keeps the time of threads that have ended (a thread pool's
# idle threads end after 30 s, and summing the live threads then lost their time).
cpu_us() {
  awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); print int(($12 + $13) * 1000000 / hz) }' "/proc/$1/stat"
}
uss_kb() { awk '/^Private_(Clean|Dirty):/ { s += $2 } END { print s }' "/proc/$1/smaps_rollup"; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
# CPU microseconds over the idle time, as milliseconds per 20 s.
per20() { echo $(( $1 * 20 / idle_s / 1000 )); }
# The home screen's top bar is one colour; the lock screen behind it is a gradient.
shows_home() {
  local a b
  a=$(convert "$1" -format '%[pixel:p{300,8}]' info:)
  b=$(convert "$1" -format '%[pixel:p{900,8}]' info:)
  [[ $a == "$b" ]]
}

# Starts a program with the measuring switches; sets app_pid.
start() {
  local log=$1; shift
  CORVANTIX_REPORT_FIRST_FRAME=1 CORVANTIX_REPORT_FIRST_CODES=1 XDG_RUNTIME_DIR="$work/runtime" \
    "$@" 2> "$log" > /dev/null &
  app_pid=$!
}
stop() { kill "$app_pid" 2> /dev/null || true; wait "$app_pid" 2> /dev/null || true; app_pid=; }

# Waits until the program reported its first frame, then a little for the screen to settle.
wait_first_frame() {
  for _ in $(seq 200); do grep -q '^first frame:' "$1" && break; sleep 0.05; done
  # The launch animation and the lock screen's own start run on after it; a click
  # or a PIN sent sooner was seen to go astray.
  sleep 3
}

click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-1}"; }

# A vault of N accounts with distinct secrets, made through the CLI's CSV import.
make_vault() {
  local n=$1 dir=$work/vault$1
  mkdir -p -m 700 "$dir"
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

# The first start on a 1280x720 window: consent (tick, agree), onboarding (Skip,
# "Start Using Corvantix"), the app lock's introduction (Continue) and a new PIN,
# which ends on the lock screen.
first_start() {
  local dir=$1 log=$work/first-start.log
  start "$log" "$app" --data-dir "$dir"
  wait_first_frame "$log"
  click 431 500 0.5          # "I have read and agree ..."
  click 640 559 2            # Agree and Continue
  click 1208 36 1.5          # Skip
  click 851 670 2            # Start Using Corvantix
  click 783 425 2            # Continue
  xdotool type --delay 40 "$pin"
  click 640 406 0.3          # Confirm PIN
  xdotool type --delay 40 "$pin"
  click 784 470 2            # Save PIN
  import -window root "$work/first-start.png"
  stop
}

# One run of the app on a prepared vault: "first_frame_ms to_codes_ms uss_kb idle_cpu_ms".
measure_app() {
  local dir=$1 log=$2 shot=$3
  start "$log" "$app" --data-dir "$dir"
  wait_first_frame "$log"
  click 640 484 2            # Use Corvantix PIN instead
  xdotool type --delay 40 "$pin"
  local pressed; pressed=$(now_ms)
  xdotool key Return
  sleep "$settle_s"
  import -window root "$shot"
  local uss; uss=$(uss_kb "$app_pid")
  local rss; rss=$(rss_kb "$app_pid")
  local before; before=$(cpu_us "$app_pid")
  sleep "$idle_s"
  local after; after=$(cpu_us "$app_pid")
  stop
  shows_home "$shot" || { echo "NA NA NA NA NA"; return; }
  local frame codes
  frame=$(sed -n 's/^first frame: \([0-9-]*\) ms after process start.*/\1/p' "$log" | head -n1)
  codes=$(sed -n 's/^first frame with codes: \([0-9]*\) ms since epoch.*/\1/p' "$log" | head -n1)
  [[ -n $codes ]] && codes=$(( codes - pressed ))
  echo "${frame:-NA} ${codes:-NA} $uss $(per20 $(( after - before ))) $rss"
}

# One run of the bare window: the same figures; its first frame stands in for "to codes".
measure_bare() {
  local log=$1
  start "$log" "$bare"
  wait_first_frame "$log"
  sleep "$settle_s"
  local uss; uss=$(uss_kb "$app_pid")
  local rss; rss=$(rss_kb "$app_pid")
  local before; before=$(cpu_us "$app_pid")
  sleep "$idle_s"
  local after; after=$(cpu_us "$app_pid")
  stop
  local frame; frame=$(sed -n 's/^first frame: \([0-9-]*\) ms after process start.*/\1/p' "$log" | head -n1)
  echo "${frame:-NA} ${frame:-NA} $uss $(per20 $(( after - before ))) $rss"
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0 || v[1] == "NA") print "NA"; else print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
medians() { for c in 1 2 3 4 5; do cut -d' ' -f"$c" "$1" | median; done | paste -sd' '; }

declare -A frame codes uss cpu rss
: > "$work/bare.runs"
for ((r = 1; r <= runs; r++)); do measure_bare "$work/bare.$r.log" >> "$work/bare.runs"; done
read -r frame[bare] codes[bare] uss[bare] cpu[bare] rss[bare] < <(medians "$work/bare.runs")

for n in "${counts[@]}"; do
  dir=$(make_vault "$n")
  first_start "$dir"
  : > "$work/app$n.runs"
  for ((r = 1; r <= runs; r++)); do
    # A PIN typed before its field took the keyboard leaves the app locked: that run
    # measured no home screen, so it is made again (once).
    for attempt in 1 2; do
      result=$(measure_app "$dir" "$work/app$n.$r.log" "$shots/home-$n.png")
      [[ $result != NA* ]] && { (( n == 0 )) || [[ ${result#* } != NA* ]]; } && break
      echo "measure-ui: $n accounts, run $r: no home screen after the unlock; trying again" >&2
    done
    echo "$result" >> "$work/app$n.runs"
  done
  read -r frame[$n] codes[$n] uss[$n] cpu[$n] rss[$n] < <(medians "$work/app$n.runs")
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "NA" || b == "NA" || b == 0) print "NA"; else printf "%.2f", a / b }'; }
printf '\n%-22s %18s %18s %18s %18s %22s\n' "subject" "first frame ms (x)" "to codes ms (x)" "USS MB (x)" "RSS MB (x)" "idle CPU s/20s (x)"
row() {
  local name=$1 k=$2
  printf '%-22s %11s %6s %11s %6s %11.1f %6s %11.1f %6s %15.3f %6s\n' "$name" \
    "${frame[$k]}" "$(ratio "${frame[$k]}" "${frame[bare]}")" \
    "${codes[$k]}" "$(ratio "${codes[$k]}" "${codes[bare]}")" \
    "$(awk -v v="${uss[$k]}" 'BEGIN { print v / 1024 }')" "$(ratio "${uss[$k]}" "${uss[bare]}")" \
    "$(awk -v v="${rss[$k]}" 'BEGIN { print v / 1024 }')" "$(ratio "${rss[$k]}" "${rss[bare]}")" \
    "$(awk -v v="${cpu[$k]}" 'BEGIN { print v / 1000 }')" "$(ratio "${cpu[$k]}" "${cpu[bare]}")"
}
row "bare Qt Quick window" bare
for n in "${counts[@]}"; do row "app, $n accounts" "$n"; done
echo "(median of $runs run(s); (x): ratio to the bare window; USS ${settle_s} s after the unlock;" \
  "CPU over ${idle_s} s after that; scene graph: ${QT_QUICK_BACKEND:-default}; screenshots in $shots)"

status=0
verdict() { if awk "BEGIN { exit !($1) }"; then echo "ok"; else echo "OVER"; return 1; fi; }
echo
for n in "${counts[@]}"; do
  r=$(ratio "${frame[$n]}" "${frame[bare]}")
  v=$(verdict "\"$r\" != \"NA\" && $r <= 1.5") || status=1
  printf 'first frame, %5s accounts vs bare: %5sx (limit 1.5x)  %s\n' "$n" "$r" "$v"
done
if [[ -n ${codes[1000]:-} ]]; then
  v=$(verdict "\"${codes[1000]}\" != \"NA\" && ${codes[1000]} < 150") || status=1
  printf 'unlock to codes, 1,000 accounts: %s ms (limit 150 ms)  %s\n' "${codes[1000]}" "$v"
fi
if [[ -n ${cpu[1000]:-} ]]; then
  s=$(awk -v c="${cpu[1000]}" 'BEGIN { printf "%.3f", c / 1000 }')
  v=$(verdict "$s <= 0.05") || status=1
  printf 'idle CPU, 1,000 accounts: %s s per 20 s (limit 0.05 s per 20 s)  %s\n' "$s" "$v"
  if [[ -n ${cpu[10000]:-} ]]; then
    # Below a few ticks of the scheduler a ratio says nothing: allow 10 ms of noise.
    r=$(ratio "${cpu[10000]}" "${cpu[1000]}")
    v=$(verdict "${cpu[10000]} <= 1.2 * ${cpu[1000]} + 10") || status=1
    printf 'idle CPU, 10,000 vs 1,000 accounts: %sx (limit 1.2x, +10 ms)  %s\n' "$r" "$v"
  fi
fi
for n in "${counts[@]}"; do
  limit=$(awk -v b="${uss[bare]}" 'BEGIN { printf "%.1f", (b * 1.5 + 10240) / 1024 }')
  mb=$(awk -v a="${uss[$n]}" 'BEGIN { printf "%.1f", a / 1024 }')
  v=$(verdict "$mb <= $limit") || status=1
  printf 'memory (USS), %5s accounts: %s MB (limit 1.5x bare + 10 MB = %s MB)  %s\n' "$n" "$mb" "$limit" "$v"
  r=$(ratio "${rss[$n]}" "${rss[bare]}")
  v=$(verdict "\"$r\" != \"NA\" && $r <= 1.3") || status=1
  printf 'memory (RSS), %5s accounts: %sx bare (limit 1.3x)  %s\n' "$n" "$r" "$v"
done
exit $status
