// The seven stability classes of a log10(q/T) grid, from the table that the maps of
// terrastab-ops draw, so a picture made in Python shows the same classes in the same
// colours.
#include <cstdint>

#include "bindings.h"
#include "grid_arrays.h"
#include "model/stability_classes.h"

namespace tspy {

namespace {

// [(name, range, (r, g, b))] from the least stable class to the most stable.
py::list classTable() {
  py::list out;
  for (const model::StabilityClassInfo& c : model::stabilityClassTable())
    out.append(py::make_tuple(c.name, c.range, py::make_tuple(c.colour.r, c.colour.g, c.colour.b)));
  return out;
}

// Per cell the class code: 0 for nodata and NaN, 1 to 7 for the classes.
py::array_t<std::uint8_t> classCodes(const InArray& values, double nodata) {
  if (values.ndim() != 2) throw py::value_error("the log10(q/T) grid must be a 2-D array");
  py::array_t<std::uint8_t> out({values.shape(0), values.shape(1)});
  const double* v = values.data();
  std::uint8_t* o = out.mutable_data();
  const py::ssize_t n = values.size();
  {
    py::gil_scoped_release release;
    for (py::ssize_t k = 0; k < n; ++k) o[k] = model::classCode(v[k], nodata);
  }
  return out;
}

}  // namespace

void bindModel(py::module_& m) {
  m.def("stability_class_table", &classTable);
  m.def("stability_class_codes", &classCodes, py::arg("values"), py::arg("nodata"));
}

}  // namespace tspy
