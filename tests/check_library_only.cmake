# Configures and builds terrastab with TERRASTAB_PROGRAMS=OFF: the libraries and
# the console program, with none of the programs' dependencies looked for.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -P check_library_only.cmake
file(REMOVE_RECURSE ${WORK_DIR})
set(launcher "")
if(DEFINED ENV{CMAKE_CXX_COMPILER_LAUNCHER})
  set(launcher -DCMAKE_CXX_COMPILER_LAUNCHER=$ENV{CMAKE_CXX_COMPILER_LAUNCHER}
               -DCMAKE_C_COMPILER_LAUNCHER=$ENV{CMAKE_CXX_COMPILER_LAUNCHER})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -DCMAKE_BUILD_TYPE=Release
                        -DTERRASTAB_PROGRAMS=OFF ${launcher}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configure failed:\n${out}\n${err}")
endif()
file(STRINGS ${WORK_DIR}/CMakeCache.txt looked REGEX "^(CLI11_DIR|GDAL_DIR|GDAL_LIBRARY|MPI_[A-Z_]*|pkgcfg_lib_CAIRO[a-z_]*|pybind11_DIR|Python3_EXECUTABLE|GTest_DIR):")
if(looked)
  message(FATAL_ERROR "a program's dependency was looked for: ${looked}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR} -j2 --target terrastab_shared terrastab_api terrastab
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "build failed:\n${out}\n${err}")
endif()
message(STATUS "library-only build: done")
