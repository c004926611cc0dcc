# Makes the Debian package of the build (cpack), unpacks it into a scratch root
# (dpkg-deb -x: nothing is installed on the machine) and runs it from there: its
# terrastab-ops gives the build's bytes, its Python package imports from the root
# and computes; its Depends name the libraries the programs link and the interpreter and numpy the
# Python package needs.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DPYTHON=... -P check_deb.cmake
foreach(v BUILD_DIR SOURCE_DIR WORK_DIR PYTHON)
  if(NOT ${v})
    message(FATAL_ERROR "${v} not set")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(run)
  # In the scratch folder: python -c puts its working folder first on the path.
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(cpack --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/out)
file(GLOB debs ${WORK_DIR}/out/terrastab_*_*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one terrastab_<version>_<arch>.deb, found: ${debs}")
endif()

run(dpkg-deb -f ${debs} Depends)
foreach(needed "libgdal" "libcairo2" "python3-numpy" "python3 \\(>= 3\\.[0-9]+\\)" "python3 \\(<< 3\\.[0-9]+\\)")
  if(NOT last_output MATCHES "${needed}")
    message(FATAL_ERROR "Depends lacks ${needed}: ${last_output}")
  endif()
endforeach()

set(root ${WORK_DIR}/root)
run(dpkg-deb -x ${debs} ${root})
foreach(f usr/bin/terrastab usr/bin/terrastab-ops usr/lib/libterrastab.so.0 usr/include/terrastab/core.h
          usr/lib/pkgconfig/terrastab.pc usr/lib/python3/dist-packages/terrastab/__init__.py
          usr/share/qgis/python/plugins/terrastab_processing/metadata.txt)
  if(NOT EXISTS ${root}/${f})
    message(FATAL_ERROR "not in the package: /${f}")
  endif()
endforeach()

# The unpacked programs, with the package's own library before any other.
set(env ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${root}/usr/lib PYTHONPATH=${root}/usr/lib/python3/dist-packages
        PYTHONDONTWRITEBYTECODE=1)
set(dem ${SOURCE_DIR}/examples/dem.asc)
run(${env} ${root}/usr/bin/terrastab-ops slope ${dem} -q -o ${WORK_DIR}/packaged.asc)
run(${BUILD_DIR}/terrastab-ops slope ${dem} -q -o ${WORK_DIR}/built.asc)
file(SHA256 ${WORK_DIR}/packaged.asc packaged)
file(SHA256 ${WORK_DIR}/built.asc built)
if(NOT packaged STREQUAL built)
  message(FATAL_ERROR "the packaged terrastab-ops gives other bytes than the build's")
endif()
run(${env} ${PYTHON} -c "
import numpy, terrastab
assert terrastab.__file__.startswith('${root}/'), terrastab.__file__
dem = terrastab.read('${dem}')
slope = terrastab.slope(dem)
valid = slope.valid()
assert valid.any() and numpy.isfinite(numpy.asarray(slope)[valid]).all()
print(terrastab.__file__)
")
