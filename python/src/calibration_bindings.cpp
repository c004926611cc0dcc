// Calibration against a landslide inventory through the in-memory interface
// (terrastab/core.h): the run of terrastab-ops calibrate on arrays read where they
// lie, its tables handed back as arrays and its best map without a copy.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include <pybind11/stl.h>

#include "bindings.h"
#include "call_scope.h"
#include "fields.h"
#include "terrastab/core.h"

namespace tspy {

namespace {

using terrastab::FieldView;
using terrastab::SearchValue;

// A grid as the Python layer hands it over: (cells, nodata) of the first grid's shape.
using GridArg = std::tuple<InArray, double>;
// A soil parameter: a number, a grid, or [MIN, MAX, STEP] (grid search) / [MIN, MAX] (Latin hypercube).
using SearchArg = std::variant<double, GridArg, std::vector<double>>;

// The view borrows the array's cells, so the GridArg must outlive every use of it. Rows and
// columns are compared separately, not by cell count: a 200 x 300 grid beside a first grid of 300
// x 200 is refused, though both hold 60000 cells.
FieldView gridView(const GridArg& g, const FieldView& first, const char* name) {
  const auto& [cells, nodata] = g;
  checkShape(cells, name);
  if (cells.shape(0) != first.nrows || cells.shape(1) != first.ncols)
    throw py::value_error(std::string("the ") + name + " grid has " + std::to_string(cells.shape(0)) + " x " +
                          std::to_string(cells.shape(1)) + " cells where the first grid has " +
                          std::to_string(first.nrows) + " x " + std::to_string(first.ncols));
  // The array arrives without a header, so the first grid's is copied; nodata alone is replaced,
  // because each grid may mark its gaps with a different value.
  terrastab::Header header = first.header;
  header.nodata = nodata;
  return FieldView{cells.data(), first.ncols, first.nrows, 0, header};
}

// The type picks the form, and for a list its length does: {20, 40, 5} becomes SearchSteps, {20,
// 40} a SearchRange, and any other length, an empty list included, is a ValueError. The numbers
// are passed on as given, with no check of their order here.
SearchValue searchValue(const SearchArg& a, const FieldView& first, const char* name) {
  if (const double* v = std::get_if<double>(&a)) return SearchValue(*v);
  if (const GridArg* g = std::get_if<GridArg>(&a)) return SearchValue(gridView(*g, first, name));
  const std::vector<double>& r = std::get<std::vector<double>>(a);
  if (r.size() == 3) return SearchValue(terrastab::SearchSteps{r[0], r[1], r[2]});
  if (r.size() == 2) return SearchValue(terrastab::SearchRange{r[0], r[1]});
  throw py::value_error(std::string(name) + ": a range is (MIN, MAX, STEP) or (MIN, MAX)");
}

// An empty field becomes None rather than an array without cells; otherwise its cells move into
// the array.
py::object arrayOrNone(terrastab::Field&& f) {
  if (f.empty()) return py::none();
  return arrayOf(std::move(f));
}

// The scores of one group as the table's columns take them: six doubles and four counts.
py::tuple scoreTuple(const terrastab::CalibrationScores& s) {
  return py::make_tuple(s.auc, s.tss, s.tssBest, s.tssBestThreshold, s.landslideShare, s.areaShare, s.validCells,
                        s.landslideCells, s.unstableCells, s.unstableLandslideCells);
}

py::tuple spreadTuple(const terrastab::CalibrationSpread& s) { return py::make_tuple(s.mean, s.sd, s.min, s.max); }

// (sets [n x 4], zones, scores [rows of scoreTuple, set-major], best, folds
// [(fold, cells, landslide cells, best set, training, held out)], training spread,
// held-out spread, inventory on nodata, cells outside zones, best map, filled,
// slope, area, sinks remain).
py::tuple calibrate(const InArray& first, std::optional<InArray> second, const GridFrame& frame,
                    const GridArg& inventory, std::optional<GridArg> zones, const SearchArg& density,
                    const SearchArg& frictionAngle, std::optional<SearchArg> soilDepth,
                    std::optional<SearchArg> cohesion, bool latinHypercube, std::uint64_t sets, std::uint64_t seed,
                    int objective, int folds, bool bestMap, int encoding, int fill, double increment, bool keepSinks,
                    int threads, py::object progress, int verbose, bool invalidAsNodata) {
  // CallScope turns a negative count into 0, the default, so it has to be refused here to be
  // noticed.
  checkThreads(threads);
  // The presence of second decides what first holds: slope beside an area grid, or elevation from
  // which both are still to be derived.
  const FieldView view = viewOf(first, frame, second ? "the slope grid" : "the elevation grid");
  const std::optional<FieldView> areas = areaViewBeside(second, frame, view);
  terrastab::CalibrationPlan plan;
  plan.density = searchValue(density, view, "density");
  plan.frictionAngle = searchValue(frictionAngle, view, "friction_angle");
  // Both are needed: with just one of them the flag stays false and that one is left unread.
  plan.cohesive = soilDepth && cohesion;
  if (plan.cohesive) {
    plan.soilDepth = searchValue(*soilDepth, view, "soil_depth");
    plan.cohesion = searchValue(*cohesion, view, "cohesion");
  }
  plan.search = latinHypercube ? terrastab::SearchMethod::LatinHypercube : terrastab::SearchMethod::Grid;
  plan.sets = sets;
  plan.seed = seed;
  terrastab::CalibrationOptions options;
  // Python passes the enumerators' integer values, so renumbering Objective changes what existing
  // calls mean.
  options.objective = static_cast<terrastab::Objective>(objective);
  if (zones) options.zones = gridView(*zones, view, "zones");
  options.folds = folds;
  options.bestMap = bestMap;
  options.invalidAsNodata = invalidAsNodata;
  const FieldView mask = gridView(inventory, view, "inventory");
  // Narrowed before the run even when slope and area are given and pipeline goes unused; 0.1
  // becomes about 0.1000000015.
  const terrastab::PipelineOptions pipeline{static_cast<terrastab::FillMethod>(fill), asSingle(increment, "increment"),
                                            keepSinks};
  CallScope scope(threads, std::move(progress), verbose);
  terrastab::CalibrationFields r;
  // The GIL is released inside, so the body works on views and plain values, not Python objects; r
  // is declared outside to outlive the lambda.
  scope.run([&] {
    r = areas ? terrastab::calibrate(view, *areas, mask, plan, options, encoding, scope.context())
              : terrastab::calibrate(view, mask, plan, options, pipeline, scope.context());
  });
  // The result's own message takes precedence over the last logged one; a failure without it falls
  // through to the status mapping below.
  if ((r.status == terrastab::Status::BadArgument || r.status == terrastab::Status::BadData) && !r.message.empty())
    throw py::value_error(r.message);
  if (r.status != terrastab::Status::Ok) {
    // Only the elevation run is given a fill method, so only there may a refused fill need
    // explaining. This call throws for every failing status, which leaves the line below to slope
    // and area runs.
    if (!areas)
      throwOnFillStatus(r.status, scope, verbose, view, pipeline.fill, terrastab::FillOptions{pipeline.increment, 100});
    throwOnStatus(r.status, scope);
  }
  py::array_t<double> setArray({static_cast<py::ssize_t>(r.sets.size()), static_cast<py::ssize_t>(4)});
  auto cells = setArray.mutable_unchecked<2>();
  for (std::size_t s = 0; s < r.sets.size(); ++s)
    for (std::size_t p = 0; p < 4; ++p) cells(static_cast<py::ssize_t>(s), static_cast<py::ssize_t>(p)) = r.sets[s][p];
  py::list scores, folds_;
  for (const terrastab::CalibrationScores& s : r.scores) scores.append(scoreTuple(s));
  for (const terrastab::CalibrationFold& f : r.folds)
    folds_.append(py::make_tuple(f.fold, f.cells, f.landslideCells, f.bestSet, scoreTuple(f.training),
                                 scoreTuple(f.heldOut)));
  // Each move empties a different member of r, so the unspecified order in which the arguments are
  // evaluated does not matter.
  return py::make_tuple(setArray, r.zones, scores, r.best, folds_, spreadTuple(r.training), spreadTuple(r.heldOut),
                        r.inventoryOnNodata, r.cellsOutsideZones, arrayOrNone(std::move(r.bestMap)),
                        arrayOrNone(std::move(r.filled)), arrayOrNone(std::move(r.slope)),
                        arrayOrNone(std::move(r.area)), r.sinksRemain);
}

}  // namespace

// Names pair with calibrate's parameters by position, so swapping two of the same type, such as
// density and friction_angle, still compiles but exchanges their values. zones, soil_depth and
// cohesion may be None yet must be passed: the defaults start at progress.
void bindCalibration(py::module_& m) {
  m.def("calibrate", &calibrate, py::arg("first"), py::arg("second"), py::arg("frame"), py::arg("inventory"),
        py::arg("zones"), py::arg("density"), py::arg("friction_angle"), py::arg("soil_depth"), py::arg("cohesion"),
        py::arg("latin_hypercube"), py::arg("sets"), py::arg("seed"), py::arg("objective"), py::arg("folds"),
        py::arg("best_map"), py::arg("encoding"), py::arg("fill"), py::arg("increment"), py::arg("keep_sinks"),
        py::arg("threads"), py::arg("progress") = py::none(), py::arg("verbose") = 0,
        py::arg("invalid_as_nodata") = false);
}

}  // namespace tspy
