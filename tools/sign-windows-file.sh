#!/usr/bin/env bash
# Signs one Windows program file (PE) in place with Authenticode, SHA-256, with osslsigncode:
#   ORVANE_SIGN_PFX            the signing certificate and key (PKCS#12)
#   ORVANE_SIGN_PASSWORD_FILE  a file holding the PKCS#12 password (never on the command line)
#   ORVANE_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp service (optional): the signature then
#                              stays valid after the certificate expires
set -euo pipefail
file=$1
: "${ORVANE_SIGN_PFX:?}" "${ORVANE_SIGN_PASSWORD_FILE:?}"
stamp=()
[ -n "${ORVANE_SIGN_TIMESTAMP_URL:-}" ] && stamp=(-ts "$ORVANE_SIGN_TIMESTAMP_URL")
signed=$file.signed
rm -f "$signed"
osslsigncode sign -pkcs12 "$ORVANE_SIGN_PFX" -readpass "$ORVANE_SIGN_PASSWORD_FILE" -h sha256 \
  -n Orvane "${stamp[@]}" -in "$file" -out "$signed" > /dev/null \
  || { rm -f "$signed"; echo "sign-windows-file: cannot sign $file" >&2; exit 1; }
mv -f "$signed" "$file"
