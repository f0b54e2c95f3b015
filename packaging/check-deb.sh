#!/usr/bin/env bash
# Lists the Debian package's control data and contents, and fails when the app,
# its library, the CLI, the update install helper and its polkit action, the
# desktop entry, the metainfo or the icon is missing.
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
  ./usr/lib/corvantix-authenticator/corvantix-install-helper
  ./usr/share/polkit-1/actions/com.corvantix.authenticator.install.policy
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
# pkexec runs only the helper the action names, and the helper must be root's alone.
policy=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/polkit-1/actions/com.corvantix.authenticator.install.policy 2>/dev/null || true)
if ! grep -qF '/usr/lib/corvantix-authenticator/corvantix-install-helper</annotate>' <<<"$policy"; then
  echo "check-deb: the install action does not name /usr/lib/corvantix-authenticator/corvantix-install-helper" >&2
  missing=1
fi
helper=$(awk '$6 == "./usr/lib/corvantix-authenticator/corvantix-install-helper" {print $1, $2}' <<<"$contents")
if [ -n "$helper" ] && [ "$helper" != "-rwxr-xr-x root/root" ]; then
  echo "check-deb: the install helper is $helper, not -rwxr-xr-x root/root" >&2
  missing=1
fi
[ $missing -eq 0 ] && echo "check-deb: $deb is complete"
exit $missing
