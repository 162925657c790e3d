#!/usr/bin/env bash
# The Windows check: builds the Windows SDK when the cache lacks it, cross-builds the client for
# the development service on loopback, packs Orvane_Setup.exe, installs it silently into a
# throw-away Wine prefix under Xvfb and drives the installed client there (see README.md).
# Needs root for the loop-mounted planet volume. Screenshots go to build-windows-e2e/screens.
#   ORVANE_E2E_PORT   loopback port of the development service built into the client (18731)
#   ORVANE_E2E_KEEP=1 keep the temporary prefix and records
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
port=${ORVANE_E2E_PORT:-18731}
build=build-windows-e2e
# HTTPS as users meet it: TLS through Schannel, with a throw-away certificate that the prefix's
# current user trusts as a root.
export ORVANE_WIN_BUILD=$build ORVANE_SERVICE_URL=https://127.0.0.1:$port
installer=$(./tools/build-windows.sh | tail -n1)
cmake --build "$build" --target bare_window tls_download_check > /dev/null

# Stand-ins: a recorder for powercfg.exe (Wine has none) and for the installer the update offer
# downloads and runs; the service's certificate and what makes the prefix trust it; what tells
# which window Windows has in the foreground.
standins=$build/e2e-standins
mkdir -p "$standins"
x86_64-w64-mingw32-gcc-posix -O2 -municode -static -o "$standins/recorder.exe" tools/windows-e2e/recorder.c
cp "$standins/recorder.exe" "$standins/Orvane_Setup.exe"
x86_64-w64-mingw32-gcc-posix -O2 -municode -static -o "$standins/trust-root.exe" \
  tools/windows-e2e/trust-root.c -lcrypt32
x86_64-w64-mingw32-gcc-posix -O2 -municode -static -o "$standins/foreground.exe" tools/windows-e2e/foreground.c
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1,DNS:localhost -addext basicConstraints=critical,CA:TRUE \
  -keyout "$standins/key.pem" -out "$standins/cert.pem" 2> /dev/null
openssl x509 -in "$standins/cert.pem" -outform der -out "$standins/cert.der"

keep=()
[ "${ORVANE_E2E_KEEP:-}" = 1 ] && keep=(--keep)
exec python3 tools/windows-e2e/driver.py --installer "$installer" \
  --recorder "$standins/recorder.exe" --installer-standin "$root/$standins/Orvane_Setup.exe" \
  --bare-window "$build/bare_window.exe" --tls-download-check "$build/tls_download_check.exe" --devservice tools/devservice/devservice.py \
  --port "$port" --cert "$standins/cert.pem" --key "$standins/key.pem" \
  --trust-root "$standins/trust-root.exe" --foreground "$standins/foreground.exe" --cert-der "$standins/cert.der" \
  --screens "$build/screens" "${keep[@]}"
