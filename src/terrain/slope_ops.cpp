// do_Slope and do_Curvature: an elevation grid in, one derived grid out (or listed
// on standard output when no output name is given).
#include "grid/grid.h"
#include "ops/message.h"
#include "ops/operation.h"
#include "terrain/elevation_input.h"
#include "terrain/slope.h"

namespace {

// The frame both operations share; `compute` fills field 1 from field 0.
template <typename Compute>
GridStatus deriveFromElevation(const char* demName, const char* outName, int format, int verbose,
                               const char* writingMessage, const char* writeError, Compute compute) {
  Grid grid;
  GridStatus s = readElevationStep(grid, demName, format, "Reading elevation grid ...\n",
                                   "Error reading elevation grid!", verbose);
  if (s != GRID_OK || (s = addFieldsStep(grid, 1, verbose)) != GRID_OK) return s;
  compute(grid);
  printMessage(writingMessage, verbose);
  return writeOrList(grid, outName, 1, format, writeError, verbose);
}

}  // namespace

extern "C" TERRASTAB_API int16_t do_Slope(const char* demName, const char* slopeName, int16_t format,
                                          int16_t encoding, int16_t verbose) {
  return runOperation([&]() -> GridStatus {
    return deriveFromElevation(demName, slopeName, format, verbose, "Writing slope grid ...\n",
                               "Error writing slope grid!",
                               [&](Grid& grid) { computeSlope(grid, 0, 1, encoding, verbose); });
  });
}

extern "C" TERRASTAB_API int16_t do_Curvature(const char* demName, const char* curvatureName, int16_t format,
                                              int16_t verbose) {
  return runOperation([&]() -> GridStatus {
    return deriveFromElevation(demName, curvatureName, format, verbose, "Writing curvature grid ...\n",
                               "Error writing curvature grid!",
                               [&](Grid& grid) { computeCurvature(grid, 0, 1, verbose); });
  });
}
