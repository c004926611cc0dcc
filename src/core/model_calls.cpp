// log10(q/T) with soil properties as fields, the pipelines and the critical
// rainfall on fields in memory: the operations' own sequences (stability/
// stability_runs.h) run on the caller's fields (core/memory_run_io.h).
#include <vector>

#include "core/call_scope.h"
#include "core/memory_run_io.h"
#include "core/run_fields.h"
#include "grid/grid.h"
#include "stability/rainfall.h"
#include "stability/soil_grids.h"
#include "stability/stability_runs.h"

namespace terrastab {

namespace {

using detail::MemoryRunIO;
using detail::toStatus;

float single(double v) { return static_cast<float>(v); }

// A soil property as a recipe takes it: a number rounded to single precision (or,
// for the transmissivity, as given), or the next input of the run (copied: the
// recipe rounds its cells in place).
runs::SoilInput soilInput(const SoilValue& v, bool rounded, std::vector<MemoryRunIO::Input>& inputs) {
  if (!v.field) return runs::SoilInput::number(rounded ? static_cast<double>(single(v.number)) : v.number);
  inputs.push_back({*v.field, true});
  return runs::SoilInput{0.0, static_cast<int>(inputs.size() - 1)};
}

runs::SoilInputs soilInputs(const SoilValues& soil, std::vector<MemoryRunIO::Input>& inputs) {
  runs::SoilInputs s;
  s.invalidAsNodata = soil.invalidAsNodata;
  s.density = soilInput(soil.density, true, inputs);
  s.frictionAngle = soilInput(soil.frictionAngle, true, inputs);
  if (soil.cohesive) {
    s.soilDepth = soilInput(soil.soilDepth, true, inputs);
    s.cohesion = soilInput(soil.cohesion, true, inputs);
  }
  return s;
}

}  // namespace

FieldResult qOverT(const FieldView& slope, const FieldView& area, const SoilValues& soil, int encoding,
                   const RunContext& ctx) {
  return detail::guardedResult(ctx, [&]() -> FieldResult {
    std::vector<MemoryRunIO::Input> inputs = {{slope, false}, {area, false}};
    const runs::SoilInputs s = soilInputs(soil, inputs);
    MemoryRunIO files(std::move(inputs));
    FieldResult r;
    r.status = toStatus(runs::qOverT(files, "qovert", encoding, s, soil.cohesive, ctx.verbose));
    if (r.status == Status::Ok) r.field = files.take("qovert");
    return r;
  });
}

PipelineFields pipeline(const FieldView& dem, const SoilValues& soil, const PipelineOptions& options,
                        const RunContext& ctx) {
  return detail::guardedResult(ctx, [&]() -> PipelineFields {
    PipelineFields r;
    if (options.fill == FillMethod::Raise2) {
      r.status = Status::BadArgument;  // the pipelines' sink step is the first method's
      return r;
    }
    std::vector<MemoryRunIO::Input> inputs = {{dem, false}};
    const runs::SoilInputs s = soilInputs(soil, inputs);
    MemoryRunIO files(std::move(inputs));
    const ::FillMethod fill =
        options.fill == FillMethod::PriorityFlood ? ::FillMethod::PriorityFlood : ::FillMethod::Raise;
    const GridStatus g =
        runs::pipeline(files, options.keepSinks ? "!" : "filled", "slope", "area", "qovert",
                       options.increment, s, soil.cohesive, ctx.verbose, fill);
    constexpr GridStatus kSinksRemain = 10;
    r.status = g == kSinksRemain ? Status::Ok : toStatus(g);
    if (r.status != Status::Ok) return r;
    r.sinksRemain = g == kSinksRemain;
    r.filled = files.take("filled");
    r.slope = files.take("slope");
    r.area = files.take("area");
    r.qovert = files.take("qovert");
    return r;
  });
}

FieldResult criticalRainfall(const FieldView& qovert, const SoilValue& transmissivity, const RunContext& ctx) {
  if (!transmissivity.field) {
    const model::SoilProperty t = model::SoilProperty::number(transmissivity.number);
    return detail::runOwned({qovert}, ctx, [&](Grid& g, int out) {
      model::computeCriticalRainfall(g, 0, out, t);
      return Status::Ok;
    });
  }
  const double nodata = transmissivity.field->header.nodata;
  return detail::runOwned({qovert, *transmissivity.field}, ctx, [&](Grid& g, int out) {
    model::computeCriticalRainfall(g, 0, out, model::SoilProperty{0.0, g.data(1), nodata});
    return Status::Ok;
  });
}

}  // namespace terrastab
