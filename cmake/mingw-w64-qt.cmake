# The whole Windows client, cross-built with MinGW-w64 against the SDK that
# tools/build-windows-sdk.sh makes (ORVANE_WIN_SDK, or the versioned folder in ~/.cache/orvane).
# Qt's own cross toolchain file does the rest: host tools from Debian's Qt of the same version.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/win-sdk-version.txt ORVANE_WIN_SDK_VERSION LIMIT_COUNT 1)
if(DEFINED ENV{ORVANE_WIN_SDK})
  set(ORVANE_WIN_SDK $ENV{ORVANE_WIN_SDK})
else()
  set(ORVANE_WIN_SDK $ENV{HOME}/.cache/orvane/win-sdk-${ORVANE_WIN_SDK_VERSION})
endif()
set(qt_toolchain ${ORVANE_WIN_SDK}/prefix/lib/cmake/Qt6/qt.toolchain.cmake)
if(NOT EXISTS ${qt_toolchain})
  message(FATAL_ERROR "No Windows SDK in ${ORVANE_WIN_SDK}: run tools/build-windows-sdk.sh")
endif()
set(QT_CHAINLOAD_TOOLCHAIN_FILE ${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
include(${qt_toolchain})
# Nothing of the build machine's own libraries or headers may leak into the Windows build.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
