#!/usr/bin/env bash
# The test suite built with AddressSanitizer and UndefinedBehaviorSanitizer: any leak, bad access
# or undefined behaviour fails it. (The Windows facilities and the development service's own
# checks have nothing to sanitize here and are left to the plain run.)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ORVANE_ASAN_BUILD_DIR:-build-asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_WERROR=ON -DORVANE_SANITIZE=ON \
      -DORVANE_TESTS=ON -DORVANE_PACKAGE=OFF -DORVANE_SERVICE_URL=http://127.0.0.1:8710 > /dev/null
cmake --build "$build"
# Qt's and the system's own libraries keep a few allocations until exit on purpose.
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" --output-on-failure --no-tests=error --timeout 1200 -E "windows_facilities|windows_crash_location|devservice_selftest"
