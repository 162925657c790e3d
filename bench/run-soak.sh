#!/usr/bin/env bash
# The soak: the client with one-second timers against the development service for MINUTES
# (default 10), its resident set printed every 30 s; fails on growth beyond 5 % after the first
# minute.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ORVANE_TEST_BUILD_DIR:-build-tests}
cmake --build "$build" --target soak
QT_QPA_PLATFORM=offscreen "$build/tests/soak" "${1:-10}"
