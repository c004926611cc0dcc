# Includes run one way: the four subsystem folders (src/grid, src/terrain,
# src/stability, src/ops) include only from each other, the standard library and
# the C header terrastab/terrastab.h, never from the folders built on them
# (src/core and the in-memory interface headers, src/cli, src/raster, src/model,
# src/gridfiles, src/distributed, src/draw, python). The Python extension
# (python/src) stands on the public headers alone: besides its own files it
# includes only include/terrastab/*.h, pybind11 and the standard library.
#   cmake -DSOURCE_DIR=<repository> -P check_include_direction.cmake
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR not set")
endif()
set(upper "core|cli|raster|model|gridfiles|distributed|draw|python")
set(failures "")
foreach(folder grid terrain stability ops)
  file(GLOB_RECURSE files "${SOURCE_DIR}/src/${folder}/*.h" "${SOURCE_DIR}/src/${folder}/*.hpp"
       "${SOURCE_DIR}/src/${folder}/*.cpp" "${SOURCE_DIR}/src/${folder}/*.c")
  foreach(f IN LISTS files)
    file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" target "${line}")
      # A relative path that climbs out of the folder is judged by what it reaches.
      string(REGEX REPLACE "^(\\.\\./)+" "" target "${target}")
      string(REGEX REPLACE "^src/" "" target "${target}")
      if(target MATCHES "^(${upper})/" OR target MATCHES "^terrastab/(core[^/]*|run_context)\\.h$")
        file(RELATIVE_PATH rel "${SOURCE_DIR}" "${f}")
        string(APPEND failures "  ${rel}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "includes that run upward from the subsystem folders:\n${failures}")
endif()

set(private "")
file(GLOB python_files "${SOURCE_DIR}/python/src/*.h" "${SOURCE_DIR}/python/src/*.cpp")
foreach(f IN LISTS python_files)
  file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]*)[\">].*$" "\\1\\2" target "${line}")
    string(SUBSTRING "${target}" 0 1 quote)
    string(SUBSTRING "${target}" 1 -1 target)
    if(target MATCHES "^terrastab/[^/]+\\.h$")
      if(EXISTS "${SOURCE_DIR}/include/${target}")
        continue()
      endif()
    elseif(target MATCHES "^pybind11/")
      continue()
    elseif(quote STREQUAL "\"" AND EXISTS "${SOURCE_DIR}/python/src/${target}")
      continue()
    elseif(quote STREQUAL "<" AND NOT target MATCHES "/")
      continue()  # the standard library
    endif()
    file(RELATIVE_PATH rel "${SOURCE_DIR}" "${f}")
    string(APPEND private "  ${rel}: ${line}\n")
  endforeach()
endforeach()
if(private)
  message(FATAL_ERROR "the Python extension includes what is not a public header:\n${private}")
endif()
message(STATUS "include direction: the subsystem folders include nothing above them; Python only public headers")
