# What `cmake --install build [--prefix DIR]` puts in place:
#   include/terrastab/        terrastab.h (the C operations), core.h, run_context.h and assessment.h (the C++
#                             interface), grid_files.h (grid files with their georeferencing, with the programs)
#   lib/libterrastab.so.*     the C operations' shared library (VERSION, SONAME libterrastab.so.MAJOR)
#   lib/libterrastab_api.a, lib/libterrastab_model.a, lib/libterrastab_core.a   the C++ interface and the
#                             computations under it; lib/libterrastab_gridfiles.a, lib/libterrastab_raster.a
#                             its grid files (GDAL), with the programs
#   bin/                      terrastab and, when built, terrastab-ops, terrastab-mpi, terrastab-terrain
#   lib/cmake/terrastab/      find_package(terrastab): terrastab::terrastab (C, shared), terrastab::cxx (C++, static),
#                             terrastab::gridfiles (grid files, static, with the programs)
#   lib/pkgconfig/terrastab.pc   the C library for pkg-config
# The Python package installs with its own component (python/CMakeLists.txt).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TERRASTAB_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/terrastab)

install(FILES ${CMAKE_SOURCE_DIR}/include/terrastab/terrastab.h ${CMAKE_SOURCE_DIR}/include/terrastab/core.h
              ${CMAKE_SOURCE_DIR}/include/terrastab/run_context.h ${CMAKE_SOURCE_DIR}/include/terrastab/assessment.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/terrastab COMPONENT development)

set_target_properties(terrastab_shared PROPERTIES EXPORT_NAME terrastab)
set_target_properties(terrastab_api PROPERTIES EXPORT_NAME cxx)
set_target_properties(terrastab_core PROPERTIES EXPORT_NAME core)
set_target_properties(terrastab_model PROPERTIES EXPORT_NAME model)
install(TARGETS terrastab_shared EXPORT terrastabTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
install(TARGETS terrastab_api terrastab_model terrastab_core EXPORT terrastabTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
# Grid files need GDAL, which the configuration then finds for the consumer.
set(TERRASTAB_WITH_GRIDFILES OFF)
if(TARGET terrastab_gridfiles)
  set(TERRASTAB_WITH_GRIDFILES ON)
  install(FILES ${CMAKE_SOURCE_DIR}/include/terrastab/grid_files.h
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/terrastab COMPONENT development)
  set_target_properties(terrastab_gridfiles PROPERTIES EXPORT_NAME gridfiles)
  set_target_properties(terrastab_raster PROPERTIES EXPORT_NAME raster)
  install(TARGETS terrastab_gridfiles terrastab_raster EXPORT terrastabTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
endif()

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
