// Slope, curvature, sinks, contributing area and flow distance on arrays. Each
// runs the same core steps, in the same order and with the same argument types,
// as the operation that terrastab-ops runs for it, so the doubles are the same.
#include <algorithm>
#include <climits>
#include <new>
#include <string>

#include "bindings.h"
#include "call_scope.h"
#include "errors.h"
#include "grid_arrays.h"
#include "grid/grid.h"
#include "terrain/area.h"
#include "terrain/flow.h"
#include "terrain/priority_flood.h"
#include "terrain/sinks.h"
#include "terrain/slope.h"
#include "terrastab/core.h"

namespace tspy {

namespace {

constexpr int kQuiet = 0;

// The elevations, read where they are (no copy), as a view of the in-memory interface.
terrastab::FieldView viewOf(const InArray& values, const GridFrame& frame) {
  if (values.ndim() != 2)
    throw py::value_error("the grid must be a 2-D array (rows, columns), not " + std::to_string(values.ndim()) +
                          "-D");
  return terrastab::FieldView{values.data(), values.shape(1), values.shape(0), 0,
                              terrastab::Header{frame.xllcorner, frame.yllcorner, frame.cellsize, frame.xcellsize,
                                                frame.ycellsize, frame.nodata}};
}

// The exception of a failing status of the interface, with the call's last message.
void throwOnStatus(terrastab::Status status, CallScope& scope) {
  switch (status) {
    case terrastab::Status::Ok: return;
    case terrastab::Status::NoMemory: throw std::bad_alloc();
    case terrastab::Status::Stopped: scope.raiseStop();
    default:
      throw py::value_error(scope.lastMessage().empty() ? terrastab::statusText(status) : scope.lastMessage());
  }
}

// Slope and curvature: the elevations read in place, the result written straight
// into the new array.
template <class Compute>
py::array_t<double> intoNewArray(const InArray& dem, const GridFrame& frame, int threads, Compute compute) {
  checkThreads(threads);
  const terrastab::FieldView view = viewOf(dem, frame);
  py::array_t<double> out({dem.shape(0), dem.shape(1)});
  const terrastab::FieldBuffer buffer{out.mutable_data(), view.ncols, view.nrows, 0};
  CallScope scope(threads);
  terrastab::Status status = terrastab::Status::Ok;
  scope.run([&] { status = compute(view, buffer, scope.context()); });
  throwOnStatus(status, scope);
  return out;
}

py::array_t<double> slope(const InArray& dem, const GridFrame& frame, int encoding, int threads) {
  return intoNewArray(dem, frame, threads, [&](const auto& view, const auto& buffer, const auto& ctx) {
    return terrastab::slope(view, buffer, encoding, ctx);
  });
}

py::array_t<double> curvature(const InArray& dem, const GridFrame& frame, int threads) {
  return intoNewArray(dem, frame, threads, [&](const auto& view, const auto& buffer, const auto& ctx) {
    return terrastab::curvature(view, buffer, ctx);
  });
}

long long countSinks(const InArray& dem, const GridFrame& frame, int threads) {
  checkThreads(threads);
  const terrastab::FieldView view = viewOf(dem, frame);
  CallScope scope(threads);
  terrastab::SinkCount count;
  scope.run([&] { count = terrastab::checkSinks(view, scope.context()); });
  throwOnStatus(count.status, scope);
  return count.sinks;
}

// The refusals of a fill that would never end, as the sink operations make them.
void refuseArguments(SinkMethod method, double increment, int maxPasses) {
  if (!fillIncrementValid(increment)) throw py::value_error(kBadFillIncrementMessage);
  if (method == SinkMethod::Second && !maxPassesValid(maxPasses)) throw py::value_error(kBadMaxPassesMessage);
}
void refuseGrid(SinkMethod method, const Grid& grid, int field, double increment) {
  if (method == SinkMethod::Second && !nodataBelowElevations(grid, field, increment))
    throw py::value_error(kNodataNotBelowMessage);
  if (!incrementRaisesElevations(grid, field, increment)) throw py::value_error(kIncrementTooSmallMessage);
}

// method 1: the first sink method (the increment as the 32-bit float that
// do_RemoveSinks takes); method 2: the second (a double increment); method 3: the
// priority flood (a double increment).
py::array_t<double> fill(const InArray& dem, const GridFrame& frame, int method, double increment, int maxPasses,
                         int threads, py::object progress) {
  checkThreads(threads);
  if (method < 1 || method > 3) throw py::value_error("unknown sink method " + std::to_string(method));
  if (method == 3) {
    if (!fillIncrementValid(increment)) throw py::value_error(kBadFillIncrementMessage);
    auto grid = gridFrom(dem, frame, 1);
    GridStatus s = GRID_OK;
    CallScope(threads, progress).run([&] { s = checkThenFloodFill(*grid, 0, increment, kQuiet); });
    throwOnFailure(s, s == GRID_NO_MEMORY ? "Insufficient memory!" : kBadFillIncrementMessage);
    return arrayOf(*grid, 0);
  }
  const SinkMethod which = method == 1 ? SinkMethod::First : SinkMethod::Second;
  const double z = method == 1 ? static_cast<double>(static_cast<float>(increment)) : increment;
  refuseArguments(which, z, maxPasses);
  auto grid = gridFrom(dem, frame, 1);
  refuseGrid(which, *grid, 0, z);
  CallScope(threads, progress).run([&] {
    if (which == SinkMethod::First)
      checkThenRemoveSinks(*grid, 0, z, maxPasses, kQuiet);
    else
      checkThenRemoveSinks2(*grid, 0, z, maxPasses, kQuiet);
  });
  return arrayOf(*grid, 0);
}

// (area, sinks found); sinks found is false unless checkSinks.
py::tuple area(const InArray& dem, const GridFrame& frame, bool divide, bool checkSinks, int threads,
               py::object progress) {
  checkThreads(threads);
  auto grid = gridFrom(dem, frame, 2);
  int sinkResult = 1;  // report level 0: 1 for a sink-free grid, 0 otherwise
  GridStatus s = GRID_OK;
  CallScope(threads, progress).run([&] {
    s = computeContributingArea(*grid, 0, 1, divide ? 0 : 1, checkSinks ? 1 : 0, &sinkResult, kQuiet);
  });
  throwOnFailure(s, "Insufficient memory!");
  return py::make_tuple(arrayOf(*grid, 1), checkSinks && sinkResult == 0);
}

// (filled, direction, distance) as do_FlowDistance computes them.
py::tuple flowDistance(const InArray& dem, const GridFrame& frame, double increment, int maxPasses, int threads,
                       py::object progress) {
  checkThreads(threads);
  refuseArguments(SinkMethod::Second, increment, maxPasses);
  auto grid = gridFrom(dem, frame, 3);
  refuseGrid(SinkMethod::Second, *grid, 0, increment);
  CallScope(threads, progress).run([&] {
    checkThenRemoveSinks2(*grid, 0, increment, maxPasses, kQuiet);
    computeFlowDirections(*grid, 0, 1, kQuiet);
    grid->fill(grid->nodata, 2);
    computeDistances(*grid, 1, 2, kQuiet);
  });
  return py::make_tuple(arrayOf(*grid, 0), arrayOf(*grid, 1), arrayOf(*grid, 2));
}

}  // namespace

void bindTerrain(py::module_& m) {
  m.def("slope", &slope, py::arg("dem"), py::arg("frame"), py::arg("encoding"), py::arg("threads"));
  m.def("curvature", &curvature, py::arg("dem"), py::arg("frame"), py::arg("threads"));
  m.def("count_sinks", &countSinks, py::arg("dem"), py::arg("frame"), py::arg("threads"));
  m.def("fill", &fill, py::arg("dem"), py::arg("frame"), py::arg("method"), py::arg("increment"),
        py::arg("max_passes"), py::arg("threads"), py::arg("progress") = py::none());
  m.def("area", &area, py::arg("dem"), py::arg("frame"), py::arg("divide"), py::arg("check_sinks"),
        py::arg("threads"), py::arg("progress") = py::none());
  m.def("flow_distance", &flowDistance, py::arg("dem"), py::arg("frame"), py::arg("increment"),
        py::arg("max_passes"), py::arg("threads"), py::arg("progress") = py::none());
}

}  // namespace tspy
