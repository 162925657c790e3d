#!/usr/bin/env bash
# Builds the Debian package in a build folder of its own, as users get it (a release build, no
# tests, so the production program), checks it with lintian, installs it, checks that the
# installed program carries nothing of a test build, starts the
# installed program on a virtual display for a user of its own, waits for its window, checks
# that its assets were found, ends it with a second start given "--exit" and checks that it
# ended in time with status 0, and removes the package again. Needs root (CI is) and Xvfb.
# It installs system-wide: it refuses to run where an orvane package is already installed, so
# it never replaces nor removes a package it did not install.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-package}

fail() {
  echo "test-package: $*" >&2
  exit 1
}

state=$(dpkg-query -W -f='${db:Status-Status}' orvane 2> /dev/null || true)
case "$state" in
  '' | not-installed | config-files) ;;
  *) fail "an orvane package is already installed ($state): remove it first (apt remove orvane)" ;;
esac
for tool in Xvfb xwininfo timeout; do
  command -v "$tool" > /dev/null || fail "needs $tool (tools/install-deps.sh installs it)"
done

vdf_source=../shared/third_party/chiavdf-1.1.7.tar.gz
vdf=()
[ -f "$vdf_source" ] && vdf=(-DORVANE_VDF_SOURCE="$vdf_source")
# Never a test build's folder: configured here, it would stop being one; packaged as it is, it
# would ship a program that takes its service from the environment.
if grep -qs '^ORVANE_TESTS:BOOL=ON$' "$build/CMakeCache.txt"; then
  fail "$build is a test build; give the package a build folder of its own (default build-package)"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS=OFF -DORVANE_PACKAGE=ON \
      "${vdf[@]}" > /dev/null
cmake --build "$build"
(cd "$build" && cpack -G DEB > /dev/null)
deb=$(ls "$build"/orvane_*.deb | head -1)
echo "package: $deb"
dpkg-deb --contents "$deb" | awk '{print $6}' | grep -q '^./opt/orvane/data/app.so$'
# Built without a daemon folder, the package carries no daemon at all (never the simulated one);
# the daemon's VDF module and its licences may sit in that folder.
if grep -q '^ORVANE_DAEMON_DIR:PATH=$' "$build/CMakeCache.txt" &&
   dpkg-deb --contents "$deb" | awk '{print $6}' | grep 'assets/orvane_daemon/.' | grep -qv '/orvavdf'; then
  fail "the package carries the simulated daemon"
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

home=$(mktemp -d)
client=
display_server=
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
installed=0
cleanup() {
  # Only what this script started and installed.
  [ -n "$client" ] && kill -9 "$client" 2> /dev/null || true
  [ -n "$display_server" ] && kill "$display_server" 2> /dev/null || true
  [ "$installed" = 1 ] && { "${sudo_cmd[@]}" dpkg -r orvane > /dev/null || true; }
  rm -rf "$home"
}
trap cleanup EXIT

"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q "./$deb" > /dev/null
installed=1
test -f /usr/share/applications/orvane.desktop
test -f /usr/share/icons/hicolor/256x256/apps/orvane.png
# The production program: no test-only setting read from the environment, and the daemon under
# its own name, not a test build's.
if grep -rlaF ORVANE_TEST_SERVICE_URL /opt/orvane; then
  fail "the installed program carries the test builds' ORVANE_TEST_SERVICE_URL"
fi
if grep -rlaE 'orvane_t[0-9a-f]{6}' /opt/orvane; then
  fail "the installed program names its daemon as a test build does"
fi

# A display of our own: the server picks a free number and prints it when it is ready.
Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp -noreset > "$home/display" 2> /dev/null &
display_server=$!
for _ in $(seq 100); do [ -s "$home/display" ] && break; sleep 0.1; done
[ -s "$home/display" ] || fail "Xvfb did not start"

mkdir -p "$home/run" && chmod 700 "$home/run"
export HOME=$home XDG_RUNTIME_DIR=$home/run XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config \
       DISPLAY=":$(head -n1 "$home/display")" QT_QPA_PLATFORM=xcb
unset DBUS_SESSION_BUS_ADDRESS
/usr/bin/orvane 2> "$home/stderr" &
client=$!

# Ready once its window is shown: the window comes up after the pages are built, which is where
# a missing asset is reported. Slow starts only wait longer.
shown=0
for _ in $(seq 600); do
  kill -0 "$client" 2> /dev/null || { cat "$home/stderr" >&2; fail "the installed program ended at start"; }
  if xwininfo -name Orvane 2> /dev/null | grep -q IsViewable; then
    shown=1
    break
  fi
  sleep 0.1
done
[ "$shown" = 1 ] || { cat "$home/stderr" >&2; fail "no window within 60 s"; }
if grep -iE "cannot|missing|not found|no such" "$home/stderr"; then
  fail "the installed program reports a missing file"
fi

status=0
timeout 30 /usr/bin/orvane --exit || status=$?
[ "$status" = 0 ] || fail "orvane --exit ended with status $status"
for _ in $(seq 300); do
  kill -0 "$client" 2> /dev/null || break
  sleep 0.1
done
if kill -0 "$client" 2> /dev/null; then
  fail "the client was still running 30 s after --exit"
fi
status=0
wait "$client" || status=$?
client=
[ "$status" = 0 ] || { cat "$home/stderr" >&2; fail "the client ended with status $status"; }
if [ ${#vdf[@]} -gt 0 ]; then
  # The installed (stripped) module loads into the platform's interpreter as the daemon loads it.
  (cd / && PYTHONPATH=$daemon_dir /usr/bin/python3 -c 'import orvavdf; assert orvavdf.__name__ == "chiavdf"')
fi
test -f /usr/share/applications/orvane.desktop
test -f /usr/share/icons/hicolor/256x256/apps/orvane.png
echo "package installed, started, ended and removed"
