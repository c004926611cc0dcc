// q/T from slope and area arrays, the whole pipeline from an elevation array, and
// the random class grid, through the in-memory interface: inputs read where they
// lie, results handed to numpy as the interface computed them. The soil
// parameters and the fill increment are taken as the 32-bit floats that do_QoverT,
// do_Tarvex, do_Velkor and do_VelkorCF take, so the results are those of
// terrastab-ops to the last bit.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>

#include <pybind11/stl.h>

#include "bindings.h"
#include "call_scope.h"
#include "core/run_fields.h"
#include "fields.h"
#include "grid/grid.h"
#include "model/soil_grids.h"

namespace tspy {

namespace {

using terrastab::FieldResult;
using terrastab::FieldView;
using terrastab::Status;

constexpr int kPipelinePasses = 100;

// A soil property as the Python layer hands it over: a number, or (cells, nodata)
// with cells of the first grid's shape.
using SoilArg = std::variant<double, std::tuple<InArray, double>>;

bool isGrid(const SoilArg& a) { return std::holds_alternative<std::tuple<InArray, double>>(a); }

struct Soil {
  SoilArg density, frictionAngle;
  std::optional<SoilArg> soilDepth, cohesion;  // both set: the cohesive model

  bool cohesive() const { return soilDepth && cohesion; }
  int gridCount() const {
    int n = isGrid(density) + isGrid(frictionAngle);
    if (cohesive()) n += isGrid(*soilDepth) + isGrid(*cohesion);
    return n;
  }

  // Refuses, before any work, a number that has no 32-bit float.
  void checkNumbers() const {
    for (const auto& [arg, name] : {std::pair<const SoilArg*, const char*>{&density, "density"},
                                    {&frictionAngle, "friction_angle"},
                                    {soilDepth ? &*soilDepth : nullptr, "soil_depth"},
                                    {cohesion ? &*cohesion : nullptr, "cohesion"}})
      if (arg != nullptr)
        if (const double* v = std::get_if<double>(arg)) asSingle(*v, name);
  }

  // Every property a number: the interface's soil.
  terrastab::Soil numbers() const {
    terrastab::Soil s;
    s.density = asSingle(std::get<double>(density), "density");
    s.frictionAngle = asSingle(std::get<double>(frictionAngle), "friction_angle");
    if (cohesive()) {
      s.soilDepth = asSingle(std::get<double>(*soilDepth), "soil_depth");
      s.cohesion = asSingle(std::get<double>(*cohesion), "cohesion");
    }
    return s;
  }

