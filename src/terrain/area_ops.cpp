// area: the contributing-area grid of a sink-free elevation grid; do_Area runs it
// on text grid files.
#include "grid/grid.h"
#include "grid/run_steps.h"
#include "grid/text_run_io.h"
#include "ops/message.h"
#include "ops/operation.h"
#include "terrain/area.h"
#include "terrain/cell_size.h"
#include "terrain/elevation_input.h"
#include "terrain/terrain_runs.h"

namespace runs {

namespace {
// The operation's own result when the sink check was asked for and found sinks.
constexpr GridStatus kSinksFound = 10;
}  // namespace

GridStatus area(RunIO& f, const char* out, int noDivide, int checkSinks, int verbose) {
  Grid grid;
  GridStatus s = readElevation(f, grid, verbose, "Reading sink removed grid ...\n", "Error reading sink removed grid!");
  if (s != GRID_OK) return s;
  // A cell size whose square leaves the doubles would never let the area finish.
  if ((s = refuseUnusableCellSize(grid, f.inputName(0).c_str())) != GRID_OK) {
    printMessage("Error reading sink removed grid!", verbose);
    return s;
  }
  if ((s = addFieldsStep(grid, 1, verbose)) != GRID_OK) return s;
  // The check's answer: with a report level of 0 or more it is 1 for a sink-free
  // grid and 0 otherwise; with a negative level it is the number of sinks.
  int sinkResult = verbose < 0 ? 0 : 1;
  if ((s = steps::run(steps::kArea, [&] {
         return computeContributingArea(grid, 0, 1, noDivide, checkSinks, &sinkResult, verbose);
       })) != GRID_OK) {
    if (s == GRID_NO_MEMORY) printMessage("Insufficient memory!\n", verbose);  // not for a missing field
    return s;
  }
  f.announce("Writing area grid ...\n", verbose);
  if ((s = f.write(grid, 1, out, "Error writing area grid!", verbose)) != GRID_OK) return s;
  if (checkSinks == 0) return GRID_OK;
  const bool sinks = verbose >= 0 ? sinkResult == 0 : sinkResult != 0;
  return sinks ? kSinksFound : GRID_OK;
}

}  // namespace runs

extern "C" TERRASTAB_API int16_t do_Area(const char* demName, const char* areaName, int16_t format,
                                         int16_t noDivide, int16_t checkSinks, int16_t verbose) {
  return runOperation([&] {
    runio::TextRunIO files({runio::inputText(demName)}, format);
    return runs::area(files, areaName, noDivide, checkSinks, verbose);
  });
}
