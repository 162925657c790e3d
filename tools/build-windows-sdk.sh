#!/usr/bin/env bash
# Builds the Windows SDK the client is cross-built against: Qt 6.4.2 (Core, Gui, Widgets, Network
# over Schannel, Concurrent), Qt SVG, Qt's WebP and ICO image plug-ins, QCoro and yaml-cpp, all as
# MinGW-w64 DLLs, and GMP for the daemon's VDF module. Sources come from Debian 12's source packages, fetched through a private apt
# configuration (the system's own sources stay untouched), or from ../shared/third_party where the
# reachable mirror lacks them. Debian's own Qt 6.4.2 host tools (moc, rcc, uic) serve as host Qt.
#
# Idempotent: each component leaves a stamp and is skipped once built. Prints the SDK folder last.
#   ORVANE_WIN_SDK   where the SDK goes (default ~/.cache/orvane/win-sdk-<version>)
#   ORVANE_THIRD_PARTY  folder of the third-party release archives (default ../shared/third_party)
#   ORVANE_SDK_JOBS  parallel compile jobs (default: the number of cores)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Bump the revision there whenever the recipe changes what ends up in the SDK.
sdk_version=$(head -n1 "$root/cmake/win-sdk-version.txt")
sdk=${ORVANE_WIN_SDK:-$HOME/.cache/orvane/win-sdk-$sdk_version}
third_party=${ORVANE_THIRD_PARTY:-$root/../shared/third_party}
jobs=${ORVANE_SDK_JOBS:-$(nproc)}
toolchain=$root/cmake/mingw-w64.cmake
prefix=$sdk/prefix
src=$sdk/src
work=$sdk/build
stamps=$sdk/stamps
mkdir -p "$prefix" "$src" "$work" "$stamps"

log() { printf '[win-sdk] %s\n' "$*"; }
# Runs one component's recipe unless its stamp exists; reports how long it took.
component() {
  local name=$1; shift
  if [ -e "$stamps/$name" ]; then
    log "$name: already built ($(cat "$stamps/$name"))"
    return
  fi
  log "$name: building"
  local started=$SECONDS
  "$@"
  local took=$((SECONDS - started))
  printf '%s s on %s\n' "$took" "$(date -u +%FT%TZ)" > "$stamps/$name"
  log "$name: built in $((took / 60)) min $((took % 60)) s"
}

check_sha256() {
  local file=$1 want=$2
  echo "$want  $file" | sha256sum -c --quiet - || { log "checksum mismatch: $file"; exit 1; }
}

apt_dir=$sdk/apt
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
apt_index() {
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  cat > "$apt_dir/sources.list" <<EOF
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
EOF
  apt-get "${apt_opts[@]}" -q update > /dev/null
}

