// do_Slope and do_Curvature: an elevation grid in, one derived grid out (or listed
// on standard output when no output name is given).
#include "grid/grid.h"
#include "ops/message.h"
#include "ops/operation.h"
#include "terrain/slope.h"

namespace {

// The frame both operations share; `compute` fills field 1 from field 0.
template <typename Compute>
GridStatus deriveFromElevation(const char* demName, const char* outName, int format, int verbose,
                               const char* writingMessage, const char* writeError, Compute compute) {
  Grid grid;
  printMessage("Reading elevation grid ...\n", verbose);
  GridStatus s = grid.readGrid(demName, 0, format);
  if (s != GRID_OK) {
    printMessage("Error reading elevation grid!", verbose);
    return s;
  }
  if ((s = grid.addField(-1)) != GRID_OK) {
    printMessage("Insufficient memory!\n", verbose);
    return s;
  }
  compute(grid);
  printMessage(writingMessage, verbose);
  s = outName != nullptr ? grid.writeGrid(outName, 1, format, 0.0, 0.0) : grid.list(1, format, 0.0, 0.0);
  if (s != GRID_OK) {
    printMessage(writeError, verbose);
    return s;
  }
  return GRID_OK;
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
