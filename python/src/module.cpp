// _terrastab: the extension module under the Python package terrastab. It takes
// C-contiguous float64 arrays with their frame and returns new arrays; the
// package's Python layer turns Rasters and other arrays into those.
#include <pybind11/pybind11.h>

#include "bindings.h"
#include "errors.h"

PYBIND11_MODULE(_terrastab, m) {
  m.doc() = "terrastab's core on numpy arrays (used through the terrastab package)";
  tspy::registerErrors(m);
  tspy::bindFiles(m);
  tspy::bindTerrain(m);
  tspy::bindStability(m);
  tspy::bindModel(m);
  tspy::bindProbability(m);
  tspy::bindCalibration(m);
  tspy::bindChecks(m);
}
