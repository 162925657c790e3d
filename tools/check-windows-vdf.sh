#!/usr/bin/env bash
# The Windows VDF module's checks under Wine (tests/vdf/windows_checks.py) on a Windows build made
# with ORVANE_VDF_SOURCE (tools/build-windows.sh passes it where the chiavdf tarball lies): builds
# the check programs, then checks the module as <build>/Orvane_Setup.exe installs it (silently, in
# a throw-away Wine prefix), or in the build's stage where no installer was packed.
# Prints one line per check; exits 1 if one fails.
#   tools/check-windows-vdf.sh [BUILD]   (default build-windows)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${1:-build-windows}
if ! grep -q '^ORVANE_VDF_SOURCE:[A-Z]*=..*' "$build/CMakeCache.txt"; then
  echo "Windows VDF module check skipped: $build was built without ORVANE_VDF_SOURCE"
  exit 0
fi
cmake --build "$build" --target orvavdf_checks > /dev/null
if [ -e "$build/Orvane_Setup.exe" ]; then
  where=(--installer "$build/Orvane_Setup.exe")
else
  where=(--module-dir "$build/stage/data/tessel_assets/assets/orvane_daemon")
fi
exec python3 tests/vdf/windows_checks.py "${where[@]}" \
  --vdf-check "$build/vdf/vdf_check.exe" --expected tests/vdf/vdf_check_expected.txt \
  --standin "$build/vdf/standin/python312.dll" --load-module "$build/vdf/load_module.exe"
