#!/usr/bin/env bash
# Renders the home screen's pages at 1024x720 and 560x480 under Xvfb to PNG files in
# screens/ (or the folder given), against the development service and the simulated daemon.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-screens}")
build=${ORVANE_TEST_BUILD_DIR:-build-tests}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_TESTS=ON \
        -DORVANE_SERVICE_URL=http://127.0.0.1:8710
fi
cmake --build "$build" --target screenshots
# The server picks a free display and writes its number once it is ready (-displayfd); it must
# not reset when a client leaves (-noreset), or a program connecting during the reset is refused.
number=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$number" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -f "$number"' EXIT
for _ in $(seq 100); do [ -s "$number" ] && break; sleep 0.1; done
[ -s "$number" ] || { echo "Xvfb did not start" >&2; exit 1; }
display=:$(head -n1 "$number")
DISPLAY=$display QT_QPA_PLATFORM=xcb "$build/tests/screenshots" "$out"
