# When cross-building for Windows, run the test programs under Wine: sets
# CMAKE_CROSSCOMPILING_EMULATOR (unless the toolchain chose one) to a wrapper
# with a private prefix in the build tree, and QUAVEX_RUN_WINDOWS_TESTS.
# QUAVEX_REQUIRE_WINDOWS_TESTS (CI) makes a missing Wine an error instead of
# a build without the Windows test runs.
option(QUAVEX_REQUIRE_WINDOWS_TESTS "Fail the configuration when the Windows tests cannot run" OFF)
set(QUAVEX_RUN_WINDOWS_TESTS OFF)
if(NOT (WIN32 AND CMAKE_CROSSCOMPILING))
  return()
endif()
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(QUAVEX_RUN_WINDOWS_TESTS ON)
  return()
endif()
find_program(QUAVEX_WINE NAMES wine)
if(NOT QUAVEX_WINE)
  if(QUAVEX_REQUIRE_WINDOWS_TESTS)
    message(FATAL_ERROR "Wine not found, and QUAVEX_REQUIRE_WINDOWS_TESTS asks for the Windows tests")
  endif()
  message(STATUS "Wine not found: the Windows test programs are built but not run")
  return()
endif()
set(QUAVEX_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
configure_file("${CMAKE_CURRENT_LIST_DIR}/run-wine.sh.in" "${CMAKE_BINARY_DIR}/run-wine.sh"
  @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/run-wine.sh")
set(QUAVEX_RUN_WINDOWS_TESTS ON)
message(STATUS "Windows tests run under ${QUAVEX_WINE} with WINEPREFIX=${QUAVEX_WINEPREFIX}")
