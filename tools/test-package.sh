#!/usr/bin/env bash
# Builds the Debian package from a build folder, checks it with lintian, installs it, starts the
# installed program offscreen for a user of its own, checks that it stays up with its assets found,
# ends it with a second start given "--exit", and removes the package again. Needs root (CI is).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tests}
vdf_source=../shared/third_party/chiavdf-1.1.7.tar.gz
vdf=()
[ -f "$vdf_source" ] && vdf=(-DORVANE_VDF_SOURCE="$vdf_source")
cmake -S . -B "$build" -DORVANE_PACKAGE=ON "${vdf[@]}" > /dev/null
cmake --build "$build"
(cd "$build" && cpack -G DEB > /dev/null)
deb=$(ls "$build"/orvane_*.deb | head -1)
echo "package: $deb"
dpkg-deb --contents "$deb" | awk '{print $6}' | grep -q '^./opt/orvane/data/app.so$'
if dpkg-deb --contents "$deb" | grep -q 'orvane_daemon/orvane_daemon$'; then
  echo "the package carries the simulated daemon" >&2
  exit 1
fi
daemon_dir=/opt/orvane/data/tessel_assets/assets/orvane_daemon
module=$(/usr/bin/python3 -c 'import importlib.machinery as m; print("orvavdf" + m.EXTENSION_SUFFIXES[0])')
if [ ${#vdf[@]} -gt 0 ]; then
  dpkg-deb --contents "$deb" | awk '{print $6}' | grep -qx ".$daemon_dir/$module"
fi
if command -v lintian > /dev/null; then
  # Errors fail the check; warnings about a proprietary package's conventions are shown only.
  lintian --fail-on error --suppress-tags embedded-library,dir-or-file-in-opt "$deb"
fi
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q "./$deb" > /dev/null
trap '"${sudo_cmd[@]}" dpkg -r orvane > /dev/null || true' EXIT

home=$(mktemp -d)
mkdir -p "$home/run" && chmod 700 "$home/run"
export HOME=$home XDG_RUNTIME_DIR=$home/run XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config \
       QT_QPA_PLATFORM=offscreen
unset DBUS_SESSION_BUS_ADDRESS
/usr/bin/orvane 2> "$home/stderr" &
client=$!
sleep 4
kill -0 "$client"  # still up
if grep -iE "cannot|missing|not found|no such" "$home/stderr"; then
  echo "the installed program reports a missing file" >&2
  exit 1
fi
/usr/bin/orvane --exit
for _ in $(seq 50); do kill -0 "$client" 2> /dev/null || break; sleep 0.1; done
! kill -0 "$client" 2> /dev/null
wait "$client" || true
if [ ${#vdf[@]} -gt 0 ]; then
  # The installed (stripped) module loads into the platform's interpreter as the daemon loads it.
  (cd / && PYTHONPATH=$daemon_dir /usr/bin/python3 -c 'import orvavdf; assert orvavdf.__name__ == "chiavdf"')
fi
test -f /usr/share/applications/orvane.desktop
test -f /usr/share/icons/hicolor/256x256/apps/orvane.png
echo "package installed, started, ended and removed"
rm -rf "$home"
