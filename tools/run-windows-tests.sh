#!/usr/bin/env bash
# Cross-compiles the Windows facilities with MinGW-w64 and runs their tests under Wine, in a
# throw-away Wine prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ORVANE_WIN_BUILD_DIR:-build-win}
cmake -S tests/windows -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" > /dev/null
cmake --build "$build"
prefix=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$prefix"' EXIT
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot -i > /dev/null 2>&1 || true
wine "$build/win_facility_tests.exe" --gtest_color=no
