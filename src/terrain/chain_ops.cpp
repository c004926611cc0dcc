// The chain of terrain steps the pipelines start with (sink step, slope, specific
// catchment area), the terrain layers a run derives from it beside its other
// outputs, and the topographic wetness index as an operation of its own, from an
// elevation grid through that chain or from slope and area grids.
#include <string>

#include "grid/grid.h"
#include "grid/run_steps.h"
#include "ops/message.h"
#include "ops/operation.h"
#include "terrain/area.h"
#include "terrain/cell_size.h"
#include "terrain/elevation_input.h"
#include "terrain/relief.h"
#include "terrain/sinks.h"
#include "terrain/slope.h"
#include "terrain/terrain_runs.h"

namespace runs {

namespace {

constexpr int kPipelinePasses = 100;
constexpr GridStatus kSinksRemain = 10;

// One more field of `grid`, its index in `field`.
GridStatus newField(Grid& grid, int& field, int verbose) {
  const GridStatus s = addFieldsStep(grid, 1, verbose);
  field = grid.nfields() - 1;
  return s;
}

}  // namespace

GridStatus elevationChain(RunIO& f, Grid& grid, const char* sinkOut, const char* slopeOut, const char* areaOut,
                          double increment, FillMethod fill, int verbose, const ChainExtras& extras,
                          int& sinkResult) {
  // A name beginning with "!" skips the sink step; null runs it without writing.
  const bool skipSinks = sinkOut != nullptr && sinkOut[0] == '!';
  if (!skipSinks) {
    const GridStatus refused = refuseEndlessFillArguments(SinkMethod::First, increment, kPipelinePasses, verbose);
    if (refused != GRID_OK) return refused;
  }
  GridStatus s = readElevation(f, grid, verbose);
  if (s != GRID_OK) return s;
  // Refused before any output: the area step could never finish with it.
  if ((s = refuseUnusableCellSize(grid, f.inputName(0).c_str())) != GRID_OK) {
    printMessage("Error reading elevation grid!", verbose);
    return s;
  }
  if (!skipSinks && fill == FillMethod::Raise &&
      (s = refuseEndlessFillGrid(SinkMethod::First, grid, 0, increment, verbose)) != GRID_OK)
    return s;
  if ((s = addFieldsStep(grid, 4, verbose)) != GRID_OK) return s;
  // The run's further inputs before any output, so that a grid of other cells stops
  // the run with nothing written.
  if (extras.beforeOutputs && (s = extras.beforeOutputs(grid)) != GRID_OK) return s;
  grid.copyField(1, 0);
  if (!skipSinks && (s = firstMethodSinkStep(grid, 1, increment, kPipelinePasses, verbose, fill)) != GRID_OK)
    return s;
  if ((s = f.writeIfNamed(grid, 1, skipSinks ? nullptr : sinkOut, "Writing sink removed grid ...\n",
                          "Error writing sink removed grid!", verbose)) != GRID_OK)
    return s;
  steps::run(steps::kSlope, [&] { computeSlope(grid, 1, 2, 0, verbose); });
  if ((s = f.writeIfNamed(grid, 2, slopeOut, "Writing slope grid ...\n", "Error writing slope grid!", verbose)) !=
      GRID_OK)
    return s;
  sinkResult = 0;
  if ((s = steps::run(steps::kArea, [&] { return computeContributingArea(grid, 1, 3, 0, 1, &sinkResult, verbose); })) !=
      GRID_OK) {
    if (s == GRID_NO_MEMORY) printMessage("Insufficient memory!\n", verbose);  // not for a missing field
    return s;
  }
  return f.writeIfNamed(grid, 3, areaOut, "Writing area grid ...\n", "Error writing area grid!", verbose);
}

GridStatus chainStatus(int sinkResult, int verbose) {
  // The check yields 0 for "sinks found" at a report level >= 0 and a count below it.
  const bool sinksRemain = verbose >= 0 ? sinkResult == 0 : sinkResult != 0;
  return sinksRemain ? kSinksRemain : GRID_OK;
}

GridStatus terrainOfEitherForm(RunIO& f, Grid& grid, const TerrainForm& form, int verbose,
                               const std::function<GridStatus(Grid&)>& further, TerrainFields& fields,
                               int& sinkResult) {
  sinkResult = 0;
  if (form.fromElevation) {
    ChainExtras extras;
    extras.beforeOutputs = further;
    fields = {2, 3, 0};
    return elevationChain(f, grid, form.sinkOut, form.slopeOut, form.areaOut, form.increment, form.fill, verbose,
                          extras, sinkResult);
  }
  fields = {0, 1, form.encoding};
  GridStatus s = f.read(grid, 0, 0, "Reading slope grid ...\n", "Error reading slope grid!", verbose);
  if (s == GRID_OK && (s = addFieldsStep(grid, 1, verbose)) == GRID_OK)
    s = f.read(grid, 1, 1, "Reading area grid ...\n", "Error reading area grid!", verbose);
  if (s == GRID_OK) s = further(grid);
  return s;
}

const char* layersRefusal(const LayerOutputs& layers) {
  return layers.hillshade != nullptr ? hillshadeRefusal(layers.light) : nullptr;
}

GridStatus writeLayers(RunIO& f, Grid& grid, int elevationField, int slopeField, int areaField,
                       const LayerOutputs& layers, int verbose) {
  GridStatus s = GRID_OK;
  int field = 0;
  if (layers.hillshade != nullptr) {
    if ((s = newField(grid, field, verbose)) != GRID_OK) return s;
    steps::run(steps::kHillshade, [&] { computeHillshade(grid, elevationField, field, layers.light, verbose); });
    f.announce("Writing hillshade grid ...\n", verbose);
    if ((s = f.write(grid, field, layers.hillshade, "Error writing hillshade grid!", verbose)) != GRID_OK) return s;
  }
  if (layers.aspect != nullptr) {
    if ((s = newField(grid, field, verbose)) != GRID_OK) return s;
    steps::run(steps::kAspect, [&] { computeAspect(grid, elevationField, field, layers.aspectFlat, verbose); });
    f.announce("Writing aspect grid ...\n", verbose);
    if ((s = f.write(grid, field, layers.aspect, "Error writing aspect grid!", verbose)) != GRID_OK) return s;
  }
  if (layers.wetness != nullptr) {
    if ((s = newField(grid, field, verbose)) != GRID_OK) return s;
    steps::run(steps::kWetness, [&] { computeWetnessIndex(grid, slopeField, areaField, field, 0, verbose); });
    f.announce("Writing wetness index grid ...\n", verbose);
    if ((s = f.write(grid, field, layers.wetness, "Error writing wetness index grid!", verbose)) != GRID_OK) return s;
  }
  return GRID_OK;
}

GridStatus wetnessIndex(RunIO& f, const char* sinkOut, const char* slopeOut, const char* areaOut, const char* out,
                        double increment, FillMethod fill, int verbose) {
  Grid grid;
  int sinkResult = 0;
  GridStatus s = elevationChain(f, grid, sinkOut, slopeOut, areaOut, increment, fill, verbose, {}, sinkResult);
  if (s != GRID_OK) return s;
  // Field 4 of the chain's grid is free.
  steps::run(steps::kWetness, [&] { computeWetnessIndex(grid, 2, 3, 4, 0, verbose); });
  f.announce("Writing wetness index grid ...\n", verbose);
  if ((s = f.write(grid, 4, out, "Error writing wetness index grid!", verbose)) != GRID_OK) return s;
  return chainStatus(sinkResult, verbose);
}

GridStatus wetnessIndexOf(RunIO& f, const char* out, int encoding, int verbose) {
  Grid grid;
  GridStatus s = f.read(grid, 0, 0, "Reading slope grid ...\n", "Error reading slope grid!", verbose);
  if (s != GRID_OK || (s = addFieldsStep(grid, 2, verbose)) != GRID_OK) return s;
  if ((s = f.read(grid, 1, 1, "Reading area grid ...\n", "Error reading area grid!", verbose)) != GRID_OK) return s;
  steps::run(steps::kWetness, [&] { computeWetnessIndex(grid, 0, 1, 2, encoding, verbose); });
  f.announce("Writing wetness index grid ...\n", verbose);
  return f.write(grid, 2, out, "Error writing wetness index grid!", verbose);
}

}  // namespace runs
