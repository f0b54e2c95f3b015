#!/usr/bin/env bash
# Lists the Debian package's control data and contents, and fails when the app,
# its library, the CLI, the desktop entry, the metainfo or the icon is missing.
set -euo pipefail
dir=${1:-build/package}
shopt -s nullglob
debs=("$dir"/corvantix-authenticator_*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "check-deb: expected one corvantix-authenticator package in $dir, found ${#debs[@]}" >&2
  exit 1
fi
deb=${debs[0]}
dpkg-deb -I "$deb"
contents=$(dpkg-deb -c "$deb")
echo "$contents"

# dpkg-deb -c prints paths as ./usr/...
required=(
  ./usr/bin/authdesk
  ./usr/bin/corvantix-cli
  ./usr/lib/corvantix-authenticator/libapp.so
  ./usr/share/applications/com.corvantix.Authenticator.desktop
  ./usr/share/metainfo/com.corvantix.Authenticator.metainfo.xml
  ./usr/share/icons/hicolor/scalable/apps/com.corvantix.Authenticator.svg
  ./usr/share/icons/hicolor/256x256/apps/com.corvantix.Authenticator.png
)
missing=0
for path in "${required[@]}"; do
  if ! awk '{print $6}' <<<"$contents" | grep -qxF "$path"; then
    echo "check-deb: missing $path" >&2
    missing=1
  fi
done
# The library dependencies come from dpkg-shlibdeps: an empty list means it did not run.
depends=$(dpkg-deb -f "$deb" Depends)
for need in libqt6quick6 qml6-module-qtquick-controls; do
  if ! grep -q "$need" <<<"$depends"; then
    echo "check-deb: Depends lacks $need: $depends" >&2
    missing=1
  fi
done
[ $missing -eq 0 ] && echo "check-deb: $deb is complete"
exit $missing
