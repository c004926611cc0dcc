// q/T from slope and area arrays, the whole pipeline from an elevation array, and
// the random class grid. The soil parameters and the fill increment are taken as
// the 32-bit floats that do_QoverT, do_Tarvex, do_Velkor and do_VelkorCF take, so
// the results are those of terrastab-ops to the last bit.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <tuple>
#include <variant>

#include <pybind11/stl.h>

#include "bindings.h"
#include "call_scope.h"
#include "errors.h"
#include "grid_arrays.h"
#include "grid/grid.h"
#include "model/soil_grids.h"
#include "stability/qovert.h"
#include "terrain/area.h"
#include "terrain/sinks.h"
#include "terrain/slope.h"

namespace tspy {

namespace {

constexpr int kQuiet = 0;
constexpr int kPipelinePasses = 100;

double asFloat(double v) { return static_cast<double>(static_cast<float>(v)); }

// A soil property as the Python layer hands it over: a number, or (cells, nodata)
// with cells of the first grid's shape.
using SoilArg = std::variant<double, std::tuple<InArray, double>>;

struct Soil {
  SoilArg density, frictionAngle;
  std::optional<SoilArg> soilDepth, cohesion;  // both set: the cohesive model

  bool cohesive() const { return soilDepth && cohesion; }
  int gridCount() const {
    int n = 0;
    for (const SoilArg* a : {&density, &frictionAngle})
      n += std::holds_alternative<std::tuple<InArray, double>>(*a);
    if (cohesive())
      for (const SoilArg* a : {&*soilDepth, &*cohesion}) n += std::holds_alternative<std::tuple<InArray, double>>(*a);
    return n;
  }

  // The grids among the properties go into fields from `field` on: their nodata
  // cells take the Grid's nodata value and the values are rounded to single
  // precision, as terrastab-ops reads a soil grid; the numbers are rounded too.
  model::SoilProperties properties(Grid& g, int field) const {
    auto one = [&](const SoilArg& a, const char* what) {
      if (const double* v = std::get_if<double>(&a)) return model::SoilProperty::number(asFloat(*v));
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
    p.density = one(density, "the density grid");
    p.frictionAngle = one(frictionAngle, "the friction angle grid");
    if (cohesive()) {
      p.soilDepth = one(*soilDepth, "the soil depth grid");
      p.cohesion = one(*cohesion, "the cohesion grid");
    }
    return p;
  }
};

py::array_t<double> qovert(const InArray& slope, const InArray& area, const GridFrame& frame, int encoding,
                           const SoilArg& density, const SoilArg& frictionAngle, std::optional<SoilArg> soilDepth,
                           std::optional<SoilArg> cohesion, int threads) {
  checkThreads(threads);
  const Soil soil{density, frictionAngle, soilDepth, cohesion};
  auto grid = gridFrom(slope, frame, 3 + soil.gridCount());
  copyInto(*grid, 1, area, "the area grid");
  const model::SoilProperties properties = soil.properties(*grid, 3);
  CallScope(threads).run(
      [&] { model::computeQoverTWithSoil(*grid, 0, 1, 2, encoding, properties, soil.cohesive(), kQuiet); });
  return arrayOf(*grid, 2);
}

// (filled, slope, area, q/T, sinks remain) as do_Velkor and do_VelkorCF compute them.
py::tuple pipeline(const InArray& dem, const GridFrame& frame, double increment, bool keepSinks,
                   const SoilArg& density, const SoilArg& frictionAngle, std::optional<SoilArg> soilDepth,
                   std::optional<SoilArg> cohesion, int threads, py::object progress) {
  checkThreads(threads);
  const double z = asFloat(increment);
  if (!keepSinks && !fillIncrementValid(z)) throw py::value_error(kBadFillIncrementMessage);
  const Soil soil{density, frictionAngle, soilDepth, cohesion};
  auto grid = gridFrom(dem, frame, 5 + soil.gridCount());
  const model::SoilProperties properties = soil.properties(*grid, 5);
  if (!keepSinks && !incrementRaisesElevations(*grid, 0, z)) throw py::value_error(kIncrementTooSmallMessage);
  int sinkResult = 0;
  GridStatus s = GRID_OK;
  CallScope(threads, progress).run([&] {
    grid->copyField(1, 0);
    if (!keepSinks) checkThenRemoveSinks(*grid, 1, z, kPipelinePasses, kQuiet);
    computeSlope(*grid, 1, 2, 0, kQuiet);
    s = computeContributingArea(*grid, 1, 3, 0, 1, &sinkResult, kQuiet);
    if (s == GRID_OK) model::computeQoverTWithSoil(*grid, 2, 3, 4, 0, properties, soil.cohesive(), kQuiet);
  });
  throwOnFailure(s, "Insufficient memory!");
  // At report level 0 the check yields 0 when sinks remain.
  return py::make_tuple(arrayOf(*grid, 1), arrayOf(*grid, 2), arrayOf(*grid, 3), arrayOf(*grid, 4),
                        sinkResult == 0);
}

// (classes, stamp): `count` distinct valid cells of the grid get a class from 1 to
// `classes`, every other cell nodata, drawn from the generator started at the stamp
// (the clock's second when none is given), as do_Rangrid draws them.
py::tuple randomClasses(const InArray& values, const GridFrame& frame, int count, int classes,
                        std::optional<int32_t> stamp) {
  if (classes < 1) throw py::value_error("Error: the number of classes must be 1 or more!");
  auto grid = gridFrom(values, frame, 2);
  if (stamp) grid->setTimeStamp(*stamp);
  // The three stamps from which the generator never moves are moved on by one.
  const int32_t word = grid->timeStamp() ^ 123459876;
  if (word == 0 || word == 2147483647 || word == -2147483647) grid->setTimeStamp(grid->timeStamp() + 1);
  const int32_t used = grid->timeStamp();
  CallScope(0).run([&] {
    grid->fill(grid->nodata, 1);
    const int drawn = std::min<int>(count, grid->countValid(0));
    grid->ranFillMasked(drawn, classes, 1, 0, 1);
  });
  return py::make_tuple(arrayOf(*grid, 1), used);
}

}  // namespace

void bindStability(py::module_& m) {
  m.def("qovert", &qovert, py::arg("slope"), py::arg("area"), py::arg("frame"), py::arg("encoding"),
        py::arg("density"), py::arg("friction_angle"), py::arg("soil_depth"), py::arg("cohesion"),
        py::arg("threads"));
  m.def("pipeline", &pipeline, py::arg("dem"), py::arg("frame"), py::arg("increment"), py::arg("keep_sinks"),
        py::arg("density"), py::arg("friction_angle"), py::arg("soil_depth"), py::arg("cohesion"),
        py::arg("threads"), py::arg("progress") = py::none());
  m.def("random_classes", &randomClasses, py::arg("values"), py::arg("frame"), py::arg("count"),
        py::arg("classes"), py::arg("stamp"));
}

}  // namespace tspy
