// slope, curvature, hillshade and aspect: an elevation grid in, one derived grid
// out (or listed on standard output when no output name is given); do_Slope and
// do_Curvature run the first two on text grid files.
#include <string>

#include "grid/grid.h"
#include "grid/run_steps.h"
#include "grid/text_run_io.h"
#include "ops/message.h"
#include "ops/operation.h"
#include "terrain/elevation_input.h"
#include "terrain/relief.h"
#include "terrain/slope.h"
#include "terrain/terrain_runs.h"

namespace runs {

namespace {

// One grid computed from the elevations by `compute(grid, verbose)`, field 0 into
// field 1, on each cell's 3 x 3 neighbourhood: a stripe of rows at a time where the
// files can (a raster to a raster), otherwise on the whole grid.
template <typename Compute>
GridStatus derive(RunIO& f, const char* out, int verbose, const char* step, const char* computing,
                  const char* writing, const char* writeError, Compute compute) {
  const char* announce = "Reading elevation grid ...\n";
  const char* readError = "Error reading elevation grid!";
  const auto streamed = f.streamNeighbourhood(
      out, {announce, readError, computing, writing, writeError, step},
      [&](Grid& window, int firstRow, int rows) {
        const GridStatus s = refuseInfiniteElevations(window, 0, f.inputName(0).c_str(), 1, rows, firstRow);
        if (s == GRID_OK) compute(window, 0);
        return s;
      },
      verbose);
  if (streamed) return *streamed;
  Grid grid;
  GridStatus s = readElevation(f, grid, verbose, announce, readError);
  if (s != GRID_OK || (s = addFieldsStep(grid, 1, verbose)) != GRID_OK) return s;
  steps::run(step, [&] { compute(grid, verbose); });
  f.announce(writing, verbose);
  return f.write(grid, 1, out, writeError, verbose);
}

}  // namespace

GridStatus slope(RunIO& f, const char* out, int encoding, int verbose) {
  return derive(f, out, verbose, steps::kSlope, kComputingSlope, "Writing slope grid ...\n", "Error writing slope grid!",
                [&](Grid& g, int v) { computeSlope(g, 0, 1, encoding, v); });
}

GridStatus curvature(RunIO& f, const char* out, int verbose) {
  return derive(f, out, verbose, steps::kCurvature, kComputingCurvature, "Writing curvature grid ...\n",
                "Error writing curvature grid!", [&](Grid& g, int v) { computeCurvature(g, 0, 1, v); });
}

GridStatus hillshade(RunIO& f, const char* out, const HillshadeOptions& options, int verbose) {
  if (const char* refusal = hillshadeRefusal(options)) {
    printMessage((std::string("Error: hillshade: ") + refusal + "\n").c_str(), verbose);
    return GRID_BAD_ARGUMENT;
  }
  return derive(f, out, verbose, steps::kHillshade, kComputingHillshade, "Writing hillshade grid ...\n", "Error writing hillshade grid!",
                [&](Grid& g, int v) { computeHillshade(g, 0, 1, options, v); });
}

GridStatus aspect(RunIO& f, const char* out, double flatValue, int verbose) {
  return derive(f, out, verbose, steps::kAspect, kComputingAspect, "Writing aspect grid ...\n", "Error writing aspect grid!",
                [&](Grid& g, int v) { computeAspect(g, 0, 1, flatValue, v); });
}

}  // namespace runs

extern "C" TERRASTAB_API int16_t do_Slope(const char* demName, const char* slopeName, int16_t format,
                                          int16_t encoding, int16_t verbose) {
  return runOperation([&] {
    runio::TextRunIO files({runio::inputText(demName)}, format);
    return runs::slope(files, slopeName, encoding, verbose);
  });
}

extern "C" TERRASTAB_API int16_t do_Curvature(const char* demName, const char* curvatureName, int16_t format,
                                              int16_t verbose) {
  return runOperation([&] {
    runio::TextRunIO files({runio::inputText(demName)}, format);
    return runs::curvature(files, curvatureName, verbose);
  });
}
