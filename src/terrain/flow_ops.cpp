// flow-distance: a sink-free copy of the elevation grid, steepest-descent flow
// directions and the distance along them to the outlet, each written when named.
// do_FlowDistance runs it on text grid files (part of the library, not of the
// shared library's export table).
#include "grid/grid.h"
#include "grid/run_steps.h"
#include "grid/text_run_io.h"
#include "ops/message.h"
#include "ops/operation.h"
#include "terrain/elevation_input.h"
#include "terrain/flow.h"
#include "terrain/flow_ops.h"
#include "terrain/sinks.h"
#include "terrain/terrain_runs.h"

namespace runs {

GridStatus flowDistance(RunIO& f, const char* sinkOut, const char* directionOut, const char* distanceOut,
                        double increment, int maxPasses, int verbose, FillMethod fill) {
  // The second sink method would not end with these; refuse them.
  const bool raise = fill == FillMethod::Raise;
  GridStatus s = raise ? refuseEndlessFillArguments(SinkMethod::Second, increment, maxPasses, verbose) : GRID_OK;
  if (s != GRID_OK) return s;
  Grid grid;
  if ((s = readElevation(f, grid, verbose)) != GRID_OK ||
      (raise && (s = refuseEndlessFillGrid(SinkMethod::Second, grid, 0, increment, verbose)) != GRID_OK))
    return s;
  if ((s = addFieldsStep(grid, 3, verbose)) != GRID_OK) return s;
  grid.copyField(1, 0);
  if (raise) steps::run(steps::kFill, [&] { checkThenRemoveSinks2(grid, 1, increment, maxPasses, verbose); });
  else if ((s = firstMethodSinkStep(grid, 1, increment, maxPasses, verbose, fill)) != GRID_OK) return s;
  if ((s = f.writeIfNamed(grid, 1, sinkOut, "Writing sink removed grid ...\n", "Error writing sink removed grid!",
                          verbose)) != GRID_OK)
    return s;
  steps::run(steps::kDirection, [&] { computeFlowDirections(grid, 1, 2, verbose); });
  if ((s = f.writeIfNamed(grid, 2, directionOut, "Writing flow direction grid ...\n",
                          "Error writing flow direction grid!", verbose)) != GRID_OK)
    return s;
  grid.fill(grid.nodata, 3);
  steps::run(steps::kDistance, [&] { computeDistances(grid, 2, 3, verbose); });
  f.announce("Writing distance to outlet grid grid ...\n", verbose);
  return f.write(grid, 3, distanceOut, "Error writing distance to outlet grid!", verbose);
}

}  // namespace runs

int32_t do_FlowDistance(const char* demName, const char* sinkName, const char* directionName,
                        const char* distanceName, int32_t inFormat, int32_t outFormat, double increment,
                        int32_t maxPasses, int32_t verbose) {
  return runOperation([&] {
    runio::TextRunIO files({runio::inputText(demName)}, inFormat, outFormat);
    return runs::flowDistance(files, sinkName, directionName, distanceName, increment, maxPasses, verbose);
  });
}
