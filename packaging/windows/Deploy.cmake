# The Windows installed layout: orvane.exe with the Qt, QCoro, yaml-cpp and compiler run-time
# DLLs beside it, the plug-ins the client loads in Qt's folders beside it, data\app.so and
# data\tessel_assets\. It does what windeployqt does on Windows, from the cross-built SDK.
# `cmake --install <build> --prefix <folder>` lays it out; packaging/windows/orvane.nsi packs it.

function(orvane_install_target_file target destination)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "Windows deploy: ${target} is missing from the SDK")
  endif()
  install(FILES $<TARGET_FILE:${target}> DESTINATION ${destination} COMPONENT client)
endfunction()

# Libraries the program and app.so link at load time.
foreach(target Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Svg
               QCoro6::Core QCoro6::Network yaml-cpp)
  orvane_install_target_file(${target} .)
endforeach()

# Plug-ins: the platform, the WebP and ICO readers for the shipped images, TLS over Schannel.
# Qt looks for them in <plug-in type>\ below the program's folder.
orvane_install_target_file(Qt6::QWindowsIntegrationPlugin platforms)
orvane_install_target_file(Qt6::QWebpPlugin imageformats)
orvane_install_target_file(Qt6::QICOPlugin imageformats)
orvane_install_target_file(Qt6::QSchannelBackendPlugin tls)

# The compiler's run-time DLLs (MinGW-w64 with POSIX threads).
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                OUTPUT_VARIABLE libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgcc_s_seh-1.dll
                OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
find_file(ORVANE_WINPTHREAD_DLL libwinpthread-1.dll
          PATHS /usr/x86_64-w64-mingw32/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
foreach(dll ${libstdcxx} ${libgcc} ${ORVANE_WINPTHREAD_DLL})
  if(NOT IS_ABSOLUTE ${dll} OR NOT EXISTS ${dll})
    message(FATAL_ERROR "Windows deploy: compiler run-time DLL not found: ${dll}")
  endif()
  install(FILES ${dll} DESTINATION . COMPONENT client)
endforeach()
