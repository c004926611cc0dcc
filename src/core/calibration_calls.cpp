// Calibration against a landslide inventory on fields in memory: the run of
// terrastab-ops calibrate (model/calibration_run.h) on the caller's fields
// (core/memory_run_io.h): inputs borrowed, the soil fields copied (the run rounds
// them in place), the tables and the best set's field handed over.
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/call_scope.h"
#include "core/memory_run_io.h"
#include "core/pipeline_terrain.h"
#include "model/calibration_run.h"

namespace terrastab {

namespace {

using detail::MemoryRunIO;
using detail::toStatus;

// The run's searched values of one parameter; a field becomes the next input.
model::ParameterValues valuesOf(const SearchValue& v, std::vector<MemoryRunIO::Input>& inputs) {
  model::ParameterValues p;
  if (v.field) {
    // The run rounds a soil grid to single precision in place: a copy.
    inputs.push_back({*v.field, true});
    p.kind = model::ParameterValues::Kind::Grid;
    p.input = static_cast<int>(inputs.size() - 1);
  } else if (v.steps) {
    p.kind = model::ParameterValues::Kind::Steps;
    p.min = v.steps->min;
    p.max = v.steps->max;
    p.step = v.steps->step;
  } else if (v.range) {
    p.kind = model::ParameterValues::Kind::Range;
    p.min = v.range->min;
    p.max = v.range->max;
  } else {
    p.kind = model::ParameterValues::Kind::Number;
    p.value = v.number;
  }
  return p;
}

// A mask or zone field is read where it lies when it shares the first input's
// nodata value; otherwise its nodata cells are turned into that value in a copy, as
// a second file's are.
MemoryRunIO::Input maskInput(const FieldView& v, const FieldView& first) {
  const double a = v.header.nodata, b = first.header.nodata;
  const bool same = a == b || (a != a && b != b);
  return {v, !same};
}

CalibrationScores scoresOf(const model::Scores& s) {
  CalibrationScores c;
  c.validCells = s.validCells;
  c.landslideCells = s.landslideCells;
  c.unstableCells = s.unstableCells;
  c.unstableLandslideCells = s.unstableLandslideCells;
  c.auc = s.auc;
  c.tss = s.tss;
  c.tssBest = s.tssBest;
  c.tssBestThreshold = s.tssBestThreshold;
  c.landslideShare = s.landslideShare;
  c.areaShare = s.areaShare;
  return c;
}

CalibrationSpread spreadOf(const runs::CalibrationResult::Spread& s) { return {s.mean, s.sd, s.min, s.max}; }

// The caller's context with its messages passed on as they are, and the run's
// reason for a failure ("Error: ...") kept for the result's message.
struct ErrorCapture {
  const RunContext& outer;
  std::string lastError;
  RunContext context() {
    RunContext inner = outer;
    inner.message = [this](std::string_view text) {
      constexpr std::string_view kError = "Error: ";
      if (text.substr(0, kError.size()) == kError) {
        std::string_view why = text.substr(kError.size());
        while (!why.empty() && why.back() == '\n') why.remove_suffix(1);
        lastError = std::string(why);
      }
      if (outer.message) outer.message(text);
      else std::fwrite(text.data(), 1, text.size(), stderr);
    };
    return inner;
  }
};

CalibrationFields run(std::vector<MemoryRunIO::Input> inputs, const FieldView& inventory,
                      const CalibrationPlan& plan, const CalibrationOptions& options, runs::CalibrationRun r,
                      const RunContext& ctx, ErrorCapture& errors) {
  CalibrationFields result;
  const FieldView first = inputs.front().view;
  const SearchValue* values[model::kSoilParameters] = {&plan.density, &plan.frictionAngle, &plan.soilDepth,
                                                       &plan.cohesion};
  r.plan.cohesive = plan.cohesive;
  for (int p = 0; p < model::kSoilParameters; ++p)
    if (plan.cohesive || p < 2) r.plan.parameters[p] = valuesOf(*values[p], inputs);
  r.plan.kind = plan.search == SearchMethod::Grid ? model::SearchKind::Grid : model::SearchKind::LatinHypercube;
  r.plan.lhsSets = plan.sets;
  r.plan.seed = plan.seed;
  r.objective = options.objective == Objective::Auc   ? model::Objective::Auc
                : options.objective == Objective::Tss ? model::Objective::Tss
                                                      : model::Objective::TssBest;
  inputs.push_back(maskInput(inventory, first));
  r.inventoryInput = static_cast<int>(inputs.size() - 1);
  if (options.zones) {
    inputs.push_back(maskInput(*options.zones, first));
    r.zonesInput = static_cast<int>(inputs.size() - 1);
  }
  r.folds = options.folds;
  r.invalidAsNodata = options.invalidAsNodata;
  if (options.bestMap) r.bestOut = "best";
  result.message = runs::calibrationRefusal(r);
  if (!result.message.empty()) {
    result.status = Status::BadArgument;
    return result;
  }
  MemoryRunIO files(std::move(inputs));
  runs::CalibrationResult c;
  const GridStatus g = runs::calibrate(files, r, ctx.verbose, c);
  constexpr GridStatus kSinksRemain = 10;
  result.status = g == kSinksRemain ? Status::Ok : toStatus(g);
  if (result.status != Status::Ok) {
    result.message = errors.lastError;
    return result;
  }
  result.sinksRemain = g == kSinksRemain;
  result.sets = std::move(c.sets);
  result.zones = std::move(c.zones);
  result.scores.reserve(c.scores.size());
  for (const model::Scores& s : c.scores) result.scores.push_back(scoresOf(s));
  result.best = std::move(c.best);
  for (const runs::FoldReport& f : c.folds)
    result.folds.push_back({f.fold, f.cells, f.landslideCells, f.bestSet, scoresOf(f.training), scoresOf(f.heldOut)});
  result.training = spreadOf(c.training);
  result.heldOut = spreadOf(c.heldOut);
  result.inventoryOnNodata = c.inventoryOnNodata;
  result.cellsOutsideZones = c.cellsOutsideZones;
  result.bestMap = files.take("best");
  result.filled = files.take("filled");
  result.slope = files.take("slope");
  result.area = files.take("area");
  return result;
}

}  // namespace

CalibrationFields calibrate(const FieldView& slope, const FieldView& area, const FieldView& inventory,
                            const CalibrationPlan& plan, const CalibrationOptions& options, int encoding,
                            const RunContext& ctx) {
  ErrorCapture errors{ctx, {}};
  const RunContext inner = errors.context();
  return detail::guardedResult(inner, [&]() -> CalibrationFields {
    runs::CalibrationRun r;
    r.terrain.encoding = encoding;
    return run({{slope, false}, {area, false}}, inventory, plan, options, std::move(r), inner, errors);
  });
}

CalibrationFields calibrate(const FieldView& dem, const FieldView& inventory, const CalibrationPlan& plan,
                            const CalibrationOptions& options, const PipelineOptions& pipeline,
                            const RunContext& ctx) {
  ErrorCapture errors{ctx, {}};
  const RunContext inner = errors.context();
  return detail::guardedResult(inner, [&]() -> CalibrationFields {
    if (const std::string refused = detail::pipelineTerrainRefusal(pipeline); !refused.empty()) {
      CalibrationFields r;
      r.status = Status::BadArgument;
      r.message = refused;
      return r;
    }
    runs::CalibrationRun r;
    r.terrain = detail::pipelineTerrain(pipeline);
    return run({{dem, false}}, inventory, plan, options, std::move(r), inner, errors);
  });
}

}  // namespace terrastab
