# The Debian package (CPack): the program under /opt/orvane, /usr/bin/orvane, a desktop entry and
# icons in the hicolor theme. Enabled with -DORVANE_PACKAGE=ON, so a plain `cmake --install` into
# any prefix never writes outside it. (ORVANE_PACKAGE is declared with the other options, in the
# top-level CMakeLists.txt: a package build is never a test build.)
if(NOT ORVANE_PACKAGE)
  return()
endif()

set(pkg ${PROJECT_SOURCE_DIR}/packaging/linux)
file(CREATE_LINK /opt/orvane/orvane ${CMAKE_BINARY_DIR}/usr-bin-orvane SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/usr-bin-orvane DESTINATION /usr/bin RENAME orvane COMPONENT client)
install(FILES ${pkg}/orvane.desktop DESTINATION /usr/share/applications COMPONENT client)
foreach(size 16 32 48 128 256)
  install(FILES ${pkg}/icons/orvane-${size}.png DESTINATION /usr/share/icons/hicolor/${size}x${size}/apps
          RENAME orvane.png COMPONENT client)
endforeach()
install(FILES ${pkg}/icons/orvane.svg DESTINATION /usr/share/icons/hicolor/scalable/apps COMPONENT client)
install(FILES ${pkg}/copyright DESTINATION /usr/share/doc/orvane COMPONENT client)
# Debian wants the change log compressed, reproducibly (no name or time in the gzip header).
execute_process(COMMAND gzip -9nc ${pkg}/changelog OUTPUT_FILE ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION /usr/share/doc/orvane COMPONENT client)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Orvane")
set(CPACK_PACKAGE_CONTACT "Orvane <support@orvane.net>")
set(CPACK_PACKAGING_INSTALL_PREFIX /opt/orvane)
# Only the client: never the simulated daemon that test builds carry.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Orvane;client;/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-image-formats-plugins, libqt6svg6")
# Qt's own Wayland plug-in for Wayland sessions; without it the client runs through XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(summary "proof-of-space mining client")
if(ORVANE_DAEMON_DIR)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${summary}
Keeps the mining daemon connected to the server the service names, creates
planets on local disks, shows the account's counters and lives in the tray.")
else()
  message(WARNING "ORVANE_DAEMON_DIR is empty: the package ships without orvane_daemon")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${summary} (built without its daemon)
Keeps the mining daemon connected to the server the service names, creates
planets on local disks, shows the account's counters and lives in the tray.

This package was built without orvane_daemon: mining and exploring cannot run
until a package built with ORVANE_DAEMON_DIR is installed.")
endif()
include(CPack)
