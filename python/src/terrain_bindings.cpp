// Slope, curvature, hillshade, aspect, sinks, contributing area and flow distance on arrays, through
// the in-memory interface: the elevations are read where they lie and each result
// is the Field the interface computed, handed to numpy without a copy. The
// interface runs the steps of the operations that terrastab-ops runs, so the
// doubles are the same.
#include <string>

#include "bindings.h"
#include "call_scope.h"
#include "fields.h"
#include "terrastab/core.h"

namespace tspy {

namespace {

using terrastab::FieldView;
using terrastab::Status;

// Slope and curvature: the result written straight into the new array.
template <class Compute>
py::array_t<double> intoNewArray(const InArray& dem, const GridFrame& frame, int threads, int verbose,
                                 Compute compute) {
  // The thread count and the array are checked before the output is allocated, so bad input costs
  // no memory.
  checkThreads(threads);
  const FieldView view = viewOf(dem, frame);
  py::array_t<double> out({dem.shape(0), dem.shape(1)});
  // The buffer points into `out`, so the computation fills numpy's memory directly and `out` has
  // to stay alive until run returns.
  const terrastab::FieldBuffer buffer{out.mutable_data(), view.ncols, view.nrows, 0};
  CallScope scope(threads, py::none(), verbose);
  Status status = Status::Ok;
  scope.run([&] { status = compute(view, buffer, scope.context()); });
  // A new array starts with undefined cells. Raising here keeps a partly written one from reaching
  // Python after a failure or a stop.
  throwOnStatus(status, scope);
  return out;
}

// The checks, the output array and the error handling are those of intoNewArray; the lambda adds
// just the encoding.
py::array_t<double> slope(const InArray& dem, const GridFrame& frame, int encoding, int threads, int verbose) {
  return intoNewArray(dem, frame, threads, verbose, [&](const auto& view, const auto& buffer, const auto& ctx) {
    return terrastab::slope(view, buffer, encoding, ctx);
  });
}

py::array_t<double> curvature(const InArray& dem, const GridFrame& frame, int threads, int verbose) {
  return intoNewArray(dem, frame, threads, verbose, [&](const auto& view, const auto& buffer, const auto& ctx) {
    return terrastab::curvature(view, buffer, ctx);
  });
}

long long countSinks(const InArray& dem, const GridFrame& frame, int threads, int verbose) {
  checkThreads(threads);
  const FieldView view = viewOf(dem, frame);
  CallScope scope(threads, py::none(), verbose);
  terrastab::SinkCount count;
  scope.run([&] { count = terrastab::checkSinks(view, scope.context()); });
  throwOnStatus(count.status, scope);
  // The count is returned only after its status has passed, so 0 means that the check ran to its
  // end and found no sink.
  return count.sinks;
}

// method 1: the first sink method (the increment as the 32-bit float that
// do_RemoveSinks takes); method 2: the second (a double increment); method 3: the
// priority flood (a double increment).
py::array_t<double> fill(const InArray& dem, const GridFrame& frame, int method, double increment, int maxPasses,
                         int threads, py::object progress, int verbose) {
  checkThreads(threads);
  // This must come before the table lookup: method 0 or 4 would index outside the three entries of
  // kMethods.
  if (method < 1 || method > 3) throw py::value_error("unknown sink method " + std::to_string(method));
  // The order of the entries is the meaning of the method numbers, so reordering them changes what
  // Python callers get.
  constexpr terrastab::FillMethod kMethods[] = {terrastab::FillMethod::Raise, terrastab::FillMethod::Raise2,
                                                terrastab::FillMethod::PriorityFlood};
  // Methods count from 1 and the table from 0: method 2 takes kMethods[1], which is Raise2.
  const terrastab::FillMethod which = kMethods[method - 1];
  // Only method 1 rounds the increment: 0.1 becomes the nearest 32-bit float, about 0.1000000015,
  // while methods 2 and 3 keep the double as given.
  const terrastab::FillOptions options{method == 1 ? asSingle(increment, "increment") : increment, maxPasses};
  const FieldView view = viewOf(dem, frame);
  CallScope scope(threads, std::move(progress), verbose);
  terrastab::FieldResult filled;
  scope.run([&] { filled = terrastab::fill(view, which, options, scope.context()); });
  // This runs for a successful fill as well, so throwOnFillStatus has to return quietly on Ok. It
  // gets the same method and options that the fill ran with.
  throwOnFillStatus(filled.status, scope, verbose, view, which, options);
  return arrayOf(std::move(filled.field));
}

// (area, sinks found); sinks found is false unless checkSinks. The check is the
// one the area operation makes before computing.
py::tuple area(const InArray& dem, const GridFrame& frame, bool divide, bool checkSinks, int threads,
               py::object progress, int verbose) {
  checkThreads(threads);
  const FieldView view = viewOf(dem, frame);
  CallScope scope(threads, std::move(progress), verbose);
  terrastab::SinkCount sinks;
  terrastab::FieldResult result;
  // Check and computation share one run and one context, so a single scope covers both steps.
  scope.run([&] {
    const terrastab::RunContext ctx = scope.context();
    // The count is assigned inside the condition and its status tested at once. A check that fails
    // ends the lambda before the area is computed; sinks that are merely found do not.
    if (checkSinks && (sinks = terrastab::checkSinks(view, ctx)).status != Status::Ok) return;
    // The option is the reverse of the argument: divide = true is passed on as false.
    result = terrastab::area(view, terrastab::AreaOptions{!divide}, ctx);
  });
  // The check's status comes first, because after a failed check `result` was never computed. When
  // no check was asked for, `sinks` still has its initial status, which must pass here.
  throwOnStatus(sinks.status, scope);
  throwOnStatus(result.status, scope);
  // Python gets a yes or no instead of the number: 3 sinks give True, and a skipped check gives
  // False from the initial count.
  return py::make_tuple(arrayOf(std::move(result.field)), sinks.sinks > 0);
}

// (filled, direction, distance) as terrastab-ops flow-distance computes them, with
// its fill: the interface's FillMethod code, Raise2 (--fill raise) or PriorityFlood.
py::tuple flowDistance(const InArray& dem, const GridFrame& frame, int fill, double increment, int maxPasses,
                       int threads, py::object progress, int verbose) {
  checkThreads(threads);
  const FieldView view = viewOf(dem, frame);
  // The increment stays a double, unlike for method 1 of fill(), because neither method meant for
  // this call takes the 32-bit float.
  const terrastab::FillOptions options{increment, maxPasses};
  // The code is cast as it stands and does not go through the 1 to 3 numbering of fill().
  const auto method = static_cast<terrastab::FillMethod>(fill);
  CallScope scope(threads, std::move(progress), verbose);
  terrastab::FlowFields r;
  scope.run([&] { r = terrastab::flowDistance(view, method, options, scope.context()); });
  throwOnFillStatus(r.status, scope, verbose, view, method, options);
  // Each field is moved into its array, so r is spent after this line. The status has to be
  // settled before it.
  return py::make_tuple(arrayOf(std::move(r.filled)), arrayOf(std::move(r.directions)),
                        arrayOf(std::move(r.distance)));
}

// A terrain layer as the in-memory interface computes it.
template <class Compute>
py::array_t<double> layer(const InArray& dem, const GridFrame& frame, int threads, int verbose, Compute compute) {
  // Unlike intoNewArray, which hands the computation a buffer, this lets it return a field of its
  // own and passes that to numpy at the end.
  checkThreads(threads);
  const FieldView view = viewOf(dem, frame);
  CallScope scope(threads, py::none(), verbose);
  terrastab::FieldResult r;
  // `compute` must return a FieldResult; its status is checked before the field is touched.
  scope.run([&] { r = compute(view, scope.context()); });
  throwOnStatus(r.status, scope);
  return arrayOf(std::move(r.field));
}

py::array_t<double> hillshade(const InArray& dem, const GridFrame& frame, double azimuth, double altitude,
                              double zFactor, bool multidirectional, int threads, int verbose) {
  // The options are filled by position, so the order here has to follow the members of
  // HillshadeOptions. The lambda borrows them by reference, which holds because layer() finishes
  // before this function returns.
  const terrastab::HillshadeOptions o{azimuth, altitude, zFactor, multidirectional};
  return layer(dem, frame, threads, verbose,
               [&](const FieldView& v, const terrastab::RunContext& ctx) { return terrastab::hillshade(v, o, ctx); });
}

// flatValue travels to the interface in the options; nothing in this function treats flat cells
// itself.
py::array_t<double> aspect(const InArray& dem, const GridFrame& frame, double flatValue, int threads, int verbose) {
  const terrastab::AspectOptions o{flatValue};
  return layer(dem, frame, threads, verbose,
               [&](const FieldView& v, const terrastab::RunContext& ctx) { return terrastab::aspect(v, o, ctx); });
}

// (filled, slope, area, wetness index, sinks remain) of an elevation array.
py::tuple wetnessOfElevation(const InArray& dem, const GridFrame& frame, int fill, double increment, bool keepSinks,
                             int threads, py::object progress, int verbose) {
  checkThreads(threads);
  const FieldView view = viewOf(dem, frame, "the elevation grid");
  const auto method = static_cast<terrastab::FillMethod>(fill);
  // Every fill method gets the increment through asSingle here, whereas fill() does so for method
  // 1 alone.
  const terrastab::PipelineOptions options{method, asSingle(increment, "increment"), keepSinks};
  CallScope scope(threads, std::move(progress), verbose);
  terrastab::WetnessFields r;
  scope.run([&] { r = terrastab::wetnessIndex(view, options, scope.context()); });
  // The FillOptions are built only for the error report; the run itself took the pipeline options
  // above.
  if (r.status != Status::Ok)
    throwOnFillStatus(r.status, scope, verbose, view, method, terrastab::FillOptions{options.increment, 100});
  // With the sinks kept there is no separate filled grid to return. None says so, and the caller
  // still has the elevations it passed in.
  py::object filled = keepSinks ? py::object(py::none()) : py::object(arrayOf(std::move(r.filled)));
  return py::make_tuple(filled, arrayOf(std::move(r.slope)), arrayOf(std::move(r.area)),
                        arrayOf(std::move(r.wetnessIndex)), r.sinksRemain);
}

// This form starts from slope and area that are already computed, so it takes an encoding for the
// slopes and no fill options.
py::array_t<double> wetnessOf(const InArray& slope, const InArray& area, const GridFrame& frame, int encoding,
                              int threads, int verbose) {
  checkThreads(threads);
  const FieldView slopes = viewOf(slope, frame, "the slope grid");
  const FieldView areas = viewOf(area, frame, "the area grid");
  // Both arrays share one frame, and viewOf has checked each only by itself. Cells are paired by
  // position, so a 100 x 200 slope grid with a 200 x 100 area grid must stop here.
  if (areas.ncols != slopes.ncols || areas.nrows != slopes.nrows)
    throw py::value_error("the area grid has " + std::to_string(areas.nrows) + " x " + std::to_string(areas.ncols) +
                          " cells where the slope grid has " + std::to_string(slopes.nrows) + " x " +
                          std::to_string(slopes.ncols));
  CallScope scope(threads, py::none(), verbose);
  terrastab::FieldResult r;
  scope.run([&] { r = terrastab::wetnessIndex(slopes, areas, encoding, scope.context()); });
  throwOnStatus(r.status, scope);
  return arrayOf(std::move(r.field));
}

}  // namespace

// Each list of names follows the parameter order of its function, since pybind11 matches them by
// position. Swapping two names of the same type would compile and silently exchange the arguments.
void bindTerrain(py::module_& m) {
  m.def("slope", &slope, py::arg("dem"), py::arg("frame"), py::arg("encoding"), py::arg("threads"),
        py::arg("verbose") = 0);
  m.def("curvature", &curvature, py::arg("dem"), py::arg("frame"), py::arg("threads"), py::arg("verbose") = 0);
  m.def("hillshade", &hillshade, py::arg("dem"), py::arg("frame"), py::arg("azimuth"), py::arg("altitude"),
        py::arg("z_factor"), py::arg("multidirectional"), py::arg("threads"), py::arg("verbose") = 0);
  m.def("aspect", &aspect, py::arg("dem"), py::arg("frame"), py::arg("flat_value"), py::arg("threads"),
        py::arg("verbose") = 0);
  // The two wetness functions have separate Python names because their inputs differ: this one
  // starts from elevations and returns a tuple, while wetness_index takes slope and area and
  // returns one array.
  m.def("wetness_index_of_elevation", &wetnessOfElevation, py::arg("dem"), py::arg("frame"), py::arg("fill"),
        py::arg("increment"), py::arg("keep_sinks"), py::arg("threads"), py::arg("progress") = py::none(),
        py::arg("verbose") = 0);
  m.def("wetness_index", &wetnessOf, py::arg("slope"), py::arg("area"), py::arg("frame"), py::arg("encoding"),
        py::arg("threads"), py::arg("verbose") = 0);
  m.def("count_sinks", &countSinks, py::arg("dem"), py::arg("frame"), py::arg("threads"), py::arg("verbose") = 0);
  // `method` here is the 1 to 3 numbering that fill() checks, while the `fill` argument of
  // flow_distance and wetness_index_of_elevation is the interface's own code. The two must not be
  // mixed.
  m.def("fill", &fill, py::arg("dem"), py::arg("frame"), py::arg("method"), py::arg("increment"),
        py::arg("max_passes"), py::arg("threads"), py::arg("progress") = py::none(), py::arg("verbose") = 0);
  m.def("area", &area, py::arg("dem"), py::arg("frame"), py::arg("divide"), py::arg("check_sinks"),
        py::arg("threads"), py::arg("progress") = py::none(), py::arg("verbose") = 0);
  // progress may be left out and is then None, which is also what the functions without that
  // argument hand to their scope.
  m.def("flow_distance", &flowDistance, py::arg("dem"), py::arg("frame"), py::arg("fill"), py::arg("increment"),
        py::arg("max_passes"), py::arg("threads"), py::arg("progress") = py::none(), py::arg("verbose") = 0);
}

}  // namespace tspy
