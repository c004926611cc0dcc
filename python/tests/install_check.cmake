# Installs the python component into PREFIX and imports the package from there,
# with nothing of the build tree on the path.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --component python --prefix ${PREFIX}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install --component python failed: ${status}")
endif()
set(ENV{PYTHONPATH} ${PREFIX}/${SITE})
execute_process(
  COMMAND ${PYTHON} -c "import os, sys, terrastab, numpy as np
here = os.path.realpath(terrastab.__file__)
assert here.startswith(os.path.realpath(sys.argv[1])), here
s = terrastab.slope(np.arange(16.0).reshape(4, 4), cellsize=1.0)
assert s.data.shape == (4, 4)
print('installed terrastab at', here)" ${PREFIX}
  WORKING_DIRECTORY ${PREFIX}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed package does not import: ${status}")
endif()
