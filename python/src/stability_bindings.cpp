// q/T from slope and area arrays, the whole pipeline from an elevation array, and
// the random class grid, through the in-memory interface: inputs read where they
// lie, results handed to numpy as the interface computed them. The interface takes
// the soil parameters and the fill increment as the 32-bit floats that the
// operations take, so the results are those of terrastab-ops to the last bit.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>

#include <pybind11/stl.h>

#include "bindings.h"
#include "call_scope.h"
#include "fields.h"

namespace tspy {

namespace {

using terrastab::FieldResult;
using terrastab::FieldView;
using terrastab::Status;

// A soil property as the Python layer hands it over: a number, or (cells, nodata)
// with cells of the first grid's shape.
using SoilArg = std::variant<double, std::tuple<InArray, double>>;

// The interface's soil value: the number, or a view of the cells read where they
// lie (the interface copies them once to round them as the operations do).
terrastab::SoilValue soilValue(const SoilArg& a, const FieldView& first, const char* what, const char* name) {
  // A number without a 32-bit float is refused before any work.
  if (const double* v = std::get_if<double>(&a)) return terrastab::SoilValue(asSingle(*v, name));
  const auto& [cells, nodata] = std::get<std::tuple<InArray, double>>(a);
  checkShape(cells, what);
  if (cells.shape(0) != first.nrows || cells.shape(1) != first.ncols)
    throw py::value_error(std::string(what) + " has " + std::to_string(cells.shape(0)) + " x " +
                          std::to_string(cells.shape(1)) + " cells where the first grid has " +
                          std::to_string(first.nrows) + " x " + std::to_string(first.ncols));
  terrastab::Header header = first.header;
  header.nodata = nodata;
  return terrastab::SoilValue(FieldView{cells.data(), first.ncols, first.nrows, 0, header});
}

terrastab::SoilValues soilValues(const FieldView& first, const SoilArg& density, const SoilArg& frictionAngle,
                                 const std::optional<SoilArg>& soilDepth, const std::optional<SoilArg>& cohesion,
                                 bool invalidAsNodata) {
  terrastab::SoilValues s;
  s.invalidAsNodata = invalidAsNodata;
  s.density = soilValue(density, first, "the density grid", "density");
  s.frictionAngle = soilValue(frictionAngle, first, "the friction angle grid", "friction_angle");
  s.cohesive = soilDepth && cohesion;
  if (s.cohesive) {
    s.soilDepth = soilValue(*soilDepth, first, "the soil depth grid", "soil_depth");
    s.cohesion = soilValue(*cohesion, first, "the cohesion grid", "cohesion");
  }
  return s;
}

py::array_t<double> qovert(const InArray& slope, const InArray& area, const GridFrame& frame, int encoding,
                           const SoilArg& density, const SoilArg& frictionAngle, std::optional<SoilArg> soilDepth,
                           std::optional<SoilArg> cohesion, int threads, int verbose, bool invalidAsNodata) {
  checkThreads(threads);
  const FieldView slopes = viewOf(slope, frame, "the slope grid");
  const FieldView areas = viewOf(area, frame, "the area grid");
  if (areas.ncols != slopes.ncols || areas.nrows != slopes.nrows)
    throw py::value_error("the area grid has " + std::to_string(areas.nrows) + " x " + std::to_string(areas.ncols) +
                          " cells where the first grid has " + std::to_string(slopes.nrows) + " x " +
                          std::to_string(slopes.ncols));
  const terrastab::SoilValues soil =
      soilValues(slopes, density, frictionAngle, soilDepth, cohesion, invalidAsNodata);
  CallScope scope(threads, py::none(), verbose);
  FieldResult r;
  scope.run([&] { r = terrastab::qOverT(slopes, areas, soil, encoding, scope.context()); });
  throwOnStatus(r.status, scope);
  return arrayOf(std::move(r.field));
}

// (filled, slope, area, q/T, sinks remain) as terrastab-ops pipeline and
// pipeline-cohesive compute them, by the interface's pipeline.
py::tuple pipeline(const InArray& dem, const GridFrame& frame, int fill, double increment, bool keepSinks,
                   const SoilArg& density, const SoilArg& frictionAngle, std::optional<SoilArg> soilDepth,
                   std::optional<SoilArg> cohesion, int threads, py::object progress, int verbose,
                   bool invalidAsNodata) {
  checkThreads(threads);
  const FieldView view = viewOf(dem, frame, "the elevation grid");
  const terrastab::SoilValues soil = soilValues(view, density, frictionAngle, soilDepth, cohesion, invalidAsNodata);
  const auto method = static_cast<terrastab::FillMethod>(fill);
  const terrastab::PipelineOptions options{method, asSingle(increment, "increment"), keepSinks};
  CallScope scope(threads, std::move(progress), verbose);
  terrastab::PipelineFields r;
  scope.run([&] { r = terrastab::pipeline(view, soil, options, scope.context()); });
  if (r.status != Status::Ok)
    throwOnFillStatus(r.status, scope, verbose, view, method,
                      terrastab::FillOptions{options.increment, 100});
  // Without the sink step the filled elevation is the elevation itself, a copy of it.
  py::array_t<double> filledArray = keepSinks ? py::array_t<double>({dem.shape(0), dem.shape(1)}, dem.data())
                                              : arrayOf(std::move(r.filled));
  return py::make_tuple(filledArray, arrayOf(std::move(r.slope)), arrayOf(std::move(r.area)),
                        arrayOf(std::move(r.qovert)), r.sinksRemain);
}

// `count` distinct valid cells of the grid get a class from 1 to `classes`, every
// other cell nodata, drawn from the generator started at the stamp (the clock's
// second when none is given), as do_Rangrid draws them.
py::array_t<double> randomClasses(const InArray& values, const GridFrame& frame, int count, int classes,
                                  std::optional<int32_t> stamp, int verbose) {
  if (classes < 1) throw py::value_error("Error: the number of classes must be 1 or more!");
  const FieldView view = viewOf(values, frame);
  CallScope scope(0, py::none(), verbose);
  FieldResult r;
  scope.run([&] { r = terrastab::randomClasses(view, count, classes, stamp, scope.context()); });
  throwOnStatus(r.status, scope);
  return arrayOf(std::move(r.field));
}

}  // namespace

void bindStability(py::module_& m) {
  m.def("qovert", &qovert, py::arg("slope"), py::arg("area"), py::arg("frame"), py::arg("encoding"),
        py::arg("density"), py::arg("friction_angle"), py::arg("soil_depth"), py::arg("cohesion"),
        py::arg("threads"), py::arg("verbose") = 0, py::arg("invalid_as_nodata") = false);
  m.def("pipeline", &pipeline, py::arg("dem"), py::arg("frame"), py::arg("fill"), py::arg("increment"),
        py::arg("keep_sinks"),
        py::arg("density"), py::arg("friction_angle"), py::arg("soil_depth"), py::arg("cohesion"),
        py::arg("threads"), py::arg("progress") = py::none(), py::arg("verbose") = 0,
        py::arg("invalid_as_nodata") = false);
  m.def("random_classes", &randomClasses, py::arg("values"), py::arg("frame"), py::arg("count"),
        py::arg("classes"), py::arg("stamp"), py::arg("verbose") = 0);
}

}  // namespace tspy
