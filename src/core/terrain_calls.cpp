// The terrain computations on fields in memory: the steps of the terrain
// operations between reading and writing, in the same order with the same
// arguments, so the doubles are those the operations write.
#include <climits>

#include "core/call_scope.h"
#include "core/memory_run_io.h"
#include "core/run_fields.h"
#include "grid/grid.h"
#include "grid/run_steps.h"
#include "ops/message.h"
#include "terrain/area.h"
#include "terrain/cell_size.h"
#include "terrain/elevation_input.h"
#include "terrain/flow.h"
#include "terrain/priority_flood.h"
#include "terrain/sinks.h"
#include "terrain/slope.h"
#include "terrain/terrain_runs.h"

namespace terrastab {

using detail::runInto;
using detail::runOwned;
using detail::toStatus;

namespace {

// Stands where the refusal functions are given a grid's name, as fields in memory have none.
constexpr const char* kName = "in memory";

// The terrain operations refuse an infinite elevation before computing anything.
Status finiteElevations(const Grid& g) { return toStatus(refuseInfiniteElevations(g, 0, kName)); }

// The elevation check comes before the step, so a refusal leaves `out` unwritten even when it is
// the caller's own buffer. That is what makes the in-place call in slope() workable.
auto slopeStep(int encoding, int verbose) {
  return [=](Grid& g, int out) {
    if (Status s = finiteElevations(g); s != Status::Ok) return s;
    steps::run(steps::kSlope, [&] { computeSlope(g, 0, out, encoding, verbose); });
    return Status::Ok;
  };
}

auto curvatureStep(int verbose) {
  // Follows slopeStep(): refuse first, then write field `out` from field 0.
  return [=](Grid& g, int out) {
    if (Status s = finiteElevations(g); s != Status::Ok) return s;
    steps::run(steps::kCurvature, [&] { computeCurvature(g, 0, out, verbose); });
    return Status::Ok;
  };
}

// PriorityFlood counts as the first method here, so its arguments are checked by that method's
// rules.
SinkMethod sinkMethodOf(FillMethod m) { return m == FillMethod::Raise2 ? SinkMethod::Second : SinkMethod::First; }

// remove-sinks, remove-sinks2 and remove-sinks --fill priority-flood: field `out`
// becomes the filled copy of field 0.
auto fillStep(FillMethod method, FillOptions o, int verbose) {
  return [=](Grid& g, int out) -> Status {
    // The arguments are checked first because that needs no pass over the cells; the checks on the
    // grid follow.
    GridStatus s = refuseEndlessFillArguments(sinkMethodOf(method), o.increment, o.maxPasses, verbose);
    if (s != GRID_OK) return toStatus(s);
    if (Status f = finiteElevations(g); f != Status::Ok) return f;
    // The flood takes the next double up where the increment is absorbed.
    if (method != FillMethod::PriorityFlood &&
        (s = refuseEndlessFillGrid(sinkMethodOf(method), g, 0, o.increment, verbose)) != GRID_OK)
      return toStatus(s);
    // The fill works in place on `out`. Field 0 may be the caller's borrowed memory, so it is
    // copied, and only after every refusal has been ruled out.
    g.copyField(out, 0);
    return toStatus(steps::run(steps::kFill, [&]() -> GridStatus {
      // Only the flood returns a status of its own; the two raising fills leave the switch and
      // report GRID_OK.
      switch (method) {
        case FillMethod::Raise: checkThenRemoveSinks(g, out, o.increment, o.maxPasses, verbose); break;
        case FillMethod::Raise2: checkThenRemoveSinks2(g, out, o.increment, o.maxPasses, verbose); break;
        case FillMethod::PriorityFlood: return checkThenFloodFill(g, out, o.increment, verbose);
      }
      return GRID_OK;
    }));
  };
}

auto areaStep(AreaOptions o, int verbose) {
  return [=](Grid& g, int out) -> Status {
    if (Status s = finiteElevations(g); s != Status::Ok) return s;
    // The area step also depends on the cell size, so that is refused here, before the computation
    // starts, if it cannot be used.
    if (Status s = toStatus(refuseUnusableCellSize(g, kName)); s != Status::Ok) return s;
    return toStatus(
        steps::run(steps::kArea, [&] { return computeContributingArea(g, 0, out, o.noDivide ? 1 : 0, 0, nullptr, verbose); }));
  };
}

// flow-distance on fields 1 (filled), 2 (directions) and 3 (distance).
Status flowSteps(Grid& g, const FillOptions& o, int verbose) {
  // This sequence always uses the second sink method, whatever the caller's other options say; the
  // flood variant of flowDistance() does not come through here. All refusals precede the first
  // write to fields 1 to 3.
  GridStatus s = refuseEndlessFillArguments(SinkMethod::Second, o.increment, o.maxPasses, verbose);
  if (s != GRID_OK) return toStatus(s);
  if (Status f = finiteElevations(g); f != Status::Ok) return f;
  if ((s = refuseEndlessFillGrid(SinkMethod::Second, g, 0, o.increment, verbose)) != GRID_OK) return toStatus(s);
  // Each step reads what the one before it wrote: field 1 is filled, the directions in 2 come from
  // 1, and the distances in 3 come from 2. The order cannot be changed.
  g.copyField(1, 0);
  steps::run(steps::kFill, [&] { checkThenRemoveSinks2(g, 1, o.increment, o.maxPasses, verbose); });
  steps::run(steps::kDirection, [&] { computeFlowDirections(g, 1, 2, verbose); });
  // Cells that the distance step does not write keep this nodata value.
  g.fill(g.nodata, 3);
  steps::run(steps::kDistance, [&] { computeDistances(g, 2, 3, verbose); });
  return Status::Ok;
}

}  // namespace

Status slope(const FieldView& dem, const FieldBuffer& out, int encoding, const RunContext& ctx) {
  // In place is possible because the step refuses bad input before it writes anything.
  return runInto({dem}, out, true, ctx, slopeStep(encoding, ctx.verbose));
}
FieldResult slope(const FieldView& dem, int encoding, const RunContext& ctx) {
  return runOwned({dem}, ctx, slopeStep(encoding, ctx.verbose));
}

Status curvature(const FieldView& dem, const FieldBuffer& out, const RunContext& ctx) {
  return runInto({dem}, out, true, ctx, curvatureStep(ctx.verbose));
}
FieldResult curvature(const FieldView& dem, const RunContext& ctx) {
  return runOwned({dem}, ctx, curvatureStep(ctx.verbose));
}

// Needs no output field: the grid holds only the elevations, which are checked for infinite values
// before the sinks are counted.
SinkCount checkSinks(const FieldView& dem, const RunContext& ctx) {
  return detail::guardedResult(ctx, [&]() -> SinkCount {
    SinkCount r;
    detail::FieldGrid fg(dem);
    if ((r.status = fg.status()) != Status::Ok) return r;
    if ((r.status = finiteElevations(fg.grid())) != Status::Ok) return r;
    // A level of -(k + 1) counts the sinks and prints the lines of level k.
    r.sinks = checkForSinks(fg.grid(), 0, -(ctx.verbose + 1));
    return r;
  });
}

Status fill(const FieldView& dem, const FieldBuffer& out, FillMethod method, const FillOptions& options,
            const RunContext& ctx) {
  // Not in place, unlike slope(): a fill can end with a failure after it has begun writing, and
  // the caller's buffer should change only on success.
  return runInto({dem}, out, false, ctx, fillStep(method, options, ctx.verbose));
}
FieldResult fill(const FieldView& dem, FillMethod method, const FillOptions& options, const RunContext& ctx) {
  return runOwned({dem}, ctx, fillStep(method, options, ctx.verbose));
}

// Answers in advance why fill() would refuse these arguments, without filling anything. It runs
// the same checks under a context of its own whose message callback collects the printed text, and
// then cuts the reason out of that text. An empty string means that no such refusal was found.
std::string fillRefusal(const FieldView& dem, FillMethod method, const FillOptions& options) {
  std::string said;
  RunContext ctx;
  ctx.verbose = 1;
  ctx.message = [&](std::string_view text) { said.append(text); };
  const Status s = detail::guardedStatus(ctx, [&]() -> Status {
    const int verbose = 1;
    if (refuseEndlessFillArguments(sinkMethodOf(method), options.increment, options.maxPasses, verbose) != GRID_OK)
      return Status::BadArgument;
    // The flood takes the next double up where the increment is absorbed: no grid refusal.
    if (method == FillMethod::PriorityFlood) return Status::Ok;
    // The grid check needs a Grid, so the view is wrapped here: borrowed if its rows are
    // contiguous, otherwise copied.
    detail::FieldGrid borrowed(dem);
    if (borrowed.status() != Status::Ok) return borrowed.status();
    return toStatus(refuseEndlessFillGrid(sinkMethodOf(method), borrowed.grid(), 0, options.increment, verbose));
  });
  // Other failures, such as a lack of memory, are not refusals of the arguments and give an empty
  // text too.
  if (s != Status::BadArgument) return {};
  // The refusal is the last line said.
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  // After the line ends at the back are stripped, the text following the last remaining break is
  // the answer: "first\nsecond\n" gives "second". Without any break the whole text is returned.
  const std::size_t start = said.find_last_of("\r\n");
  return start == std::string::npos ? said : said.substr(start + 1);
}

Status area(const FieldView& filled, const FieldBuffer& out, const AreaOptions& options, const RunContext& ctx) {
  // Computed in an owned field, because the area step can return a failure; deliver() then copies
  // it out only on success.
  return runInto({filled}, out, false, ctx, areaStep(options, ctx.verbose));
}
FieldResult area(const FieldView& filled, const AreaOptions& options, const RunContext& ctx) {
  return runOwned({filled}, ctx, areaStep(options, ctx.verbose));
}

Status flowDistance(const FieldView& dem, const FlowBuffers& out, const FillOptions& options, const RunContext& ctx) {
  return detail::guardedStatus(ctx, [&]() -> Status {
    detail::FieldGrid fg(dem);
    if (fg.status() != Status::Ok) return fg.status();
    // The order of this list gives the fields the numbers 1, 2 and 3 that flowSteps() expects.
    for (const FieldBuffer* b : {out.filled, out.directions, &out.distance}) {
      // A null buffer for the filled grid or the directions still takes up a field, as scratch,
      // because the later steps read it and the numbering must not shift.
      const Status s = b != nullptr ? fg.addOutput(*b, false) : fg.addScratch();
      if (s != Status::Ok) return s;
    }
    const Status s = flowSteps(fg.grid(), options, ctx.verbose);
    // None of the buffers is in place, so after a failure all of them keep their old content.
    if (s == Status::Ok) fg.deliver();
    return s;
  });
}

FlowFields flowDistance(const FieldView& dem, const FillOptions& options, const RunContext& ctx) {
  return detail::guardedResult(ctx, [&]() -> FlowFields {
    FlowFields r;
    detail::FieldGrid fg(dem);
    if ((r.status = fg.status()) != Status::Ok) return r;
    // The grid borrows the cells of these three Fields, so flowSteps() writes straight into the
    // result. On any failure a fresh FlowFields with just the status is returned, which drops
    // Fields that were already allocated or partly computed.
    for (Field* f : {&r.filled, &r.directions, &r.distance})
      if ((r.status = fg.addOwnedOutput(*f)) != Status::Ok) return FlowFields{r.status, {}, {}, {}};
    if ((r.status = flowSteps(fg.grid(), options, ctx.verbose)) != Status::Ok) return FlowFields{r.status, {}, {}, {}};
    return r;
  });
}

FlowFields flowDistance(const FieldView& dem, FillMethod method, const FillOptions& options, const RunContext& ctx) {
  // Raise2 is what the overload above computes, so it is passed on there; of the other methods
  // only the flood is accepted.
  if (method == FillMethod::Raise2) return flowDistance(dem, options, ctx);
  return detail::guardedResult(ctx, [&]() -> FlowFields {
    FlowFields r;
    if (method != FillMethod::PriorityFlood) {
      r.status = Status::BadArgument;  // the first method's raise fill is not flow-distance's
      return r;
    }
    // The subcommand's own sequence on the caller's field.
    detail::MemoryRunIO files({{dem, false}});
    // The elevations are passed with copy = false and are therefore borrowed when contiguous. The
    // three names only have to match those taken below.
    r.status = detail::toStatus(runs::flowDistance(files, "filled", "direction", "distance", options.increment,
                                                   options.maxPasses, ctx.verbose, ::FillMethod::PriorityFlood));
    if (r.status != Status::Ok) return r;
    r.filled = files.take("filled");
    r.directions = files.take("direction");
    r.distance = files.take("distance");
    return r;
  });
}

}  // namespace terrastab
