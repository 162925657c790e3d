# orvavdf.cp312-win_amd64.pyd for Windows' Python 3.12, cross-built with MinGW-w64 (included by
# vdf/CMakeLists.txt once chiavdf's source is at hand in vdf_src).
#
# - Python 3.12's headers and pybind11 2.13.6 come from the third-party folder beside the chiavdf
#   tarball and are unpacked into the build folder; python312.dll's import library is made from
#   the names the compiled module imports (x86_64-w64-mingw32-dlltool).
# - GMP is the SDK's libgmp-10.dll (tools/build-windows-sdk.sh), shipped beside the module.
# - Gmp64.h is force-included into chiavdf's C++ code: long has 32 bits on Windows.
# - The module exports PyInit_orvavdf only, and links the C++ run time, libgcc and winpthread in,
#   so that it needs python312.dll, libgmp-10.dll and system DLLs only.
get_filename_component(vdf_third_party_default "${vdf_given}" DIRECTORY)
if(IS_DIRECTORY "${vdf_given}")
  set(vdf_third_party_default "${PROJECT_SOURCE_DIR}/../shared/third_party")
endif()
set(ORVANE_PYTHON_WIN_HEADERS "${vdf_third_party_default}/cpython-3.12.1-windows-headers.tar.gz" CACHE FILEPATH
    "CPython 3.12's headers with the Windows configuration header's template, for the Windows module")
set(ORVANE_PYTHON_WIN_HEADERS_SHA256 5db6d2e9c18a1a51414d5352449a18aed73631f65762da8b7b9a46f729978e09 CACHE STRING
    "sha256 of ORVANE_PYTHON_WIN_HEADERS")
set(ORVANE_PYBIND11_DEB "${vdf_third_party_default}/pybind11-dev_2.13.6-2_all.deb" CACHE FILEPATH
    "Debian's pybind11-dev 2.13.6 package, whose headers the Windows module is built with")
set(ORVANE_PYBIND11_DEB_SHA256 07cf715fa2d735b7ba6b7e5bb6f559c4230bbc26ae6b3b5b122bfe1ac26c8f88 CACHE STRING
    "sha256 of ORVANE_PYBIND11_DEB")

# Unpacks a checked archive into the build folder once per archive contents.
function(vdf_unpack archive digest folder)
  if(NOT EXISTS "${archive}")
    message(FATAL_ERROR "orvavdf for Windows needs ${archive}")
  endif()
  file(SHA256 "${archive}" actual)
  if(NOT actual STREQUAL digest)
    message(FATAL_ERROR "${archive} has sha256 ${actual}, expected ${digest}")
  endif()
  set(stamp "${folder}.sha256")
  set(stamped "")
  if(EXISTS "${stamp}")
    file(READ "${stamp}" stamped)
  endif()
  if(NOT stamped STREQUAL actual OR NOT IS_DIRECTORY "${folder}")
    file(REMOVE_RECURSE "${folder}")
    file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${folder}")
    file(WRITE "${stamp}" "${actual}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${archive}")
endfunction()

set(python_unpacked "${CMAKE_CURRENT_BINARY_DIR}/cpython-headers")
vdf_unpack("${ORVANE_PYTHON_WIN_HEADERS}" "${ORVANE_PYTHON_WIN_HEADERS_SHA256}" "${python_unpacked}")
file(GLOB python_header "${python_unpacked}/*/Include/Python.h")
get_filename_component(python_root "${python_header}/../.." ABSOLUTE)
file(STRINGS "${python_root}/Include/patchlevel.h" python_minor REGEX "^#define PY_MINOR_VERSION[ \t]+[0-9]+")
string(REGEX REPLACE ".*[ \t]([0-9]+)$" "\\1" python_minor "${python_minor}")
if(NOT python_minor STREQUAL "12")
  message(FATAL_ERROR "${ORVANE_PYTHON_WIN_HEADERS} holds Python 3.${python_minor}'s headers, not 3.12's")
endif()

