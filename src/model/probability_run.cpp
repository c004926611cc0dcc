/*
 * Carries a probability run from its input grids to its written output grids. The run is first
 * checked without reading anything, then the terrain, the grid inputs and the outputs are gathered
 * as fields of one Grid. The model works directly on pointers into that grid, taken once the last
 * field has been added, and the output fields are then written one by one. A parameter's index is
 * the shared key throughout: it selects the run's input, its messages, its field number and its
 * distribution in the model. A field number of -1 marks something not read or not asked for.
 */
#include "model/probability_run.h"

#include <cstdio>

#include "grid/grid.h"
#include "grid/run_scope.h"
#include "grid/run_steps.h"
#include "ops/message.h"
#include "ops/operation.h"
#include "stability/soil_domain.h"
#include "stability/stability_runs.h"

// The grid inputs are checked against the soil domains by their parameter's index.
static_assert(static_cast<int>(stability::SoilProperty::Density) == static_cast<int>(model::Parameter::Density) &&
              static_cast<int>(stability::SoilProperty::Cohesion) == static_cast<int>(model::Parameter::Cohesion) &&
              static_cast<int>(stability::SoilProperty::Recharge) == static_cast<int>(model::Parameter::Recharge));

namespace runs {

namespace {

// Indexed by the same p as run.inputs, so the order must stay that of model::Parameter; the same
// holds for the error texts below and for the targets in modelOf.
const char* const kReadAnnounce[model::kParameterCount] = {
    "Reading density grid ...\n",        "Reading friction angle grid ...\n", "Reading soil depth grid ...\n",
    "Reading cohesion grid ...\n",       "Reading transmissivity grid ...\n", "Reading recharge grid ...\n"};
const char* const kReadError[model::kParameterCount] = {
    "Error reading density grid!",        "Error reading friction angle grid!", "Error reading soil depth grid!",
    "Error reading cohesion grid!",       "Error reading transmissivity grid!", "Error reading recharge grid!"};

// The cohesionless model takes neither soil depth nor cohesion, so readGridInputs skips grids
// given for them and leaves their field at -1.
bool used(const ProbabilityRun& run, int p) {
  const auto parameter = static_cast<model::Parameter>(p);
  return run.cohesive || (parameter != model::Parameter::SoilDepth && parameter != model::Parameter::Cohesion);
}

// The model of the run, grid inputs pointing at their fields of `grid` (null
// before they are read: the checks take them as grids without cells).
model::ProbabilityModel modelOf(const ProbabilityRun& run, const Grid* grid, const int* fields) {
  model::ProbabilityModel m;
  m.cohesive = run.cohesive;
  // One target for each parameter index, so reordering this list would silently swap
  // distributions.
  model::Distribution* targets[model::kParameterCount] = {&m.density,   &m.frictionAngle,  &m.soilDepth,
                                                          &m.cohesion,  &m.transmissivity, &m.recharge};
  for (int p = 0; p < model::kParameterCount; ++p) {
    const ProbabilityInput& in = run.inputs[p];
    if (!in.isGrid()) {
      *targets[p] = in.distribution;
    } else {
      // The null test on grid comes first because probabilityRefusal passes null for fields too,
      // which must then not be indexed. An unused grid input (field -1) also ends up with null
      // cells here.
      const double* cells = grid != nullptr && fields[p] >= 0 ? grid->data(fields[p]) : nullptr;
      *targets[p] = model::Distribution::field(cells, grid != nullptr ? grid->nodata : -9999.0);
    }
  }
  return m;
}

// The outputs the run asks for, as buffers of the model: every one a field of
// `grid` from `first` on, in the order failure, saturation, wetness, quantiles,
// reliability (those not asked for take no field).
struct OutputFields {
  int failure = -1, saturation = -1, wetness = -1, reliability = -1;
  std::vector<int> quantiles;
  int count = 0;
};

// Only numbers the fields; the caller adds `count` of them afterwards, so `first` must be the
// grid's field count before that. With first = 8 and a Monte Carlo run asking for wetness and two
// quantiles: failure 8, wetness 9, quantiles 10 and 11, count 4, and saturation stays -1.
OutputFields outputFields(const ProbabilityRun& run, int first) {
  OutputFields o;
  int next = first;
  o.failure = next++;
  if (run.method == ProbabilityMethod::MonteCarlo) {
    if (run.saturationOut) o.saturation = next++;
    if (run.wetnessOut) o.wetness = next++;
    for (std::size_t k = 0; k < run.monteCarlo.quantiles.size(); ++k) o.quantiles.push_back(next++);
  } else if (run.reliabilityOut) {
    o.reliability = next++;
  }
  o.count = next - first;
  return o;
}

// The fields must already exist in the grid. The buffers belong to it, and an output not asked for
// becomes null, which the model takes as not to be computed.
model::ProbabilityOutputs buffersOf(Grid& grid, const OutputFields& o) {
  model::ProbabilityOutputs out;
  auto at = [&grid](int field) { return field >= 0 ? grid.data(field) : nullptr; };
  out.failure = at(o.failure);
  out.saturation = at(o.saturation);
  out.wetness = at(o.wetness);
  for (int q : o.quantiles) out.quantiles.push_back(grid.data(q));
  out.reliability = at(o.reliability);
  return out;
}

// The grid inputs of the run, each read into a field of its own added to `grid`.
GridStatus readGridInputs(RunIO& f, Grid& grid, const ProbabilityRun& run, int verbose, int* fields) {
  for (int p = 0; p < model::kParameterCount; ++p) {
    fields[p] = -1;
    const ProbabilityInput& in = run.inputs[p];
    if (!used(run, p) || !in.isGrid()) continue;
    GridStatus s = addFieldsStep(grid, 1, verbose);
    if (s != GRID_OK) return s;
    // The field just added is the last one.
    fields[p] = grid.nfields() - 1;
    if ((s = f.read(grid, fields[p], static_cast<std::size_t>(in.input), kReadAnnounce[p], kReadError[p], verbose)) !=
        GRID_OK)
      return s;
    const std::string& name = f.inputName(static_cast<std::size_t>(in.input));
    // The cast from parameter index to SoilProperty relies on the two enums agreeing, which the
    // static_assert above guards.
    if ((s = stability::settleOutsideDomain(grid, fields[p], static_cast<stability::SoilProperty>(p), name.c_str(),
                                            run.invalidAsNodata)) != GRID_OK) {
      printMessage(kReadError[p], verbose);
      return s;
    }
  }
  return GRID_OK;
}

// An output to write: its destination, its field in the grid, and the words for it in the
// messages.
struct Named {
  const char* name;
  int field;
  const char* what;
};

}  // namespace

// Returns the reason the run cannot go ahead, or an empty string. The model's own checks run here
// on inputs of zero rows and columns, so a bad option is reported before any grid is read.
std::string probabilityRefusal(const ProbabilityRun& run) {
  const model::ProbabilityModel m = modelOf(run, nullptr, nullptr);
  model::ProbabilityInputs none;
  model::ProbabilityOutputs outputs;
  // Stands in for every output buffer: the checks need a non-null pointer, and nothing is computed
  // into it.
  double dummy = 0.0;
  outputs.failure = &dummy;
  if (run.firstRow < 0 || run.firstColumn < 0) return "the first cell's row and column must not be negative";
  if (run.terrain.fromElevation && (run.firstRow != 0 || run.firstColumn != 0))
    return "an elevation grid goes through the terrain steps whole: a first cell's place is for slope and area tiles";
  if (run.method == ProbabilityMethod::MonteCarlo) {
    if (run.reliabilityOut) return "the reliability index is an output of the first-order method (fosm) only";
    // The writing loop in probability() takes quantileOuts[k] for each quantile field, so the
    // counts must match.
    if (run.quantileOuts.size() != run.monteCarlo.quantiles.size())
      return "one quantile output is needed for every quantile asked for";
    outputs.quantiles.assign(run.monteCarlo.quantiles.size(), &dummy);
    const model::ProbabilityCheck c = model::checkMonteCarlo(none, m, run.monteCarlo, outputs);
    return c.ok ? std::string() : c.message;
  }
  if (run.saturationOut || run.wetnessOut || !run.quantileOuts.empty() || !run.monteCarlo.quantiles.empty())
    return "the first-order method (fosm) gives the probability of failure and the reliability index only";
  const model::ProbabilityCheck c = model::checkFosm(none, m, outputs);
  return c.ok ? std::string() : c.message;
}

GridStatus probability(RunIO& f, const ProbabilityRun& run, int verbose) {
  if (const std::string refused = probabilityRefusal(run); !refused.empty()) {
    runscope::writef("Error: %s\n", refused.c_str());
    return GRID_BAD_ARGUMENT;
  }
  Grid grid;
  int fields[model::kParameterCount];
  int sinkResult = 0;
  TerrainFields terrain;
  // Reads the grid inputs into the same grid as the terrain and fills `fields`, which modelOf
  // needs later.
  const auto further = [&](Grid& g) { return readGridInputs(f, g, run, verbose, fields); };
  GridStatus s = terrainOfEitherForm(f, grid, run.terrain, verbose, further, terrain, sinkResult);
  if (s != GRID_OK) return s;

  const OutputFields o = outputFields(run, grid.nfields());
  if ((s = addFieldsStep(grid, o.count, verbose)) != GRID_OK) return s;
  model::ProbabilityInputs in;
  in.slope = grid.data(terrain.slope);
  in.area = grid.data(terrain.area);
  in.nodata = grid.nodata;
  in.ncols = grid.ncols();
  in.nrows = grid.nrows();
  // The random numbers are keyed by a cell's place in the whole grid, so a tile must pass its
  // offset to draw the same samples as a whole-grid run.
  in.rowOffset = run.firstRow;
  in.columnOffset = run.firstColumn;
  in.encoding = terrain.encoding;
  const model::ProbabilityModel m = modelOf(run, &grid, fields);
  const model::ProbabilityOutputs out = buffersOf(grid, o);
  runscope::beginStep(steps::kProbability);
  const model::ProbabilityCheck c = run.method == ProbabilityMethod::MonteCarlo
                                        ? model::monteCarloProbability(in, m, run.monteCarlo, out, verbose)
                                        : model::fosmProbability(in, m, out, verbose);
  // The step is ended only when the computation was carried out; a refusal returns with it still
  // open.
  if (c.ok) runscope::endStep();
  if (!c.ok) {
    runscope::writef("Error: %s\n", c.message.c_str());
    return GRID_BAD_ARGUMENT;
  }

  std::vector<Named> named = {{run.failureOut, o.failure, "probability of failure"}};
  if (o.saturation >= 0) named.push_back({run.saturationOut, o.saturation, "probability of saturation"});
  if (o.wetness >= 0) named.push_back({run.wetnessOut, o.wetness, "relative wetness"});
  for (std::size_t k = 0; k < o.quantiles.size(); ++k)
    named.push_back({run.quantileOuts[k], o.quantiles[k], "critical rainfall quantile"});
  if (o.reliability >= 0) named.push_back({run.reliabilityOut, o.reliability, "reliability index"});
  for (const Named& n : named) {
    const std::string announce = std::string("Writing ") + n.what + " grid ...\n";
    const std::string error = std::string("Error writing ") + n.what + " grid!";
    f.announce(announce.c_str(), verbose);
    // The first failed write ends the run; outputs written before it remain.
    if ((s = f.write(grid, n.field, n.name, error.c_str(), verbose)) != GRID_OK) return s;
  }
  // The sink result concerns only runs from elevation, and is turned into the status after all
  // outputs are written.
  return run.terrain.fromElevation ? chainStatus(sinkResult, verbose) : GRID_OK;
}

}  // namespace runs
