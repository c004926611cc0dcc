// The sink operations: check an elevation grid for sinks, and write a sink-free
// copy by either method.
#include <climits>

#include "grid/grid.h"
#include "ops/message.h"
#include "ops/operation.h"
#include "terrain/elevation_input.h"
#include "terrain/sinks.h"

namespace {

// Reads the elevation grid into field 0, announcing it.
GridStatus readElevation(Grid& grid, const char* name, int format, int verbose) {
  return readElevationStep(grid, name, format, "Reading elevation grid ...\n", "Error reading elevation grid!",
                           verbose);
}

// Field 1 as the copy of field 0 that the removal works on.
GridStatus addWorkingCopy(Grid& grid, int verbose) {
  const GridStatus s = grid.addField(0);
  if (s != GRID_OK) printMessage("Insufficient memory!\n", verbose);
  return s;
}

// Writes field 1 to its file, or lists it when there is no output name.
GridStatus writeResult(Grid& grid, const char* outName, int format, int verbose) {
  printMessage("Writing elevation grid ...\n", verbose);
  return writeOrList(grid, outName, 1, format, "Error writing sink removed grid!", verbose);
}

}  // namespace

extern "C" TERRASTAB_API int16_t do_CheckSinks(const char* demName, int16_t format, int16_t verbose) {
  return runOperation([&]() -> GridStatus {
    Grid grid;
    const GridStatus s = readElevation(grid, demName, format, verbose);
    if (s != GRID_OK) return s;
    // A count (negative verbose) beyond the 16-bit result stays a positive count.
    const int result = checkForSinks(grid, 0, verbose);
    return static_cast<GridStatus>(result > INT16_MAX ? INT16_MAX : result);
  });
}

extern "C" TERRASTAB_API int16_t do_RemoveSinks(const char* demName, const char* outName, int16_t format,
                                                float increment, int16_t maxPasses, int16_t verbose) {
  return runOperation([&]() -> GridStatus {
    const double fillIncrement = static_cast<double>(increment);
    GridStatus s = refuseEndlessFillArguments(SinkMethod::First, fillIncrement, maxPasses, verbose);
    if (s != GRID_OK) return s;
    Grid grid;
    if ((s = readElevation(grid, demName, format, verbose)) != GRID_OK ||
        (s = refuseEndlessFillGrid(SinkMethod::First, grid, 0, fillIncrement, verbose)) != GRID_OK)
      return s;
    if ((s = addWorkingCopy(grid, verbose)) != GRID_OK) return s;
    checkThenRemoveSinks(grid, 1, fillIncrement, maxPasses, verbose);
    return writeResult(grid, outName, format, verbose);
  });
}

extern "C" TERRASTAB_API int16_t do_RemoveSinks2(const char* demName, const char* outName, int32_t inFormat,
                                                 int32_t outFormat, double increment, int32_t maxPasses,
                                                 int32_t verbose) {
  return runOperation([&]() -> GridStatus {
    GridStatus s = refuseEndlessFillArguments(SinkMethod::Second, increment, maxPasses, verbose);
    if (s != GRID_OK) return s;
    Grid grid;
    if ((s = readElevation(grid, demName, inFormat, verbose)) != GRID_OK ||
        (s = refuseEndlessFillGrid(SinkMethod::Second, grid, 0, increment, verbose)) != GRID_OK)
      return s;
    if ((s = addWorkingCopy(grid, verbose)) != GRID_OK) return s;
    checkThenRemoveSinks2(grid, 1, increment, maxPasses, verbose);
    return writeResult(grid, outName, outFormat, verbose);
  });
}
