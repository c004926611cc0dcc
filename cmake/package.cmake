# cpack -G DEB (from the build folder: `cd build && cpack`) makes one Debian package,
# terrastab_<version>_<arch>.deb, installed under /usr: the programs, the shared
# library with its SONAME, the headers, the CMake and pkg-config files, the Python
# package where Debian's python3 finds it (/usr/lib/python3/dist-packages) and the
# QGIS plugin where Debian's QGIS finds system plugins. Its Depends are the
# libraries dpkg-shlibdeps finds the programs linked to, and the interpreter and
# numpy the Python package was built for.
#
# The Python package and the plugin take their Debian places only in the package
# (a component left out of a plain `cmake --install`, which keeps its own places;
# python/CMakeLists.txt declares it).
set(TERRASTAB_DEB_COMPONENTS runtime programs development)
if(TARGET _terrastab)
  # python/CMakeLists.txt declares the component and what it requires.
  list(APPEND TERRASTAB_DEB_COMPONENTS debian-python)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME terrastab)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "raster terrain analysis and a steady-state shallow landslide stability model")
set(CPACK_PACKAGE_DESCRIPTION
    "Sink removal, slope, curvature, multiple-flow-direction contributing area, flow distance and the critical rainfall of shallow landslides per cell, with soil grids, stability classes, probability of failure, calibration against a landslide inventory and maps. The programs terrastab-ops, terrastab-mpi and terrastab, the C and C++ libraries, the Python package terrastab and the QGIS Processing plugin terrastab_processing.")
set(CPACK_PACKAGE_CONTACT "terrastab developers <terrastab@invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL ${TERRASTAB_DEB_COMPONENTS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs link the package's own libterrastab.so.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${TERRASTAB_DEB_PYTHON_DEPENDS}")
# mpirun for terrastab-mpi; QGIS for the plugin; the xarray module's packages.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "openmpi-bin, python3-tqdm")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qgis, python3-qgis, python3-xarray, python3-rioxarray, python3-dask")
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
include(CPack)
