#!/usr/bin/env bash
# Installs every Debian package that building, testing, fuzzing, benchmarking and
# running Corvantix Authenticator needs. Idempotent: no apt call when all is present.
set -euo pipefail

packages=(
  # toolchain
  cmake g++ ninja-build pkg-config make clang libclang-rt-14-dev
  # libraries
  qt6-base-dev qt6-declarative-dev qcoro-qt6-dev
  libqrencode-dev nlohmann-json3-dev libcpp-httplib-dev libssl-dev zlib1g-dev
  libbenchmark-dev libsodium-dev
  libzxing-dev libprotobuf-dev protobuf-compiler
  # the vault key in the desktop keyring (the Secret Service client)
  libsecret-1-dev
  # QML runtime modules the -dev packages do not pull in
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qtquick-dialogs
  # the file dialog drawn by Qt where the desktop offers none; without its folder
  # model that dialog crashes on open (Qt 6.4)
  qml6-module-qt-labs-folderlistmodel
  # fonts and rendering; the SVG image plugin draws the app's line icons
  fonts-dejavu-core libgl1-mesa-dri libqt6svg6
  # headless runs
  xvfb xauth
  # packaging: the desktop entry and metainfo checks, and the Debian package's
  # library dependencies (dpkg-shlibdeps; CPack finds the binaries with file)
  desktop-file-utils appstream dpkg-dev file
  # bench/measure-ui.sh drives the first start and takes screenshots
  xdotool imagemagick
  # test peers: a TLS certificate for the self-signed server, a private D-Bus for
  # the polkit verifier
  openssl dbus-daemon
  # tests/a11y: the accessibility tree read over AT-SPI in a private session
  python3-pyatspi at-spi2-core dbus
  # tst_keyring, tst_vaultkey: a real Secret Service on a private bus, and
  # secret-tool to read its items as the user's own tools do
  gnome-keyring libsecret-tools
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
  -o DPkg::Lock::Timeout=600 "${missing[@]}"
