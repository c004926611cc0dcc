#pragma once
// The probability-of-failure run (model/probability.h), written once on the run
// model (grid/run_io.h) for every front end: from slope and area grids (inputs 0
// and 1), or from an elevation grid (input 0) through the pipelines' terrain steps
// (sink step, slope, specific catchment area: stability/stability_runs.h), with
// each soil input and the recharge a number, a distribution or a grid of the run's
// files, and the outputs the method gives, each written under the name asked for.
#include <cstdint>
#include <string>
#include <vector>

#include "grid/run_io.h"
#include "grid/status.h"
#include "model/distribution.h"
#include "model/probability.h"
#include "terrain/terrain_runs.h"

namespace runs {

// An input of the model: a number or a distribution (`distribution`), or the
// per-cell values of input `input` of the run's files (taken as they are, not
// rounded to single precision as the q/T runs round their soil).
struct ProbabilityInput {
  model::Distribution distribution = model::Distribution::number(0.0);
  int input = -1;
  bool isGrid() const { return input >= 0; }
  static ProbabilityInput of(const model::Distribution& d) { return ProbabilityInput{d, -1}; }
  static ProbabilityInput grid(int k) { return ProbabilityInput{model::Distribution::number(0.0), k}; }
};

enum class ProbabilityMethod { MonteCarlo, Fosm };

struct ProbabilityRun {
  // density, friction angle, soil depth, cohesion, transmissivity, recharge
  // (model::Parameter's order); soil depth and cohesion with `cohesive` only.
  ProbabilityInput inputs[model::kParameterCount];
  bool cohesive = true;
  ProbabilityMethod method = ProbabilityMethod::MonteCarlo;
  model::MonteCarloOptions monteCarlo;  // samples, seed, quantiles (Monte Carlo)

  // Slope and area grids (and the slope's encoding), or an elevation grid through
  // the pipelines' steps (sinkOut "!" skips the sink step) and their intermediate
  // outputs, written when named.
  TerrainForm terrain;
  // From slope and area grids that are a tile of a larger grid: the place of their
  // first cell in it (row, column), which keys the random numbers, so that a grid
  // computed tile by tile gives the whole grid's bytes. An elevation grid's terrain
  // steps need the whole grid: with it both are 0.
  std::int64_t firstRow = 0;
  std::int64_t firstColumn = 0;
  // Cells of the input grids outside their physical domain: refused, or with this
  // taken as nodata and counted (as the q/T runs do).
  bool invalidAsNodata = false;

  // The outputs. The probability of failure is always written (listed when
  // failureOut is null, for the back ends that list); the others when named:
  // saturation, wetness and the quantiles (one name per quantile asked for) of the
  // Monte Carlo method, the reliability index of the first-order one.
  const char* failureOut = nullptr;
  const char* saturationOut = nullptr;
  const char* wetnessOut = nullptr;
  std::vector<const char*> quantileOuts;
  const char* reliabilityOut = nullptr;
};

// Why the run cannot be made, as a usage error says it (empty: it can): a
// distribution outside its parameter's domain, an option or output the method does
// not give, a quantile without its output. Checked before anything is read.
std::string probabilityRefusal(const ProbabilityRun& run);

// The run. Refused runs print the reason and return GRID_BAD_ARGUMENT before
// reading anything; from an elevation grid, 10 when the elevation used for the
// area still held sinks (every output written), as the pipelines.
GridStatus probability(RunIO& f, const ProbabilityRun& run, int verbose);

}  // namespace runs
