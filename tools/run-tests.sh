#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/install-deps.sh
build=${ORVANE_TEST_BUILD_DIR:-build-tests}
# The daemon's VDF module is built and tested where its source release lies beside the clone.
vdf=()
[ -f ../shared/third_party/chiavdf-1.1.7.tar.gz ] && vdf=(-DORVANE_VDF_SOURCE=../shared/third_party/chiavdf-1.1.7.tar.gz)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_WERROR=ON -DORVANE_TESTS=ON -DORVANE_PACKAGE=OFF \
      -DORVANE_SERVICE_URL=http://127.0.0.1:8710 "${vdf[@]}" "$@"
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure --no-tests=error --timeout 900
