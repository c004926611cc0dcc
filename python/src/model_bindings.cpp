// The seven stability classes of a log10(q/T) grid, from the table that the maps of
// terrastab-ops draw, so a picture made in Python shows the same classes in the same
// colours.
#include <cstdint>
#include <new>

#include <pybind11/stl.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <variant>

#include "bindings.h"
#include "errors.h"
#include "fields.h"
#include "grid_arrays.h"
#include "terrastab/assessment.h"
#include "terrastab/grid_files.h"

namespace tspy {

namespace {

// [(name, range, (r, g, b))] from the least stable class to the most stable.
py::list classTable() {
  py::list out;
  for (const terrastab::StabilityClass& c : terrastab::stabilityClasses())
    out.append(py::make_tuple(c.name, c.range, py::make_tuple(c.red, c.green, c.blue)));
  return out;
}

terrastab::FieldView qovertView(const InArray& values, double nodata) {
  terrastab::Header header;
  header.nodata = nodata;
  return viewOf(values, header, "the log10(q/T) grid");
}

// Per cell the class code: 0 for nodata and NaN, 1 to 7 for the classes.
py::array_t<std::uint8_t> classCodes(const InArray& values, double nodata) {
  const terrastab::FieldView view = qovertView(values, nodata);
  py::array_t<std::uint8_t> out({values.shape(0), values.shape(1)});
  std::uint8_t* codes = out.mutable_data();
  CallScope scope(0);
  terrastab::Status status = terrastab::Status::Ok;
  scope.run([&] { status = terrastab::classCodes(view, codes, scope.context()); });
  throwOnStatus(status, scope);
  return out;
}

// The critical rainfall (mm/day) of a log10(q/T) array with a transmissivity (m2/day)
// as a number or (cells, nodata) of the same shape; both arrays read where they lie.
py::array_t<double> criticalRainfall(const InArray& qovert, const GridFrame& frame,
                                     const std::variant<double, std::tuple<InArray, double>>& transmissivity) {
  const terrastab::FieldView view = viewOf(qovert, frame, "the log10(q/T) grid");
  terrastab::SoilValue t;
  if (const double* v = std::get_if<double>(&transmissivity)) {
    t = terrastab::SoilValue(*v);
  } else {
    const auto& [cells, nodata] = std::get<std::tuple<InArray, double>>(transmissivity);
    checkShape(cells, "the transmissivity grid");
    if (cells.shape(0) != view.nrows || cells.shape(1) != view.ncols)
      throw py::value_error("the transmissivity grid must cover the cells of the log10(q/T) grid");
    terrastab::Header header = frame;
    header.nodata = nodata;
    t = terrastab::SoilValue(terrastab::FieldView{cells.data(), view.ncols, view.nrows, 0, header});
  }
  CallScope scope(0);
  terrastab::FieldResult r;
  scope.run([&] { r = terrastab::criticalRainfall(view, t, scope.context()); });
  throwOnStatus(r.status, scope);
  return arrayOf(std::move(r.field));
}

// [cells of each class], valid cells, cell area.
py::tuple classSummary(const InArray& qovert, const GridFrame& frame) {
  const terrastab::FieldView view = viewOf(qovert, frame, "the log10(q/T) grid");
  CallScope scope(0);
  terrastab::ClassCounts s;
  scope.run([&] { s = terrastab::classSummary(view, scope.context()); });
  throwOnStatus(s.status, scope);
  py::list cells;
  for (std::uint64_t c : s.cells) cells.append(c);
  return py::make_tuple(cells, s.validCells, s.cellArea);
}

// (auc, valid cells, landslide cells, inventory on nodata, [(cells, landslide cells)
// per class], curve as (threshold, cells, landslide cells, fpr, tpr, area share) arrays).
py::tuple validate(const InArray& qovert, double nodata, const py::array_t<std::uint8_t, py::array::c_style>& mask,
                   double curveStep) {
  const terrastab::FieldView view = qovertView(qovert, nodata);
  if (mask.ndim() != 2 || mask.shape(0) != qovert.shape(0) || mask.shape(1) != qovert.shape(1))
    throw py::value_error("the inventory must cover the cells of the log10(q/T) grid");
  CallScope scope(0);
  terrastab::InventoryScore v;
  scope.run([&] { v = terrastab::validate(view, mask.data(), curveStep, scope.context()); });
  if (!v.reason.empty()) throw py::value_error(v.reason);
  throwOnStatus(v.status, scope);
  py::list classes;
  for (const terrastab::ClassHits& c : v.classes) classes.append(py::make_tuple(c.cells, c.landslideCells));
  const auto n = static_cast<py::ssize_t>(v.curve.size());
  py::array_t<double> threshold(n), fpr(n), tpr(n), share(n);
  py::array_t<std::uint64_t> cells(n), slides(n);
  for (py::ssize_t k = 0; k < n; ++k) {
    const terrastab::RocPoint& p = v.curve[static_cast<std::size_t>(k)];
    threshold.mutable_at(k) = p.threshold;
    cells.mutable_at(k) = p.cells;
    slides.mutable_at(k) = p.landslideCells;
    fpr.mutable_at(k) = p.falsePositiveRate;
    tpr.mutable_at(k) = p.truePositiveRate;
    share.mutable_at(k) = p.areaShare;
  }
  return py::make_tuple(v.auc, v.validCells, v.landslideCells, v.inventoryOnNodata, classes,
                        py::make_tuple(threshold, cells, slides, fpr, tpr, share));
}

// The landslide cells of a vector inventory (any file OGR opens) on the cells of a
// grid, as terrastab-ops validate burns them: (mask, features outside the grid,
// features without a geometry, with an empty one, with a coordinate out of range).
py::tuple vectorInventory(const std::string& path, int nrows, int ncols, const GridFrame& frame,
                          const std::optional<std::string>& wkt) {
  terrastab::VectorInventory inventory;
  {
    py::gil_scoped_release release;
    inventory = terrastab::vectorInventory(path, ncols, nrows, frame, wkt.value_or(""));
  }
  throwOnFailure(inventory.status, inventory.message);
  py::array_t<std::uint8_t> cells({static_cast<py::ssize_t>(nrows), static_cast<py::ssize_t>(ncols)});
  std::copy(inventory.cells.begin(), inventory.cells.end(), cells.mutable_data());
  return py::make_tuple(cells, inventory.outside, inventory.withoutGeometry, inventory.emptyGeometry,
                        inventory.outOfRange);
}

}  // namespace

void bindModel(py::module_& m) {
  m.def("is_vector_file", [](const std::string& path) {
    py::gil_scoped_release release;
    return terrastab::isVectorFile(path);
  }, py::arg("path"));
  m.def("vector_inventory", &vectorInventory, py::arg("path"), py::arg("nrows"), py::arg("ncols"), py::arg("frame"),
        py::arg("wkt"));
  m.def("stability_class_table", &classTable);
  m.def("stability_class_codes", &classCodes, py::arg("values"), py::arg("nodata"));
  m.def("critical_rainfall", &criticalRainfall, py::arg("qovert"), py::arg("frame"), py::arg("transmissivity"));
  m.def("class_summary", &classSummary, py::arg("qovert"), py::arg("frame"));
  m.def("validate", &validate, py::arg("qovert"), py::arg("nodata"), py::arg("mask"), py::arg("curve_step"));
}

}  // namespace tspy
