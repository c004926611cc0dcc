// The sink operations: check an elevation grid for sinks, and write a sink-free
// copy by either method; do_CheckSinks, do_RemoveSinks and do_RemoveSinks2 run
// them on text grid files.
#include <algorithm>
#include <climits>

#include "grid/grid.h"
#include "grid/run_steps.h"
#include "grid/text_run_io.h"
#include "ops/message.h"
#include "ops/operation.h"
#include "terrain/elevation_input.h"
#include "terrain/priority_flood.h"
#include "terrain/sinks.h"
#include "terrain/terrain_runs.h"

namespace runs {

namespace {

// The first method's sink step on `field` by the chosen fill. The priority flood
// needs no refusal of an absorbed increment: it then takes the next double up.
GridStatus sinkStep(Grid& grid, int field, double increment, int maxPasses, int verbose, FillMethod fill) {
  return steps::run(steps::kFill, [&] {
    if (fill == FillMethod::Raise) {
      checkThenRemoveSinks(grid, field, increment, maxPasses, verbose);
      return GridStatus{GRID_OK};
    }
    const GridStatus s = checkThenFloodFill(grid, field, increment, verbose);
    if (s == GRID_NO_MEMORY) printMessage("Insufficient memory!\n", verbose);
    return s;
  });
}

GridStatus removeWith(RunIO& f, const char* out, double increment, int maxPasses, int verbose, SinkMethod method,
                      FillMethod fill) {
  GridStatus s = refuseEndlessFillArguments(method, increment, maxPasses, verbose);
  if (s != GRID_OK) return s;
  Grid grid;
  if ((s = readElevation(f, grid, verbose)) != GRID_OK ||
      (fill == FillMethod::Raise && (s = refuseEndlessFillGrid(method, grid, 0, increment, verbose)) != GRID_OK))
    return s;
  // Field 1: the copy of field 0 that the removal works on.
  if ((s = grid.addField(0)) != GRID_OK) {
    printMessage("Insufficient memory!\n", verbose);
    return s;
  }
  if (method == SinkMethod::First) {
    if ((s = sinkStep(grid, 1, increment, maxPasses, verbose, fill)) != GRID_OK) return s;
  } else {
    steps::run(steps::kFill, [&] { checkThenRemoveSinks2(grid, 1, increment, maxPasses, verbose); });
  }
  f.announce("Writing elevation grid ...\n", verbose);
  return f.write(grid, 1, out, "Error writing sink removed grid!", verbose);
}

}  // namespace

GridStatus checkSinks(RunIO& f, int verbose) {
  Grid grid;
  const GridStatus s = readElevation(f, grid, verbose);
  if (s != GRID_OK) return s;
  // A count (negative verbose) beyond the 16-bit result stays a positive count.
  runscope::beginStep(steps::kSinkCheck);
  const int result = checkForSinks(grid, 0, verbose);
  runscope::endStep();
  return static_cast<GridStatus>(std::min(result, INT16_MAX));
}

GridStatus removeSinks(RunIO& f, const char* out, double increment, int maxPasses, int verbose, FillMethod fill) {
  return removeWith(f, out, increment, maxPasses, verbose, SinkMethod::First, fill);
}

GridStatus removeSinks2(RunIO& f, const char* out, double increment, int maxPasses, int verbose) {
  return removeWith(f, out, increment, maxPasses, verbose, SinkMethod::Second, FillMethod::Raise);
}

// Shared with the pipelines and flow-distance.
GridStatus firstMethodSinkStep(Grid& grid, int field, double increment, int maxPasses, int verbose, FillMethod fill) {
  return sinkStep(grid, field, increment, maxPasses, verbose, fill);
}

}  // namespace runs

extern "C" TERRASTAB_API int16_t do_CheckSinks(const char* demName, int16_t format, int16_t verbose) {
  return runOperation([&] {
    runio::TextRunIO files({runio::inputText(demName)}, format);
    return runs::checkSinks(files, verbose);
  });
}

extern "C" TERRASTAB_API int16_t do_RemoveSinks(const char* demName, const char* outName, int16_t format,
                                                float increment, int16_t maxPasses, int16_t verbose) {
  return runOperation([&] {
    runio::TextRunIO files({runio::inputText(demName)}, format);
    return runs::removeSinks(files, outName, static_cast<double>(increment), maxPasses, verbose);
  });
}

extern "C" TERRASTAB_API int16_t do_RemoveSinks2(const char* demName, const char* outName, int32_t inFormat,
                                                 int32_t outFormat, double increment, int32_t maxPasses,
                                                 int32_t verbose) {
  return runOperation([&] {
    runio::TextRunIO files({runio::inputText(demName)}, inFormat, outFormat);
    return runs::removeSinks2(files, outName, increment, maxPasses, verbose);
  });
}
