// The probability of failure through the in-memory interface (terrastab/core.h):
// arrays read where they lie, results handed to numpy as the interface computed
// them (no copy), distributions in terrastab-ops' text forms refused with
// ValueError when malformed.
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
using terrastab::ModelInput;
using terrastab::ModelValue;

// An input of the model as the Python layer hands it over: a number, a text form
// ("uniform:10:150"), or (cells, nodata) of the first grid's shape.
using ModelArg = std::variant<double, std::string, std::tuple<InArray, double>>;

// Resolves an argument by the alternative it holds. Number and text return early, so the std::get
// further down can only meet the tuple. `name` serves the error texts for grids alone.
ModelValue modelValue(const ModelArg& a, const FieldView& first, ModelInput input, const char* name) {
  // A number, and a text form, as the interface takes them.
  if (const double* v = std::get_if<double>(&a)) return ModelValue(*v);
  if (const std::string* text = std::get_if<std::string>(&a)) {
    // `input` tells the parser which property the text is for, so the same text may be judged
    // differently for density and for cohesion.
    terrastab::ParsedValue p = terrastab::parseModelValue(*text, input);
    if (!p.ok) throw py::value_error(p.message);  // it names the input
    return p.value;
  }
  const auto& [cells, nodata] = std::get<std::tuple<InArray, double>>(a);
  checkShape(cells, name);
  // Rows and columns are compared separately, not the number of cells: a 2 x 6 grid beside a 3 x 4
  // first grid is refused, though both have 12 cells.
  if (cells.shape(0) != first.nrows || cells.shape(1) != first.ncols)
    throw py::value_error(std::string("the ") + name + " grid has " + std::to_string(cells.shape(0)) + " x " +
                          std::to_string(cells.shape(1)) + " cells where the first grid has " +
                          std::to_string(first.nrows) + " x " + std::to_string(first.ncols));
  // The grid takes corner and cell sizes from the first grid but keeps its own nodata; with the
  // first grid's value, its empty cells would be read as numbers.
  terrastab::Header header = first.header;
  header.nodata = nodata;
  return ModelValue(FieldView{cells.data(), first.ncols, first.nrows, 0, header});
}

// An empty field is one that the run did not fill. It must become None here, so that Python can
// tell it from a computed array.
py::object arrayOrNone(terrastab::Field&& f) {
  if (f.empty()) return py::none();
  return arrayOf(std::move(f));
}

