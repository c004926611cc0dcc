// The terrain layers on fields in memory: the operations' own sequences
// (terrain/terrain_runs.h) run on the caller's fields (core/memory_run_io.h).
#include "core/call_scope.h"
#include "core/memory_run_io.h"
#include "terrain/relief.h"
#include "terrain/terrain_runs.h"

namespace terrastab {

namespace {

using detail::MemoryRunIO;
using detail::toStatus;

// One grid derived from the elevations by `run(files, name)`.
template <class Run>
FieldResult derived(const FieldView& dem, const RunContext& ctx, Run run) {
  // The result is taken only after success, so a failed run returns its status with an empty
  // field. `run` is called before this function returns, which lets the callers' lambdas capture
  // their locals by reference.
  return detail::guardedResult(ctx, [&]() -> FieldResult {
    MemoryRunIO files({{dem, false}});
    FieldResult r;
    r.status = toStatus(run(files, "out"));
    if (r.status == Status::Ok) r.field = files.take("out");
    return r;
  });
}

}  // namespace

// For slope and area that exist already: slope goes in as input 0 and area as input 1, and no sink
// step is involved. The overload below derives both from elevations first.
FieldResult wetnessIndex(const FieldView& slope, const FieldView& area, int encoding, const RunContext& ctx) {
  return detail::guardedResult(ctx, [&]() -> FieldResult {
    MemoryRunIO files({{slope, false}, {area, false}});
    FieldResult r;
    r.status = toStatus(runs::wetnessIndexOf(files, "out", encoding, ctx.verbose));
    if (r.status == Status::Ok) r.field = files.take("out");
    return r;
  });
}

WetnessFields wetnessIndex(const FieldView& dem, const PipelineOptions& options, const RunContext& ctx) {
  return detail::guardedResult(ctx, [&]() -> WetnessFields {
    WetnessFields r;
    if (options.fill == FillMethod::Raise2) {
      r.status = Status::BadArgument;  // the pipelines' sink step is the first method's
      return r;
    }
    MemoryRunIO files({{dem, false}});
    const ::FillMethod fill =
        options.fill == FillMethod::PriorityFlood ? ::FillMethod::PriorityFlood : ::FillMethod::Raise;
    // The increment as the operations take it, in single precision.
    const double increment = static_cast<double>(static_cast<float>(options.increment));
    // With keepSinks the sink output is named "!", which skips that step, so take("filled")
    // further down finds nothing and r.filled stays empty. The rounding above is visible in the
    // result: an increment of 0.01 reaches the run as about 0.00999999978.
    const GridStatus g = runs::wetnessIndex(files, options.keepSinks ? "!" : "filled", "slope", "area", "wetness",
                                            increment, fill, ctx.verbose);
    constexpr GridStatus kSinksRemain = 10;
    // Code 10 is a finished run that left sinks, so it becomes Ok here and is reported through
    // sinksRemain instead. On a real failure the function returns before any intermediate grid is
    // taken.
    r.status = g == kSinksRemain ? Status::Ok : toStatus(g);
    if (r.status != Status::Ok) return r;
    r.sinksRemain = g == kSinksRemain;
    r.filled = files.take("filled");
    r.slope = files.take("slope");
    r.area = files.take("area");
    r.wetnessIndex = files.take("wetness");
    return r;
  });
}

FieldResult hillshade(const FieldView& dem, const HillshadeOptions& options, const RunContext& ctx) {
  ::HillshadeOptions o;
  // The interface's options and the global struct of the same name are separate types, so the
  // values are carried over one by one.
  o.azimuth = options.azimuth;
  o.altitude = options.altitude;
  o.zFactor = options.zFactor;
  o.multidirectional = options.multidirectional;
  return derived(dem, ctx, [&](MemoryRunIO& f, const char* name) { return runs::hillshade(f, name, o, ctx.verbose); });
}

FieldResult aspect(const FieldView& dem, const AspectOptions& options, const RunContext& ctx) {
  // Only the value for flat cells is passed on; the run's status and output go through derived()
  // as for the hillshade.
  return derived(dem, ctx, [&](MemoryRunIO& f, const char* name) {
    return runs::aspect(f, name, options.flatValue, ctx.verbose);
  });
}

}  // namespace terrastab