# Unpacks Debian's source package $1 (with Debian's patches applied) into $src/$1.
debian_source() {
  local package=$1
  [ -d "$src/$package" ] && return
  [ -e "$apt_dir/lists/lock" ] || apt_index
  local fetch=$src/fetch-$package
  rm -rf "$fetch" && mkdir -p "$fetch"
  (cd "$fetch" && apt-get "${apt_opts[@]}" -q source --download-only "$package" > /dev/null)
  (cd "$fetch" && dpkg-source --no-check -x ./*.dsc "$src/$package" > /dev/null)
  rm -rf "$fetch"
}

# Unpacks a release archive from the third-party folder into $src/$2 after checking it.
third_party_source() {
  local archive=$1 name=$2 sha=$3
  [ -d "$src/$name" ] && return
  check_sha256 "$third_party/$archive" "$sha"
  mkdir -p "$src/$name"
  tar -xf "$third_party/$archive" -C "$src/$name" --strip-components=1
}

cross_cmake() {
  cmake "$@" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_FIND_ROOT_PATH="$prefix;/usr/x86_64-w64-mingw32" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake > /dev/null
}

build_install() {
  nice -n 19 cmake --build "$1" --parallel "$jobs" > "$1.log" 2>&1 \
    || { tail -40 "$1.log"; log "build failed: see $1.log"; exit 1; }
  cmake --install "$1" > /dev/null
}

# Qt's Windows platform plug-in includes the Wintab tablet headers, which Debian's source tarball
# strips out. Wine's development headers carry them; they need the Winelib name macros spelled
# for a plain Windows compiler.
wintab_headers() {
  local dir=$src/qt6-base/src/3rdparty/wintab
  [ -e "$dir/wintab.h" ] && return
  mkdir -p "$dir"
  local header
  for header in wintab.h pktdef.h; do
    {
      echo '#pragma once'
      echo '#include <windows.h>'
      echo '#ifndef DECL_WINELIB_TYPE_AW'
      echo '#define DECL_WINELIB_TYPE_AW(t) typedef t##W t;'
      echo '#endif'
      echo '#ifndef WINELIB_NAME_AW'
      echo '#define WINELIB_NAME_AW(n) n##W'
      echo '#endif'
      echo '#ifndef API'
      echo '#define API WINAPI'
      echo '#endif'
      cat "/usr/include/wine/wine/windows/$header"
    } > "$dir/$header"
  done
}

# Our fixes to Qt's sources (tools/win-sdk-patches/qtbase-*.patch). Each patch applied is kept in
# the source tree's .orvane-patches/; one that has changed or gone is taken back out with the copy
# that went in, before the current set goes in, so the sources always end with exactly that set.
qtbase_patches() {
  local tree=$src/qt6-base applied=$src/qt6-base/.orvane-patches patch name
  mkdir -p "$applied"
  # Sources patched before the copies were kept: a patch that is in already counts as applied.
  for patch in "$root"/tools/win-sdk-patches/qtbase-*.patch; do
    name=$(basename "$patch")
    if [ ! -e "$applied/$name" ] && patch -d "$tree" -p1 -R --dry-run -s -f < "$patch" > /dev/null 2>&1; then
      cp "$patch" "$applied/$name"
    fi
  done
  # Out, latest first, with whatever no longer matches the current set.
  for patch in $(ls -r "$applied"/*.patch 2> /dev/null); do
    name=$(basename "$patch")
    cmp -s "$patch" "$root/tools/win-sdk-patches/$name" && continue
    patch -d "$tree" -p1 -R -s -f < "$patch" || { log "cannot take back $name"; exit 1; }
    rm "$patch"
    log "qtbase: took back $name"
  done
  for patch in "$root"/tools/win-sdk-patches/qtbase-*.patch; do
    name=$(basename "$patch")
    [ -e "$applied/$name" ] && continue
    patch -d "$tree" -p1 -s -N < "$patch" || { log "patch failed: $patch"; exit 1; }
    cp "$patch" "$applied/$name"
    log "qtbase: applied $name"
  done
}

qtbase() {
  debian_source qt6-base
  wintab_headers
  qtbase_patches
  local b=$work/qtbase
  cross_cmake -S "$src/qt6-base" -B "$b" \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_testlib=OFF -DFEATURE_printsupport=OFF -DFEATURE_opengl=OFF \
    -DFEATURE_dynamicgl=OFF -DFEATURE_dbus=OFF -DFEATURE_system_zlib=OFF \
    -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF \
    -DINPUT_openssl=no -DFEATURE_schannel=ON
  build_install "$b"
}

# An SDK built before a patch was added takes it here: only what the patch touches is rebuilt.
qtbase_patched() {
  qtbase_patches
  if [ -e "$work/qtbase/build.ninja" ]; then
    build_install "$work/qtbase"
  else
    qtbase
  fi
}

# Configures and builds a Qt-based project with the SDK's qt-cmake, which chain-loads the MinGW
# toolchain and takes the host tools from Debian's Qt.
qt_module() {
  local name=$1 dir=$2; shift 2
  local b=$work/$name
  "$prefix/bin/qt-cmake" -S "$dir" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake "$@" > /dev/null
  build_install "$b"
}

qtsvg() {
  third_party_source qtsvg-everywhere-src-6.4.2.tar.xz qtsvg \
    2d3c09923e2aafb55e460b7a8342a7059642e22d5e8f206314cb3c38629ff4a7
  qt_module qtsvg "$src/qtsvg"
}

qtimageformats() {
  debian_source qt6-imageformats
  qt_module qtimageformats "$src/qt6-imageformats"
}

qcoro() {
  third_party_source qcoro-0.8.0.tar.gz qcoro \
    b28eafa6950d0b22d467df07feb26c4e103f8cc0546f0de1fad0e0f64d56c266
  qt_module qcoro "$src/qcoro" -DUSE_QT_VERSION=6 -DBUILD_SHARED_LIBS=ON \
    -DBUILD_TESTING=OFF -DQCORO_BUILD_EXAMPLES=OFF -DQCORO_WITH_QML=OFF \
    -DQCORO_WITH_QTQUICK=OFF -DQCORO_WITH_QTWEBSOCKETS=OFF -DQCORO_WITH_QTDBUS=OFF
}

yamlcpp() {
  debian_source yaml-cpp
  local b=$work/yaml-cpp
  cross_cmake -S "$src/yaml-cpp" -B "$b" -DYAML_BUILD_SHARED_LIBS=ON -DBUILD_SHARED_LIBS=ON \
    -DYAML_CPP_BUILD_TESTS=OFF -DYAML_CPP_BUILD_TOOLS=OFF -DYAML_CPP_BUILD_CONTRIB=OFF
  build_install "$b"
}

# Header-only, but its CMake package must sit in the SDK: the build machine's own would put
# /usr/include on the Windows compiler's path.
nlohmannjson() {
  debian_source nlohmann-json3
  local b=$work/nlohmann-json
  cross_cmake -S "$src/nlohmann-json3" -B "$b" -DJSON_BuildTests=OFF -DJSON_Install=ON
  build_install "$b"
}

# GMP 6.2.1 for the daemon's VDF module, as one DLL (libgmp-10.dll) that picks its CPU-specific
# code when it loads (--enable-fat), with gmpxx.h. Debian's tarball leaves out doc/, which
# configure's list of files and the top Makefile's subfolders still name. The C++ library is
# built too (its header comes with it) but is not shipped: the module needs none of it.
gmp() {
  debian_source gmp
  local s=$src/gmp b=$work/gmp
  sed -i '/^ac_config_files=/s| doc/Makefile||' "$s/configure"
  sed -i 's/^\(SUBDIRS = .*\) doc$/\1/' "$s/Makefile.in"
  # Our fixes (tools/win-sdk-patches/gmp-*.patch), each applied once to the unpacked sources.
  local patch
  for patch in "$root"/tools/win-sdk-patches/gmp-*.patch; do
    patch -d "$s" -p1 -R --dry-run -s -f < "$patch" > /dev/null 2>&1 && continue
    patch -d "$s" -p1 -s -N < "$patch" || { log "patch failed: $patch"; exit 1; }
    log "gmp: applied $(basename "$patch")"
  done
  rm -rf "$b" && mkdir -p "$b"
  (cd "$b" && "$s/configure" --host=x86_64-w64-mingw32 --prefix="$prefix" \
     --enable-shared --disable-static --enable-fat --enable-cxx \
     CC=x86_64-w64-mingw32-gcc-posix CXX=x86_64-w64-mingw32-g++-posix \
     LDFLAGS="-static-libgcc -static-libstdc++") > "$b.log" 2>&1 \
    || { tail -40 "$b.log"; log "gmp: configure failed: see $b.log"; exit 1; }
  nice -n 19 make -C "$b" -j"$jobs" >> "$b.log" 2>&1 \
    || { tail -40 "$b.log"; log "gmp: build failed: see $b.log"; exit 1; }
  make -C "$b" install-strip > /dev/null
  mkdir -p "$prefix/share/doc/gmp"
  cp "$s/COPYING.LESSERv3" "$s/COPYINGv2" "$s/COPYINGv3" "$prefix/share/doc/gmp/"
}

total=$SECONDS
log "SDK $sdk_version in $sdk, $jobs jobs"
component yaml-cpp yamlcpp
component qtbase qtbase
# Named after the patches' contents: any patch added or changed is taken by an existing SDK.
component "qtbase-patches-$(cat "$root"/tools/win-sdk-patches/qtbase-*.patch | sha256sum | cut -c1-12)" qtbase_patched
component qtsvg qtsvg
component qtimageformats qtimageformats
component qcoro qcoro
component nlohmann-json nlohmannjson
# Named after our patches too: an SDK built before a patch builds GMP again with it.
component "gmp-$(cat "$root"/tools/win-sdk-patches/gmp-*.patch | sha256sum | cut -c1-12)" gmp
log "done in $(((SECONDS - total) / 60)) min; SDK at $prefix"
