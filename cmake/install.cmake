# What `cmake --install build [--prefix DIR]` puts in place:
#   include/terrastab/        terrastab.h (the C operations), core.h and run_context.h (the C++ interface)
#   lib/libterrastab.so.*     the C operations' shared library (VERSION, SONAME libterrastab.so.MAJOR)
#   lib/libterrastab_api.a, lib/libterrastab_model.a, lib/libterrastab_core.a   the C++ interface and the
#                             computations under it
#   bin/                      terrastab and, when built, terrastab-ops, terrastab-mpi, terrastab-terrain
#   lib/cmake/terrastab/      find_package(terrastab): terrastab::terrastab (C, shared), terrastab::cxx (C++, static)
#   lib/pkgconfig/terrastab.pc   the C library for pkg-config
# The Python package installs with its own component (python/CMakeLists.txt).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TERRASTAB_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/terrastab)

install(FILES ${CMAKE_SOURCE_DIR}/include/terrastab/terrastab.h ${CMAKE_SOURCE_DIR}/include/terrastab/core.h
              ${CMAKE_SOURCE_DIR}/include/terrastab/run_context.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/terrastab COMPONENT development)

set_target_properties(terrastab_shared PROPERTIES EXPORT_NAME terrastab)
set_target_properties(terrastab_api PROPERTIES EXPORT_NAME cxx)
set_target_properties(terrastab_core PROPERTIES EXPORT_NAME core)
set_target_properties(terrastab_model PROPERTIES EXPORT_NAME model)
install(TARGETS terrastab_shared EXPORT terrastabTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
install(TARGETS terrastab_api terrastab_model terrastab_core EXPORT terrastabTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)

set(TERRASTAB_INSTALLED_PROGRAMS terrastab terrastab-terrain)
foreach(program terrastab-ops terrastab-mpi)
  if(TARGET ${program})
    list(APPEND TERRASTAB_INSTALLED_PROGRAMS ${program})
  endif()
endforeach()
install(TARGETS ${TERRASTAB_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)

install(EXPORT terrastabTargets NAMESPACE terrastab:: DESTINATION ${TERRASTAB_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/terrastabConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/terrastabConfig.cmake INSTALL_DESTINATION ${TERRASTAB_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/terrastabConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/terrastabConfig.cmake ${CMAKE_BINARY_DIR}/terrastabConfigVersion.cmake
        DESTINATION ${TERRASTAB_CMAKE_DIR} COMPONENT development)

# The .pc file finds the prefix from its own place, so an install under any
# --prefix is found through PKG_CONFIG_PATH as it is.
file(RELATIVE_PATH TERRASTAB_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_SOURCE_DIR}/cmake/terrastab.pc.in ${CMAKE_BINARY_DIR}/terrastab.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/terrastab.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
