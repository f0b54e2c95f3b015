#!/usr/bin/env bash
# Installs the polkit action the app lock asks the system to authorise, so the
# desktop's own password prompt can unlock the app. Without polkit nothing is done
# and the app lock uses its PIN.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
policy="$root/data/polkit/com.corvantix.authenticator.policy"
target=/usr/share/polkit-1/actions/com.corvantix.authenticator.policy
[ -d /usr/share/polkit-1/actions ] || exit 0
cmp -s "$policy" "$target" 2>/dev/null && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo install -m 644 "$policy" "$target"
echo "Installed the unlock action for polkit: $target"
