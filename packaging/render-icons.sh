#!/usr/bin/env bash
# Renders the app icon's PNG sizes from its SVG into the hicolor tree under
# data/icons. The PNGs are committed, so only a changed SVG needs this
# (rsvg-convert comes with Debian's librsvg2-bin).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
icons="$root/data/icons/hicolor"
svg="$icons/scalable/apps/com.corvantix.Authenticator.svg"
for size in 16 32 48 64 128 256 512; do
  mkdir -p "$icons/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" "$svg" -o "$icons/${size}x${size}/apps/com.corvantix.Authenticator.png"
done
