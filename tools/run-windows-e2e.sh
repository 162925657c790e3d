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
standins=$build/e2e-standins
rm -rf "$standins"
mkdir -p "$standins/update"

# Signed as a release is, with a throw-away certificate of a throw-away CA; the check verifies
# every shipped program file against that CA.
signing=$root/$standins/signing
mkdir -p "$signing"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Orvane Test CA" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign \
  -keyout "$signing/ca.key" -out "$signing/ca.pem" 2> /dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=Orvane Test Publisher" \
  -keyout "$signing/signer.key" -out "$signing/signer.csr" 2> /dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' \
  > "$signing/signer.ext"
openssl x509 -req -in "$signing/signer.csr" -CA "$signing/ca.pem" -CAkey "$signing/ca.key" \
  -CAcreateserial -days 2 -extfile "$signing/signer.ext" -out "$signing/signer.pem" 2> /dev/null
head -c 24 /dev/urandom | base64 > "$signing/password"
openssl pkcs12 -export -inkey "$signing/signer.key" -in "$signing/signer.pem" -certfile "$signing/ca.pem" \
  -passout "file:$signing/password" -out "$signing/signer.pfx"
export ORVANE_SIGN_PFX=$signing/signer.pfx ORVANE_SIGN_PASSWORD_FILE=$signing/password

# The update the service offers: the same client as version 1.0.6, a real installer, with the
# folder it was packed from. Built first, so the build folder ends at the version installed first.
update=$(ORVANE_VERSION=1.0.6 ./tools/build-windows.sh | tail -n1)
cp "$update" "$standins/update/Orvane_Setup.exe"
rm -rf "$standins/update/layout"
cp -a "$build/install" "$standins/update/layout"
installer=$(./tools/build-windows.sh | tail -n1)
cmake --build "$build" --target bare_window tls_download_check > /dev/null
# The daemon's VDF module, where it is built: its checks in a prefix of their own.
vdf=()
if grep -q '^ORVANE_VDF_SOURCE:[A-Z]*=..*' "$build/CMakeCache.txt"; then
  ./tools/check-windows-vdf.sh "$build"
  vdf=(--with-vdf)
fi

# Stand-ins: a recorder for powercfg.exe (Wine has none), and a small download for the TLS check;
# the service's certificate and what makes the prefix trust it; what tells which window Windows
# has in the foreground.
x86_64-w64-mingw32-gcc-posix -O2 -municode -static -o "$standins/recorder.exe" tools/windows-e2e/recorder.c
cp "$standins/recorder.exe" "$standins/Orvane_Setup.exe"
x86_64-w64-mingw32-gcc-posix -O2 -municode -static -o "$standins/trust-root.exe" \
  tools/windows-e2e/trust-root.c -lcrypt32
x86_64-w64-mingw32-gcc-posix -O2 -municode -static -o "$standins/foreground.exe" tools/windows-e2e/foreground.c
x86_64-w64-mingw32-gcc-posix -O2 -municode -static -o "$standins/pipe-squatter.exe" tools/windows-e2e/pipe-squatter.c
x86_64-w64-mingw32-gcc-posix -O2 -municode -static -o "$standins/shell-metrics.exe" tools/windows-e2e/shell-metrics.c
x86_64-w64-mingw32-gcc-posix -O2 -municode -static -o "$standins/memory-counters.exe" \
  tools/windows-e2e/memory-counters.c -lpsapi
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1,DNS:localhost -addext basicConstraints=critical,CA:TRUE \
  -keyout "$standins/key.pem" -out "$standins/cert.pem" 2> /dev/null
openssl x509 -in "$standins/cert.pem" -outform der -out "$standins/cert.der"

keep=()
[ "${ORVANE_E2E_KEEP:-}" = 1 ] && keep=(--keep)
exec python3 tools/windows-e2e/driver.py --installer "$installer" \
  --recorder "$standins/recorder.exe" --installer-standin "$root/$standins/Orvane_Setup.exe" \
  --update-installer "$root/$standins/update/Orvane_Setup.exe" --update-layout "$root/$standins/update/layout" \
  --ca-cert "$signing/ca.pem" --pipe-squatter "$standins/pipe-squatter.exe" "${vdf[@]}" \
  --bare-window "$build/bare_window.exe" --tls-download-check "$build/tls_download_check.exe" --devservice tools/devservice/devservice.py \
  --port "$port" --cert "$standins/cert.pem" --key "$standins/key.pem" \
  --trust-root "$standins/trust-root.exe" --foreground "$standins/foreground.exe" \
  --memory-counters "$standins/memory-counters.exe" --shell-metrics "$standins/shell-metrics.exe" --cert-der "$standins/cert.der" \
  --screens "$build/screens" "${keep[@]}"