// (failure, saturation, wetness, [quantiles], reliability, filled, slope, area,
// sinks remain): the fields a method does not give are None.
py::tuple probability(const InArray& first, std::optional<InArray> second, const GridFrame& frame,
                      const ModelArg& density, const ModelArg& frictionAngle, std::optional<ModelArg> soilDepth,
                      std::optional<ModelArg> cohesion, const ModelArg& transmissivity, const ModelArg& recharge,
                      bool fosm, std::uint64_t samples, std::uint64_t seed, std::vector<double> quantiles,
                      int encoding, int fill, double increment, bool keepSinks, int threads, py::object progress,
                      int verbose, bool invalidAsNodata, std::int64_t firstRow, std::int64_t firstColumn) {
  checkThreads(threads);
  // A second array means that the first holds slopes, otherwise elevations. The choice here only
  // sets the name used in an error.
  const FieldView view = viewOf(first, frame, second ? "the slope grid" : "the elevation grid");
  // Whether this holds a view decides later which form of the computation runs and how its
  // failures are reported.
  const std::optional<FieldView> areas = areaViewBeside(second, frame, view);
  terrastab::ProbabilityModel model;
  model.invalidAsNodata = invalidAsNodata;
  model.density = modelValue(density, view, ModelInput::Density, "density");
  model.frictionAngle = modelValue(frictionAngle, view, ModelInput::FrictionAngle, "friction_angle");
  // Soil depth and cohesion count only as a pair. With one of them alone, cohesive is false and
  // that argument is not even parsed.
  model.cohesive = soilDepth && cohesion;
  if (model.cohesive) {
    model.soilDepth = modelValue(*soilDepth, view, ModelInput::SoilDepth, "soil_depth");
    model.cohesion = modelValue(*cohesion, view, ModelInput::Cohesion, "cohesion");
  }
  model.transmissivity = modelValue(transmissivity, view, ModelInput::Transmissivity, "transmissivity");
  model.recharge = modelValue(recharge, view, ModelInput::Recharge, "recharge");
  terrastab::ProbabilityOptions options;
  options.method = fosm ? terrastab::ProbabilityMethod::Fosm : terrastab::ProbabilityMethod::MonteCarlo;
  options.samples = samples;
  options.seed = seed;
  options.quantiles = std::move(quantiles);
  options.firstRow = firstRow;
  options.firstColumn = firstColumn;
  // Only the elevation form uses these options, but they are built for both, so the increment goes
  // through asSingle even when slope and area are given.
  const terrastab::PipelineOptions pipeline{static_cast<terrastab::FillMethod>(fill), asSingle(increment, "increment"),
                                            keepSinks};
  CallScope scope(threads, std::move(progress), verbose);
  terrastab::ProbabilityFields r;
  // The lambda only computes and stores its result in r. Exceptions are raised and numpy arrays
  // made after run has returned.
  scope.run([&] {
    // With an area grid, the slopes are read by `encoding` and no fill options are passed. Without
    // one, the elevations go through the pipeline options and `encoding` is not used.
    r = areas ? terrastab::probability(view, *areas, model, options, encoding, scope.context())
              : terrastab::probability(view, model, options, pipeline, scope.context());
  });
  // The interface's own message goes first, since throwOnStatus is given the status alone and
  // could not repeat it.
  if (r.status == terrastab::Status::BadArgument && !r.message.empty()) throw py::value_error(r.message);
  if (r.status != terrastab::Status::Ok) {
    // A fill happens only in the elevation form, so its errors are looked for there first;
    // throwOnStatus takes any status still unreported.
    if (!areas) throwOnFillStatus(r.status, scope, verbose, view, pipeline.fill, terrastab::FillOptions{pipeline.increment, 100});
    throwOnStatus(r.status, scope);
  }
  py::list qs;
  // The quantiles keep the order of r.quantiles. Each field is moved out, so r must not be read
  // for them again.
  for (terrastab::Field& f : r.quantiles) qs.append(arrayOf(std::move(f)));
  return py::make_tuple(arrayOrNone(std::move(r.failure)), arrayOrNone(std::move(r.saturation)),
                        arrayOrNone(std::move(r.wetness)), qs, arrayOrNone(std::move(r.reliability)),
                        arrayOrNone(std::move(r.filled)), arrayOrNone(std::move(r.slope)),
                        arrayOrNone(std::move(r.area)), r.sinksRemain);
}

}  // namespace

void bindProbability(py::module_& m) {
  // pybind11 pairs these names with the parameters of probability() by position, so a new
  // parameter needs its py::arg at the same place. Those from progress on have defaults, and a
  // parameter added after them needs one too.
  m.def("probability", &probability, py::arg("first"), py::arg("second"), py::arg("frame"), py::arg("density"),
        py::arg("friction_angle"), py::arg("soil_depth"), py::arg("cohesion"), py::arg("transmissivity"),
        py::arg("recharge"), py::arg("fosm"), py::arg("samples"), py::arg("seed"), py::arg("quantiles"),
        py::arg("encoding"), py::arg("fill"), py::arg("increment"), py::arg("keep_sinks"), py::arg("threads"),
        py::arg("progress") = py::none(), py::arg("verbose") = 0, py::arg("invalid_as_nodata") = false,
        py::arg("first_row") = 0, py::arg("first_column") = 0);
}

}  // namespace tspy
