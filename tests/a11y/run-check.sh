#!/usr/bin/env bash
# Runs check-accessibility.py against a fresh app: its own Xvfb on :95, a private
# D-Bus session with the accessibility bus, and authdesk on an empty data folder with
# Qt's AT-SPI bridge forced on; first through the first start, then (with
# corvantix-cli built) again once the vault holds an account. Everything it starts
# is stopped on exit.
#
#   tests/a11y/run-check.sh [BUILD_DIR]        # default: build/default
#
# Exit status is the check's: 0 clean, 1 nameless controls, 2 could not run; 77
# (skipped) when a tool it needs is not installed.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)

# Inside the private session (run-check.sh re-runs itself under dbus-run-session).
if [[ ${1:-} == --in-session ]]; then
  app=$2 cli=$3 work=$4
  app_pid=
  # Asks a process to end, then makes it: no run may hang on its way out.
  stop() {
    kill "$1" 2> /dev/null || return 0
    for _ in $(seq 50); do kill -0 "$1" 2> /dev/null || break; sleep 0.1; done
    kill -KILL "$1" 2> /dev/null || true
    wait "$1" 2> /dev/null || true
  }
  trap '[[ -n $app_pid ]] && stop "$app_pid"' EXIT
  # Asking for the address starts the accessibility bus (the session activates its
  # launcher, which then serves the registry).
  up=0
  for _ in $(seq 100); do
    if dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
      > /dev/null 2>&1; then up=1; break; fi
    sleep 0.1
  done
  (( up )) || { echo "run-check: the accessibility bus did not start" >&2; exit 2; }
  start_app() {
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 QT_QPA_PLATFORM=xcb \
      XDG_RUNTIME_DIR="$work/runtime" LANG=C.UTF-8 \
      CORVANTIX_SITE_BASE=http://127.0.0.1:9/ CORVANTIX_ACCOUNT_API_BASE=http://127.0.0.1:9/api/ \
      CORVANTIX_FAVICON_BASE=http://127.0.0.1:9/ \
      "$app" --data-dir "$work/data" >> "$work/app.log" 2>&1 &
    app_pid=$!
  }
  # One phase: the check against a running app; the app must still be up after it.
  phase() {
    local status=0
    start_app
    /usr/bin/python3 "$here/check-accessibility.py" "$1" "$app_pid" || status=$?
    if ! kill -0 "$app_pid" 2> /dev/null; then
      echo "run-check: the app exited early; its log:" >&2
      cat "$work/app.log" >&2
      status=2
    fi
    stop "$app_pid"
    app_pid=
    return "$status"
  }
  status=0
  phase first-start || status=$?
  # Then the same vault with one account, so the home page shows a card and its
  # actions; the key is a made-up test value.
  if (( status != 2 )) && [[ -x $cli ]]; then
    printf 'Service,Account,Secret\nExample,ada@example.com,JBSWY3DPEHPK3PXP\n' > "$work/seed.csv"
    if "$cli" --data-dir "$work/data" import "$work/seed.csv" > /dev/null; then
      again=0
      phase with-account || again=$?
      (( again > status )) && status=$again
    else
      echo "run-check: could not add the account; the second phase is skipped" >&2
      status=2
    fi
  fi
  exit "$status"
fi

build=${1:-build/default}
[[ $build = /* ]] || build=$(pwd)/$build
app=$build/bin/authdesk
cli=$build/bin/corvantix-cli   # optional: without it the second phase is left out
display=:95

[[ -x $app ]] || { echo "run-check: $app is missing; build authdesk first" >&2; exit 2; }
for tool in Xvfb xdotool dbus-run-session dbus-send /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" > /dev/null || { echo "run-check: $tool is missing (scripts/install-deps.sh)" >&2; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2> /dev/null \
  || { echo "run-check: python3-pyatspi is missing (scripts/install-deps.sh)" >&2; exit 77; }
if [[ -e /tmp/.X11-unix/X${display#:} ]]; then
  echo "run-check: display $display is taken" >&2
  exit 2
fi

work=$(mktemp -d)
mkdir -m 700 "$work/runtime" "$work/data"
xvfb_pid=
session_pid=
cleanup() {
  # The session runs in a session (setsid) of its own: whatever it started, the
  # bus daemons it activated included, goes with it.
  if [[ -n $session_pid ]]; then
    kill -TERM -- "-$session_pid" 2> /dev/null || true
    pkill -TERM -s "$session_pid" 2> /dev/null || true
    wait "$session_pid" 2> /dev/null || true
    sleep 0.3
    pkill -KILL -s "$session_pid" 2> /dev/null || true
  fi
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2> /dev/null || true
    wait "$xvfb_pid" 2> /dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 2' INT TERM

Xvfb "$display" -screen 0 1280x720x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
ready=0
for _ in $(seq 100); do
  if xdotool getmouselocation > /dev/null 2>&1; then ready=1; break; fi
  sleep 0.1
done
(( ready )) || { echo "run-check: Xvfb did not start on $display" >&2; cat "$work/xvfb.log" >&2; exit 2; }
# With no window manager the keyboard follows the pointer: keep it over the window.
xdotool mousemove 640 360

status=0
# The bus daemons talk on stderr; kept aside and shown only when the run broke.
setsid dbus-run-session -- "$0" --in-session "$app" "$cli" "$work" 2> "$work/session.log" &
session_pid=$!
wait "$session_pid" || status=$?
if (( status != 0 && status != 1 )); then
  grep -v -e 'Failed to set fd limit' -e 'Activating service' -e 'Successfully activated' \
    -e 'SpiRegistry daemon is running' "$work/session.log" >&2 || true
fi
exit "$status"
