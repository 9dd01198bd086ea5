# What `cmake --install` puts in place: the decoder library (as libquavex,
# target Quavex::core), the public headers, a CMake package for
# find_package(Quavex), a pkg-config file, the plug-in module and the tool
# with its formats module.
# The package and the pkg-config file locate everything relative to
# themselves, so that an installed tree can be moved (or installed with
# --prefix).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUAVEX_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Quavex")

set_target_properties(quavex_core PROPERTIES OUTPUT_NAME quavex EXPORT_NAME core)
install(TARGETS quavex_core EXPORT QuavexTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The tag reader (quavex/tags.hpp) is the tool's, built on TagLib, and not
# part of the package.
install(DIRECTORY include/quavex DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} PATTERN "tags.hpp" EXCLUDE)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(EXPORT QuavexTargets NAMESPACE Quavex:: DESTINATION ${QUAVEX_CMAKE_DIR})

configure_package_config_file(cmake/QuavexConfig.cmake.in "${PROJECT_BINARY_DIR}/QuavexConfig.cmake"
  INSTALL_DESTINATION ${QUAVEX_CMAKE_DIR})
write_basic_package_version_file("${PROJECT_BINARY_DIR}/QuavexConfigVersion.cmake" COMPATIBILITY SameMinorVersion)
install(FILES "${PROJECT_BINARY_DIR}/QuavexConfig.cmake" "${PROJECT_BINARY_DIR}/QuavexConfigVersion.cmake"
  DESTINATION ${QUAVEX_CMAKE_DIR})

# The pkg-config file names the prefix the files are installed into (given
# to cmake --install, so known only then): clean paths such as
# -I/usr/local/include. pkg-config's --define-prefix still relocates it.
install(CODE "
  set(QUAVEX_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/cmake/quavex.pc.in\" \"${PROJECT_BINARY_DIR}/quavex.pc\" @ONLY)
")
install(FILES "${PROJECT_BINARY_DIR}/quavex.pc" DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The module a host loads, with its header among the public ones.
install(TARGETS quavex_plugin_module
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/quavex
  RUNTIME DESTINATION ${CMAKE_INSTALL_LIBDIR}/quavex)
if(TARGET quavex)
  install(TARGETS quavex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Where the installed tool looks for its formats module (tools/CMakeLists.txt).
  install(TARGETS quavex_formats LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/quavex)
  if(QUAVEX_MAN_PAGE)
    install(FILES ${QUAVEX_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endif()
