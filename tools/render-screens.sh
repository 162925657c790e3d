#!/usr/bin/env bash
# Renders the home screen's pages at 1024x720 and 560x480 under Xvfb to PNG files in
# screens/ (or the folder given), against the development service and the simulated daemon.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-screens}")
build=${ORVANE_TEST_BUILD_DIR:-build-tests}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_SERVICE_URL=http://127.0.0.1:8710
fi
cmake --build "$build" --target screenshots
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$display QT_QPA_PLATFORM=xcb "$build/tests/screenshots" "$out"