# The Windows configuration header from the 3.13 template: 3.12 has no free-threaded build, and
# the import library MSVC would be pointed at is python312.lib.
file(GLOB python_config_template "${python_root}/PC/pyconfig-*.h.in")
file(READ "${python_config_template}" python_config)
string(REPLACE "python313" "python312" python_config "${python_config}")
string(APPEND python_config "
#ifdef Py_GIL_DISABLED
#error \"Python 3.12 has no free-threaded build: Py_GIL_DISABLED must stay undefined\"
#endif
")
set(python_config_dir "${CMAKE_CURRENT_BINARY_DIR}/pyconfig")
file(CONFIGURE OUTPUT "${python_config_dir}/pyconfig.h" CONTENT "${python_config}" @ONLY)

# The .deb is an ar archive around data.tar.xz.
set(pybind11_unpacked "${CMAKE_CURRENT_BINARY_DIR}/pybind11-deb")
vdf_unpack("${ORVANE_PYBIND11_DEB}" "${ORVANE_PYBIND11_DEB_SHA256}" "${pybind11_unpacked}")
set(pybind11_root "${pybind11_unpacked}/data")
if(NOT EXISTS "${pybind11_root}/usr/include/pybind11/pybind11.h")
  file(REMOVE_RECURSE "${pybind11_root}")
  file(ARCHIVE_EXTRACT INPUT "${pybind11_unpacked}/data.tar.xz" DESTINATION "${pybind11_root}")
endif()
file(STRINGS "${pybind11_root}/usr/include/pybind11/detail/common.h" pybind11_version
     REGEX "^#define PYBIND11_VERSION_(MAJOR|MINOR) ")
if(NOT pybind11_version MATCHES "MAJOR 2;.*MINOR 13")
  message(FATAL_ERROR "${ORVANE_PYBIND11_DEB} does not hold pybind11 2.13")
endif()

# GMP from the Windows SDK.
set(win_sdk_prefix "${ORVANE_WIN_SDK}/prefix")
find_path(WIN_GMP_INCLUDE_DIR gmpxx.h PATHS "${win_sdk_prefix}/include" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_file(WIN_GMP_IMPORT_LIBRARY libgmp.dll.a PATHS "${win_sdk_prefix}/lib" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_file(WIN_GMP_DLL libgmp-10.dll PATHS "${win_sdk_prefix}/bin" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT WIN_GMP_INCLUDE_DIR OR NOT WIN_GMP_IMPORT_LIBRARY OR NOT WIN_GMP_DLL)
  message(FATAL_ERROR "No GMP in the Windows SDK ${win_sdk_prefix}: run tools/build-windows-sdk.sh")
endif()
set(gmp_licences "${win_sdk_prefix}/share/doc/gmp")

set(daemon_stage "${ORVANE_ASSET_STAGE}/assets/orvane_daemon")
set(daemon_install data/tessel_assets/assets/orvane_daemon)

# chiavdf's code with the module's flags: gnu++17, -O3 -DNDEBUG, link-time optimisation, GMP, and
# the 64-bit fix in every C++ source.
function(vdf_chiavdf_flags target)
  target_include_directories(${target} SYSTEM PRIVATE "${vdf_src}" "${WIN_GMP_INCLUDE_DIR}")
  target_compile_options(${target} PRIVATE -O3
    "$<$<COMPILE_LANGUAGE:CXX>:-include;${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Gmp64.h>")
  target_compile_definitions(${target} PRIVATE NDEBUG)
  set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF
    CXX_STANDARD 17 CXX_EXTENSIONS ON INTERPROCEDURAL_OPTIMIZATION ON)
endfunction()

# The module's code, compiled once: its undefined Python names make python312.dll's import list.
add_library(orvavdf_objects OBJECT ModuleEntry.cpp "${vdf_src}/python_bindings/fastvdf.cpp"
  "${vdf_src}/refcode/lzcnt.c")
vdf_chiavdf_flags(orvavdf_objects)
target_include_directories(orvavdf_objects SYSTEM PRIVATE "${pybind11_root}/usr/include"
  "${python_config_dir}" "${python_root}/Include")
# PyInit_chiavdf stays inside: pybind11's export macro emptied, ModuleEntry.cpp's PyMODINIT_FUNC
# exports PyInit_orvavdf alone.
target_compile_definitions(orvavdf_objects PRIVATE "PYBIND11_EXPORT=")

string(REGEX REPLACE "g\\+\\+(-posix)?$" "gcc-nm\\1" vdf_nm "${CMAKE_CXX_COMPILER}")
string(REGEX REPLACE "g\\+\\+(-posix)?$" "dlltool" vdf_dlltool "${CMAKE_CXX_COMPILER}")
set(python_imports "${CMAKE_CURRENT_BINARY_DIR}/python312-imports/python312")
add_custom_command(OUTPUT "${python_imports}.def" "${python_imports}-standin-exports.c" "${python_imports}.dll.a"
  COMMAND "${CMAKE_COMMAND}" "-DNM=${vdf_nm}" "-DOBJECTS=$<TARGET_OBJECTS:orvavdf_objects>"
          "-DHEADERS=${python_root}/Include" "-DDEF=${python_imports}.def"
          "-DSTANDIN=${python_imports}-standin-exports.c" -P "${CMAKE_CURRENT_SOURCE_DIR}/PythonImports.cmake"
  COMMAND "${vdf_dlltool}" --input-def "${python_imports}.def" --dllname python312.dll
          --output-lib "${python_imports}.dll.a"
  DEPENDS $<TARGET_OBJECTS:orvavdf_objects> "${CMAKE_CURRENT_SOURCE_DIR}/PythonImports.cmake"
  VERBATIM
  COMMENT "python312.dll's import library from the names orvavdf imports")
add_custom_target(orvavdf_python_imports DEPENDS "${python_imports}.dll.a")

add_library(orvavdf MODULE $<TARGET_OBJECTS:orvavdf_objects>)
add_dependencies(orvavdf orvavdf_python_imports)
target_link_libraries(orvavdf PRIVATE "${python_imports}.dll.a" "${WIN_GMP_IMPORT_LIBRARY}")
target_link_options(orvavdf PRIVATE -O3 -static -s)
set_target_properties(orvavdf PROPERTIES
  PREFIX ""
  OUTPUT_NAME "orvavdf.cp312-win_amd64"
  SUFFIX ".pyd"
  LINKER_LANGUAGE CXX
  INTERPROCEDURAL_OPTIMIZATION ON
  LINK_DEPENDS "${python_imports}.dll.a"
  LIBRARY_OUTPUT_DIRECTORY "${daemon_stage}")
# The stage holds what the installed folder holds: GMP beside the module.
add_custom_command(TARGET orvavdf POST_BUILD
  COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${WIN_GMP_DLL}" "${daemon_stage}/")

install(TARGETS orvavdf LIBRARY DESTINATION ${daemon_install} COMPONENT client)
install(FILES "${WIN_GMP_DLL}" DESTINATION ${daemon_install} COMPONENT client)
# Apache-2.0, pybind11's BSD licence and the LGPL ask that the module and GMP travel with their
# licence texts. GMP is LGPL-3.0 or GPL-2.0; the LGPL-3.0 builds on the GPL-3.0's text.
set(licences "${daemon_install}/orvavdf-licenses")
install(FILES "${vdf_root}/LICENSE" DESTINATION ${licences} RENAME chiavdf-LICENSE COMPONENT client)
install(FILES "${pybind11_root}/usr/share/doc/pybind11-dev/copyright" DESTINATION ${licences}
        RENAME pybind11-copyright COMPONENT client)
foreach(text COPYING.LESSERv3 COPYINGv2 COPYINGv3)
  install(FILES "${gmp_licences}/${text}" DESTINATION ${licences} RENAME gmp-${text} COMPONENT client)
endforeach()

# ----- Checks under Wine (tools/check-windows-vdf.sh, CTest) -----
# vdf_check with the module's flags and fix; a stand-in python312.dll exporting the same names as
# the import library; a program that loads the module as Python does.
add_executable(vdf_check EXCLUDE_FROM_ALL "${vdf_check_source}" "${vdf_src}/refcode/lzcnt.c")
vdf_chiavdf_flags(vdf_check)
target_link_libraries(vdf_check PRIVATE "${WIN_GMP_IMPORT_LIBRARY}")
target_link_options(vdf_check PRIVATE -O3 -static)

add_library(python312_standin SHARED EXCLUDE_FROM_ALL "${PROJECT_SOURCE_DIR}/tests/vdf/PythonStandIn.c"
  "${python_imports}-standin-exports.c")
target_link_options(python312_standin PRIVATE -static)
set_target_properties(python312_standin PROPERTIES PREFIX "" OUTPUT_NAME python312
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/standin"
  ARCHIVE_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/standin")

add_executable(load_module EXCLUDE_FROM_ALL "${PROJECT_SOURCE_DIR}/tests/vdf/LoadModule.c")
target_link_options(load_module PRIVATE -static -municode)

set_target_properties(vdf_check load_module PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
add_custom_target(orvavdf_checks DEPENDS orvavdf vdf_check python312_standin load_module)

if(NOT ORVANE_WINDOWS_VDF_CHECKS_PYTHON)
  find_program(ORVANE_WINDOWS_VDF_CHECKS_PYTHON python3 NO_CMAKE_FIND_ROOT_PATH)
endif()
add_test(NAME orvavdf_windows_build
         COMMAND "${CMAKE_COMMAND}" --build "${CMAKE_BINARY_DIR}" --target orvavdf_checks)
set_tests_properties(orvavdf_windows_build PROPERTIES FIXTURES_SETUP orvavdf_windows TIMEOUT 1200)
add_test(NAME orvavdf_windows
  COMMAND "${ORVANE_WINDOWS_VDF_CHECKS_PYTHON}" "${PROJECT_SOURCE_DIR}/tests/vdf/windows_checks.py"
          --module-dir "${daemon_stage}"
          --vdf-check "$<TARGET_FILE:vdf_check>" --expected "${PROJECT_SOURCE_DIR}/tests/vdf/vdf_check_expected.txt"
          --standin "$<TARGET_FILE:python312_standin>" --load-module "$<TARGET_FILE:load_module>")
set_tests_properties(orvavdf_windows PROPERTIES FIXTURES_REQUIRED orvavdf_windows TIMEOUT 600)
