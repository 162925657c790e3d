#!/usr/bin/env bash
# Installs everything the build, the demo and the tests need, from Debian 12 packages only.
# Safe to run again: apt-get skips what is already there.
#   install-deps.sh windows   adds what the Windows SDK, the installer and the Wine run need
set -euo pipefail

packages=(
  g++ cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins qt6-qpa-plugins
  libqt6svg6 qcoro-qt6-dev nlohmann-json3-dev libyaml-cpp-dev libssl-dev libsecret-1-dev libsecret-tools
  libgtest-dev libgmock-dev libbenchmark-dev
  pybind11-dev libgmp-dev python3-dev
  xvfb xauth x11-utils trayer openbox dunst openssl procps python3 dbus-daemon gnome-keyring
  fonts-dejavu-core
  qt6-wayland weston e2fsprogs btrfs-progs dosfstools
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64
  clang libclang-rt-14-dev
  dpkg-dev lintian
)
if [ "${1:-}" = windows ]; then
  # Wine's Wintab headers for Qt's Windows plug-in, patch for our fixes to Qt's sources, NSIS and
  # osslsigncode (signing), m4 for GMP's configure,
  # and what drives and photographs the client under Wine, and reads its screens back (OCR). The
  # window manager there (openbox, as Windows always has one) is in the list above: the window
  # tests frame windows with it too.
  packages+=(libwine-dev patch nsis osslsigncode m4 xdotool x11-apps tesseract-ocr)
fi

need=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
[ ${#need[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
apt_opts=(-o DPkg::Lock::Timeout=600 -y -q --no-install-recommends)
"${sudo_cmd[@]}" apt-get "${apt_opts[@]}" update
"${sudo_cmd[@]}" apt-get "${apt_opts[@]}" install "${need[@]}"
