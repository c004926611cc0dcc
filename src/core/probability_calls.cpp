// The probability of failure on fields in memory: the run of terrastab-ops
// probability (model/probability_run.h) on the caller's fields
// (core/memory_run_io.h): inputs borrowed, results handed over.
#include <string>
#include <vector>

#include "core/call_scope.h"
#include "core/memory_run_io.h"
#include "core/pipeline_terrain.h"
#include "grid/run_scope.h"
#include "model/distribution.h"
#include "model/probability_run.h"

namespace terrastab {

namespace {

using detail::MemoryRunIO;
using detail::toStatus;

// Translates case by case, so the two enums need not number their kinds alike. The return after
// the switch is reached only by a value outside the enumerators, which becomes Uniform.
model::DistributionKind kindOf(DistributionKind k) {
  switch (k) {
    case DistributionKind::Uniform: return model::DistributionKind::Uniform;
    case DistributionKind::Triangular: return model::DistributionKind::Triangular;
    case DistributionKind::Normal: return model::DistributionKind::Normal;
    case DistributionKind::Lognormal: return model::DistributionKind::Lognormal;
    case DistributionKind::Gumbel: return model::DistributionKind::Gumbel;
  }
  return model::DistributionKind::Uniform;
}

// The model's distributions of a value (not checked here: the run checks them and
// says why it refuses one); a field becomes the next input of the run.
runs::ProbabilityInput inputOf(const ModelValue& v, std::vector<MemoryRunIO::Input>& inputs) {
  // A field takes precedence over a distribution, and a distribution over the plain number.
  if (v.field) {
    inputs.push_back({*v.field, false});
    // The index is the field's place among all inputs, the terrain ones included. After slope and
    // area the first field gets 2; after an elevation field alone it gets 1.
    return runs::ProbabilityInput::grid(static_cast<int>(inputs.size() - 1));
  }
  if (v.distribution) {
    model::Distribution d;
    d.kind = kindOf(v.distribution->kind);
    d.a = v.distribution->a;
    d.b = v.distribution->b;
    d.c = v.distribution->c;
    return runs::ProbabilityInput::of(d);
  }
  return runs::ProbabilityInput::of(model::Distribution::number(v.number));
}

// The names the run writes its outputs under, kept alive for it.
struct OutputNames {
  // The run holds bare pointers into these strings, so they must stay in place until it has
  // returned.
  std::vector<std::string> quantiles;
};

// Common part of both probability() overloads. The caller supplies the terrain inputs and
// r.terrain; this adds the model's values, the method and the output names, lets the run refuse
// the whole setup, and then runs it and collects the fields.
ProbabilityFields run(std::vector<MemoryRunIO::Input> inputs, const ProbabilityModel& m,
                      const ProbabilityOptions& options, runs::ProbabilityRun r, const RunContext& ctx) {
  ProbabilityFields result;
  // The position in this array is the index into r.inputs, so the order has to follow the run's
  // numbering of the parameters. It also decides the order in which fields among the values are
  // appended to the inputs.
  const ModelValue* values[model::kParameterCount] = {&m.density,  &m.frictionAngle,  &m.soilDepth,
                                                      &m.cohesion, &m.transmissivity, &m.recharge};
  r.cohesive = m.cohesive;
  r.invalidAsNodata = m.invalidAsNodata;
  for (int p = 0; p < model::kParameterCount; ++p) r.inputs[p] = inputOf(*values[p], inputs);
  const bool monteCarlo = options.method == ProbabilityMethod::MonteCarlo;
  r.method = monteCarlo ? runs::ProbabilityMethod::MonteCarlo : runs::ProbabilityMethod::Fosm;
  r.monteCarlo.samples = options.samples;
  r.monteCarlo.seed = options.seed;
  r.monteCarlo.quantiles = options.quantiles;
  r.firstRow = options.firstRow;
  r.firstColumn = options.firstColumn;
  r.failureOut = "failure";
  // Saturation and wetness are requested only with Monte Carlo and reliability only without it; a
  // flag that belongs to the other method is ignored.
  if (monteCarlo) {
    if (options.saturation) r.saturationOut = "saturation";
    if (options.wetness) r.wetnessOut = "wetness";
  } else if (options.reliability) {
    r.reliabilityOut = "reliability";
  }
  OutputNames names;
  // The names count positions, not probabilities: two quantiles give "quantile 0" and "quantile
  // 1", which stay distinct even if the same probability is asked for twice.
  for (std::size_t k = 0; k < options.quantiles.size(); ++k) names.quantiles.push_back("quantile " + std::to_string(k));
  // A second loop, because a growing vector may move its strings and leave earlier c_str()
  // pointers dangling.
  for (const std::string& n : names.quantiles) r.quantileOuts.push_back(n.c_str());
  // Asked before any field is read, so a refused setup costs no computation and the caller gets
  // the reason as text.
  result.message = runs::probabilityRefusal(r);
  if (!result.message.empty()) {
    result.status = Status::BadArgument;
    return result;
  }
  MemoryRunIO files(std::move(inputs));
  const GridStatus g = runs::probability(files, r, ctx.verbose);
  constexpr GridStatus kSinksRemain = 10;
  // Code 10 counts as success: the results are handed over and sinksRemain tells the caller about
  // it. Any other code but success returns here with empty fields.
  result.status = g == kSinksRemain ? Status::Ok : toStatus(g);
  if (result.status != Status::Ok) return result;
  result.sinksRemain = g == kSinksRemain;
  // Every possible name is taken whatever the method or terrain form was; take() gives an empty
  // Field for those the run did not write.
  result.failure = files.take("failure");
  result.saturation = files.take("saturation");
  result.wetness = files.take("wetness");
  result.reliability = files.take("reliability");
  // The result has one entry per requested quantile, in the order of options.quantiles.
  for (const std::string& n : names.quantiles) result.quantiles.push_back(files.take(n));
  result.filled = files.take("filled");
  result.slope = files.take("slope");
  result.area = files.take("area");
  return result;
}

}  // namespace

// On failure `ok` is left unset and only the message is filled in, so callers have to look at `ok`
// before using the value.
ParsedValue parseModelValue(std::string_view text, ModelInput input) {
  ParsedValue v;
  // The cast relies on ModelInput and model::Parameter numbering the inputs alike.
  const model::ParseResult r = model::parseDistribution(text, static_cast<model::Parameter>(input));
  if (r.status != model::ParseStatus::Ok) {
    v.message = r.message;  // names the input and says what is wrong
    return v;
  }
  v.ok = true;
  const model::Distribution& d = r.distribution;
  // The reverse of kindOf(). A kind outside the five named ones is returned as a plain number,
  // with d.a as its value.
  switch (d.kind) {
    case model::DistributionKind::Uniform: v.value = Distribution{DistributionKind::Uniform, d.a, d.b, d.c}; break;
    case model::DistributionKind::Triangular:
      v.value = Distribution{DistributionKind::Triangular, d.a, d.b, d.c};
      break;
    case model::DistributionKind::Normal: v.value = Distribution{DistributionKind::Normal, d.a, d.b, d.c}; break;
    case model::DistributionKind::Lognormal:
      v.value = Distribution{DistributionKind::Lognormal, d.a, d.b, d.c};
      break;
    case model::DistributionKind::Gumbel: v.value = Distribution{DistributionKind::Gumbel, d.a, d.b, d.c}; break;
    default: v.value = ModelValue(d.a); break;
  }
  return v;
}

ProbabilityFields probability(const FieldView& slope, const FieldView& area, const ProbabilityModel& model,
                              const ProbabilityOptions& options, int encoding, const RunContext& ctx) {
  return detail::guardedResult(ctx, [&]() -> ProbabilityFields {
    runs::ProbabilityRun r;
    // Slope and area are given, so the encoding is the only terrain setting made here.
    r.terrain.encoding = encoding;
    return run({{slope, false}, {area, false}}, model, options, std::move(r), ctx);
  });
}

ProbabilityFields probability(const FieldView& dem, const ProbabilityModel& model, const ProbabilityOptions& options,
                              const PipelineOptions& pipeline, const RunContext& ctx) {
  return detail::guardedResult(ctx, [&]() -> ProbabilityFields {
    // The sink method is checked before the run is set up, because pipelineTerrain() would turn
    // Raise2 into Raise without a word.
    if (const std::string refused = detail::pipelineTerrainRefusal(pipeline); !refused.empty()) {
      ProbabilityFields r;
      r.status = Status::BadArgument;
      r.message = refused;
      return r;
    }
    runs::ProbabilityRun r;
    r.terrain = detail::pipelineTerrain(pipeline);
    return run({{dem, false}}, model, options, std::move(r), ctx);
  });
}

}  // namespace terrastab
