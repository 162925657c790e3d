#!/usr/bin/env bash
# Cross-builds the Windows client with the windows-mingw preset, lays out its installed folder and
# packs it into Orvane_Setup.exe with NSIS. Builds the Windows SDK first when the cache lacks it.
#   ORVANE_SERVICE_URL   the service origin built in (default: the preset's)
#   ORVANE_DAEMON_DIR    folder with the real orvane_daemon.exe (default: the simulated daemon)
#   ORVANE_WIN_BUILD     build folder (default build-windows)
#   ORVANE_VERSION       the version to build (default: the project's)
#   ORVANE_SIGN_PFX, ORVANE_SIGN_PASSWORD_FILE, ORVANE_SIGN_TIMESTAMP_URL
#                        sign every program file shipped, the uninstaller and the installer
#                        (tools/sign-windows-file.sh); without them the build is unsigned
# Prints the installer's path last.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
./tools/install-deps.sh windows
sdk_version=$(head -n1 cmake/win-sdk-version.txt)
export ORVANE_WIN_SDK=${ORVANE_WIN_SDK:-$HOME/.cache/orvane/win-sdk-$sdk_version}
# Each part of the SDK is built once; a cached SDK takes only what it lacks (such as a new patch).
./tools/build-windows-sdk.sh >&2

build=${ORVANE_WIN_BUILD:-build-windows}
settings=(-B "$build")
[ -n "${ORVANE_SERVICE_URL:-}" ] && settings+=(-DORVANE_SERVICE_URL="$ORVANE_SERVICE_URL")
[ -n "${ORVANE_DAEMON_DIR:-}" ] && settings+=(-DORVANE_DAEMON_DIR="$ORVANE_DAEMON_DIR")
settings+=(-DORVANE_VERSION_OVERRIDE="${ORVANE_VERSION:-}")
# The daemon's VDF module, where its source lies beside the clone (as for the Linux builds).
vdf_source=$root/../shared/third_party/chiavdf-1.1.7.tar.gz
[ -e "$vdf_source" ] && settings+=(-DORVANE_VDF_SOURCE="$vdf_source")
cmake --preset windows-mingw "${settings[@]}" > /dev/null
cmake --build "$build"

layout=$build/install
rm -rf "$layout"
cmake --install "$build" --prefix "$layout" > /dev/null
version=${ORVANE_VERSION:-$(sed -n 's/^project(Orvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)}
# Shipped stripped; the debug information of this release stays beside the build, for
# tools/crash-location.sh to read a crash's module and offset with.
symbols=$build/symbols-$version
rm -rf "$symbols"
"$root/tools/split-debug-info.sh" "$layout" "$symbols" >&2

# Every file the installer ships, in installed-files.txt beside the program: the next version's
# installer reads it to remove what it no longer ships.
(cd "$layout" && { find . -type f | sed 's|^\./||'; echo installed-files.txt; } | sort -u | tr / '\\') \
  > "$layout/installed-files.txt"

# The installer's file list: ORVANE_EACH_FILE inserts a macro for each file, and the uninstaller
# removes the folders deepest first, each only if it is empty.
files=$build/installed-files.nsh
{
  echo '!macro ORVANE_EACH_FILE MACRO'
  sed 's|.*|  !insertmacro ${MACRO} "&"|' "$layout/installed-files.txt"
  echo '!macroend'
  echo '!macro ORVANE_EACH_FOLDER_DEEPEST_FIRST'
  (cd "$layout" && find . -mindepth 1 -type d | sed 's|^\./||' | sort -r | tr / '\\') \
    | sed 's|.*|  RMDir "$INSTDIR\\&"|'
  echo '!macroend'
} > "$files"

signing=()
if [ -n "${ORVANE_SIGN_PFX:-}" ] && [ -n "${ORVANE_SIGN_PASSWORD_FILE:-}" ]; then
  # NSIS runs the signing command from its own folder.
  ORVANE_SIGN_PFX=$(realpath "$ORVANE_SIGN_PFX")
  ORVANE_SIGN_PASSWORD_FILE=$(realpath "$ORVANE_SIGN_PASSWORD_FILE")
  export ORVANE_SIGN_PFX ORVANE_SIGN_PASSWORD_FILE
  # Every PE file: the program, app.so, the DLLs and plug-ins, the daemon and its module.
  find "$layout" -type f | sort | while read -r f; do
    if [ "$(head -c2 "$f" | tr -d '\0')" = MZ ]; then
      "$root/tools/sign-windows-file.sh" "$f"
    fi
  done
  signing=(-DSIGN="$root/tools/sign-windows-file.sh")
  echo "build-windows: signed with $ORVANE_SIGN_PFX" >&2
else
  echo "build-windows: unsigned (ORVANE_SIGN_PFX and ORVANE_SIGN_PASSWORD_FILE not set)" >&2
fi

installer=$root/$build/Orvane_Setup.exe
makensis -V2 -DSOURCE="$root/$layout" -DSOURCE_ROOT="$root" -DVERSION="$version" \
         -DFILES="$root/$files" -DOUTFILE="$installer" "${signing[@]}" packaging/windows/orvane.nsi
echo "$installer"
