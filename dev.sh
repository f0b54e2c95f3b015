#!/bin/sh
# Entry for a fresh machine: makes sure `make` is there, then runs `make <target>`
# (run, test, test-asan, bench, fuzz). The Makefile installs everything else.
set -eu
cd "$(dirname "$0")"
if ! command -v make >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends make
fi
exec make "$@"
