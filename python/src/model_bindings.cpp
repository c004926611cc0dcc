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
#include "fields.h"
#include "grid_arrays.h"
#include "stability/rainfall.h"
#include "model/stability_classes.h"
#include "model/validation.h"
#include "errors.h"
#include "raster/vector_mask.h"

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

// The critical rainfall (mm/day) of a log10(q/T) array with a transmissivity (m2/day)
// as a number or (cells, nodata) of the same shape; both arrays read where they lie.
py::array_t<double> criticalRainfall(const InArray& qovert, const GridFrame& frame,
                                     const std::variant<double, std::tuple<InArray, double>>& transmissivity) {
  const auto borrowed = borrowGrid(qovert, frame, "the log10(q/T) grid");
  Grid& grid = borrowed->grid();
  model::SoilProperty t = model::SoilProperty::number(0.0);
  if (const double* v = std::get_if<double>(&transmissivity)) {
    t.value = *v;
  } else {
    const auto& [cells, nodata] = std::get<std::tuple<InArray, double>>(transmissivity);
    checkShape(cells, "the transmissivity grid");
    if (cells.shape(0) != grid.nrows() || cells.shape(1) != grid.ncols())
      throw py::value_error("the transmissivity grid must cover the cells of the log10(q/T) grid");
    t = model::SoilProperty{0.0, cells.data(), nodata};
  }
  terrastab::Field out;
  if (borrowed->addOwnedOutput(out) != terrastab::Status::Ok) throw std::bad_alloc();
  {
    py::gil_scoped_release release;
    model::computeCriticalRainfall(grid, 0, 1, t);
  }
  return arrayOf(std::move(out));
}

// [cells of each class], valid cells, cell area.
py::tuple classSummary(const InArray& qovert, const GridFrame& frame) {
  const model::ClassSummary s = model::summariseClasses(borrowGrid(qovert, frame, "the log10(q/T) grid")->grid(), 0);
  py::list cells;
  for (std::uint64_t c : s.cells) cells.append(c);
  return py::make_tuple(cells, s.validCells, s.cellArea);
}

// (auc, valid cells, landslide cells, inventory on nodata, [(cells, landslide cells)
// per class], curve as (threshold, cells, landslide cells, fpr, tpr, area share) arrays).
py::tuple validate(const InArray& qovert, double nodata, const py::array_t<std::uint8_t, py::array::c_style>& mask,
                   double curveStep) {
  if (qovert.ndim() != 2) throw py::value_error("the log10(q/T) grid must be a 2-D array");
  if (mask.ndim() != 2 || mask.shape(0) != qovert.shape(0) || mask.shape(1) != qovert.shape(1))
    throw py::value_error("the inventory must cover the cells of the log10(q/T) grid");
  model::Validation v;
  {
    py::gil_scoped_release release;
    v = model::validate(qovert.data(), nodata, mask.data(), static_cast<std::size_t>(qovert.size()), curveStep);
  }
  if (const char* why = model::undefinedAucReason(v))
    throw py::value_error(std::string("the AUC cannot be defined: ") + why);
  py::list classes;
  for (const model::ClassReport& c : v.classes) classes.append(py::make_tuple(c.cells, c.landslideCells));
  const auto n = static_cast<py::ssize_t>(v.curve.size());
  py::array_t<double> threshold(n), fpr(n), tpr(n), share(n);
  py::array_t<std::uint64_t> cells(n), slides(n);
  for (py::ssize_t k = 0; k < n; ++k) {
    const model::CurvePoint& p = v.curve[static_cast<std::size_t>(k)];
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
  raster::RasterGeo geo = raster::RasterGeo::fromGridHeader(ncols, nrows, frame.xllcorner, frame.yllcorner,
                                                            frame.xcellsize, frame.ycellsize);
  if (wkt) geo.wkt = *wkt;
  raster::VectorMask mask;
  raster::RasterResult res;
  {
    py::gil_scoped_release release;
    res = raster::rasterizeVector(path, geo, mask);
  }
  throwOnFailure(res.status, res.message);
  py::array_t<std::uint8_t> cells({static_cast<py::ssize_t>(nrows), static_cast<py::ssize_t>(ncols)});
  std::copy(mask.cells.begin(), mask.cells.end(), cells.mutable_data());
  return py::make_tuple(cells, mask.pointsOutside + mask.featuresOutside, mask.withoutGeometry, mask.emptyGeometry,
                        mask.outOfRange);
}

}  // namespace

void bindModel(py::module_& m) {
  m.def("is_vector_file", [](const std::string& path) {
    py::gil_scoped_release release;
    return raster::isVectorFile(path);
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
