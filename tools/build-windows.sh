#!/usr/bin/env bash
# Cross-builds the Windows client with the windows-mingw preset, lays out its installed folder and
# packs it into Orvane_Setup.exe with NSIS. Builds the Windows SDK first when the cache lacks it.
#   ORVANE_SERVICE_URL   the service origin built in (default: the preset's)
#   ORVANE_DAEMON_DIR    folder with the real orvane_daemon.exe (default: the simulated daemon)
#   ORVANE_WIN_BUILD     build folder (default build-windows)
# Prints the installer's path last.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
./tools/install-deps.sh windows
sdk_version=$(head -n1 cmake/win-sdk-version.txt)
export ORVANE_WIN_SDK=${ORVANE_WIN_SDK:-$HOME/.cache/orvane/win-sdk-$sdk_version}
[ -e "$ORVANE_WIN_SDK/prefix/lib/cmake/Qt6/qt.toolchain.cmake" ] && [ -e "$ORVANE_WIN_SDK/stamps/nlohmann-json" ] \
  || ./tools/build-windows-sdk.sh

build=${ORVANE_WIN_BUILD:-build-windows}
settings=(-B "$build")
[ -n "${ORVANE_SERVICE_URL:-}" ] && settings+=(-DORVANE_SERVICE_URL="$ORVANE_SERVICE_URL")
[ -n "${ORVANE_DAEMON_DIR:-}" ] && settings+=(-DORVANE_DAEMON_DIR="$ORVANE_DAEMON_DIR")
cmake --preset windows-mingw "${settings[@]}" > /dev/null
cmake --build "$build"

layout=$build/install
rm -rf "$layout"
cmake --install "$build" --prefix "$layout" > /dev/null
x86_64-w64-mingw32-strip --strip-unneeded "$layout"/*.exe "$layout"/*.dll "$layout"/*/*.dll \
  "$layout"/data/app.so

# The uninstaller removes exactly what was installed: one Delete per file, then each folder,
# deepest first, only if it is empty.
files=$build/uninstall-files.nsh
(
  cd "$layout"
  find . -type f | sed 's|^\./||' | sort | while read -r f; do
    printf 'Delete "$INSTDIR\\%s"\n' "${f//\//\\}"
  done
  find . -mindepth 1 -type d | sed 's|^\./||' | sort -r | while read -r d; do
    printf 'RMDir "$INSTDIR\\%s"\n' "${d//\//\\}"
  done
) > "$files"

version=$(sed -n 's/^project(Orvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
installer=$root/$build/Orvane_Setup.exe
makensis -V2 -DSOURCE="$root/$layout" -DSOURCE_ROOT="$root" -DVERSION="$version" \
         -DFILES="$root/$files" -DOUTFILE="$installer" packaging/windows/orvane.nsi
echo "$installer"
