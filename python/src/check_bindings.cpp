// What the Python layer checks in the values a person gives (refusals become
// ValueError, questions UserWarning at the caller's line): the model inputs'
// physical domains, and the doubts about grids that terrastab-ops warns of.
#include <cstdint>
#include <string>
#include <tuple>

#include <pybind11/stl.h>

#include "bindings.h"
#include "grid_arrays.h"
#include "terrastab/core.h"

namespace tspy {

namespace py = pybind11;

namespace {

using terrastab::FieldView;
using terrastab::ModelInput;

FieldView cellsOf(const InArray& cells, double nodata, const char* what) {
  checkShape(cells, what);
  FieldView view{cells.data(), static_cast<std::int64_t>(cells.shape(1)), static_cast<std::int64_t>(cells.shape(0)),
                 0, terrastab::Header{}};
  view.header.nodata = nodata;
  return view;
}

// (refusal, question) of a number a person gave for a model input, or of the
// cells of a 2-D array with its nodata value; empty texts when it is fine.
std::tuple<std::string, std::string> checkNumber(int input, double value) {
  const terrastab::ValueCheck c = terrastab::checkValue(static_cast<ModelInput>(input), value);
  return {c.refusal, c.question};
}

std::string checkCells(int input, const InArray& cells, double nodata) {
  return terrastab::checkValues(static_cast<ModelInput>(input), cellsOf(cells, nodata, "soil")).refusal;
}

}  // namespace

void bindChecks(py::module_& m) {
  m.def("check_value", &checkNumber, py::arg("input"), py::arg("value"));
  m.def("check_values", &checkCells, py::arg("input"), py::arg("cells"), py::arg("nodata"));
  m.def("cell_size_doubt", &terrastab::cellSizeDoubt, py::arg("cellsize"));
  m.def(
      "log_qovert_doubt",
      [](const InArray& cells, double nodata) { return terrastab::logQoverTDoubt(cellsOf(cells, nodata, "q/T")); },
      py::arg("cells"), py::arg("nodata"));
  m.def(
      "undeclared_fill_doubt",
      [](const InArray& cells, double nodata) {
        return terrastab::undeclaredFillDoubt(cellsOf(cells, nodata, "grid"));
      },
      py::arg("cells"), py::arg("nodata"));
}

}  // namespace tspy