  // The grids among the properties go into fields from `field` on: their nodata
  // cells take the Grid's nodata value and the values are rounded to single
  // precision, as terrastab-ops reads a soil grid; the numbers are rounded too.
  model::SoilProperties properties(Grid& g, int field) const {
    auto one = [&](const SoilArg& a, const char* what, const char* name) {
      if (const double* v = std::get_if<double>(&a)) return model::SoilProperty::number(asSingle(*v, name));
      const auto& [cells, nodata] = std::get<std::tuple<InArray, double>>(a);
      copyInto(g, field, cells, what);
      double* c = g.data(field);
      if (!(nodata == g.nodata))
        for (std::size_t k = 0, n = g.cellCount(); k < n; ++k)
          if (!validValue(c[k], nodata)) c[k] = g.nodata;
      model::roundToSingle(g, field);
      return model::SoilProperty::field(g, field++);
    };
    model::SoilProperties p;
    p.density = one(density, "the density grid", "density");
    p.frictionAngle = one(frictionAngle, "the friction angle grid", "friction_angle");
    if (cohesive()) {
      p.soilDepth = one(*soilDepth, "the soil depth grid", "soil_depth");
      p.cohesion = one(*cohesion, "the cohesion grid", "cohesion");
    }
    return p;
  }
};

// log10(q/T) of a slope and an area field. Soil numbers go to the interface's
// models; soil grids, which the interface does not take, to the per-cell models
// of the same cells on a Grid that borrows the two fields (the soil grids are
// copied once, rounded as terrastab-ops rounds them on reading).
FieldResult qovertField(const FieldView& slope, const FieldView& area, const Soil& soil, int encoding,
                        const terrastab::RunContext& ctx) {
  if (soil.gridCount() == 0) {
    return soil.cohesive() ? terrastab::qOverTCohesive(slope, area, soil.numbers(), encoding, ctx)
                           : terrastab::qOverT(slope, area, soil.numbers(), encoding, ctx);
  }
  return terrastab::detail::runOwned({slope, area}, ctx, [&](Grid& g, int out) {
    const int first = g.nfields();
    for (int k = 0; k < soil.gridCount(); ++k)
      if (GridStatus s = g.addField(-1); s != GRID_OK) return static_cast<Status>(s);
    model::computeQoverTWithSoil(g, 0, 1, out, encoding, soil.properties(g, first), soil.cohesive(), ctx.verbose);
    return Status::Ok;
  });
}

py::array_t<double> qovert(const InArray& slope, const InArray& area, const GridFrame& frame, int encoding,
                           const SoilArg& density, const SoilArg& frictionAngle, std::optional<SoilArg> soilDepth,
                           std::optional<SoilArg> cohesion, int threads, int verbose) {
  checkThreads(threads);
  const Soil soil{density, frictionAngle, soilDepth, cohesion};
  soil.checkNumbers();
  const FieldView slopes = viewOf(slope, frame, "the slope grid");
  const FieldView areas = viewOf(area, frame, "the area grid");
  if (areas.ncols != slopes.ncols || areas.nrows != slopes.nrows)
    throw py::value_error("the area grid has " + std::to_string(areas.nrows) + " x " + std::to_string(areas.ncols) +
                          " cells where the first grid has " + std::to_string(slopes.nrows) + " x " +
                          std::to_string(slopes.ncols));
  CallScope scope(threads, py::none(), verbose);
  FieldResult r;
  scope.run([&] { r = qovertField(slopes, areas, soil, encoding, scope.context()); });
  throwOnStatus(r.status, scope);
  return arrayOf(std::move(r.field));
}

// (filled, slope, area, q/T, sinks remain) as do_Velkor and do_VelkorCF compute
// them: the fill, slope, sink check, area and model steps of the interface, each
// reading the previous results where they lie.
py::tuple pipeline(const InArray& dem, const GridFrame& frame, double increment, bool keepSinks,
                   const SoilArg& density, const SoilArg& frictionAngle, std::optional<SoilArg> soilDepth,
                   std::optional<SoilArg> cohesion, int threads, py::object progress, int verbose) {
  checkThreads(threads);
  const Soil soil{density, frictionAngle, soilDepth, cohesion};
  soil.checkNumbers();
  const FieldView view = viewOf(dem, frame, "the elevation grid");
  const terrastab::FillOptions options{asSingle(increment, "increment"), kPipelinePasses};
  CallScope scope(threads, std::move(progress), verbose);
  FieldResult filled, slope, area, qovert;
  terrastab::SinkCount sinks;
  Status status = Status::Ok;
  scope.run([&] {
    const terrastab::RunContext ctx = scope.context();
    if (!keepSinks && (status = (filled = terrastab::fill(view, terrastab::FillMethod::Raise, options, ctx)).status) !=
                          Status::Ok)
      return;
    const FieldView elevation = keepSinks ? view : filled.field.view();
    if ((status = (slope = terrastab::slope(elevation, 0, ctx)).status) != Status::Ok ||
        (status = (sinks = terrastab::checkSinks(elevation, ctx)).status) != Status::Ok ||
        (status = (area = terrastab::area(elevation, {}, ctx)).status) != Status::Ok)
      return;
    status = (qovert = qovertField(slope.field.view(), area.field.view(), soil, 0, ctx)).status;
  });
  if (filled.status != Status::Ok)
    throwOnFillStatus(filled.status, scope, verbose, view, terrastab::FillMethod::Raise, options);
  throwOnStatus(status, scope);
  // Without the sink step the filled elevation is the elevation itself, a copy of it.
  py::array_t<double> filledArray = keepSinks ? py::array_t<double>({dem.shape(0), dem.shape(1)}, dem.data())
                                              : arrayOf(std::move(filled.field));
  return py::make_tuple(filledArray, arrayOf(std::move(slope.field)), arrayOf(std::move(area.field)),
                        arrayOf(std::move(qovert.field)), sinks.sinks > 0);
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
        py::arg("threads"), py::arg("verbose") = 0);
  m.def("pipeline", &pipeline, py::arg("dem"), py::arg("frame"), py::arg("increment"), py::arg("keep_sinks"),
        py::arg("density"), py::arg("friction_angle"), py::arg("soil_depth"), py::arg("cohesion"),
        py::arg("threads"), py::arg("progress") = py::none(), py::arg("verbose") = 0);
  m.def("random_classes", &randomClasses, py::arg("values"), py::arg("frame"), py::arg("count"),
        py::arg("classes"), py::arg("stamp"), py::arg("verbose") = 0);
}

}  // namespace tspy
