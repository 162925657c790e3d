#!/usr/bin/env bash
# Installs what is missing, builds the client against the bundled development service on
# loopback, starts that service with a demo account, and starts the client.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/install-deps.sh
build=build-demo
port=8710
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DORVANE_SERVICE_URL=http://127.0.0.1:$port -DORVANE_TESTS=OFF
cmake --build "$build"

python3 tools/devservice/devservice.py --port "$port" \
        --scenario tools/devservice/demo-scenario.json &
service=$!
trap 'kill $service 2>/dev/null || true' EXIT
sleep 1
echo "Sign in with the name and API key printed above."
"$build/stage/orvane" "$@"
