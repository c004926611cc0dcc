// The stability operations: q/T from slope and area grids, and the pipelines that
// start from a bare elevation grid (sink removal, slope, specific catchment area,
// q/T) in one call.
#include "grid/grid.h"
#include "ops/message.h"
#include "ops/operation.h"
#include "stability/qovert.h"
#include "stability/qovert_ops.h"
#include "terrain/area.h"
#include "terrain/cell_size.h"
#include "terrain/elevation_input.h"
#include "terrain/sinks.h"
#include "terrain/slope.h"

namespace {

constexpr int kPipelinePasses = 100;
constexpr GridStatus kSinksRemain = 10;

// The model step of a pipeline: fills field 4 from the slope in field 2 and the
// area in field 3.
struct Cohesionless {
  double density, frictionAngle;
  void operator()(Grid& g, int verbose) const { computeQoverT(g, 2, 3, 4, 0, density, frictionAngle, verbose); }
};
struct Cohesive {
  double density, frictionAngle, soilDepth, cohesion;
  void operator()(Grid& g, int verbose) const {
    computeQoverTCohesive(g, 2, 3, 4, 0, density, frictionAngle, soilDepth, cohesion, verbose);
  }
};

template <typename Model>
GridStatus pipeline(const char* demName, const char* sinkName, const char* slopeName, const char* areaName,
                    const char* qtName, int format, double increment, Model model, int verbose) {
  // A name beginning with "!" skips the sink step; null runs it without writing.
  const bool skipSinks = sinkName != nullptr && sinkName[0] == '!';
  if (!skipSinks) {
    const GridStatus refused = refuseEndlessFillArguments(SinkMethod::First, increment, kPipelinePasses, verbose);
    if (refused != GRID_OK) return refused;
  }
  Grid grid;
  GridStatus s = readElevationStep(grid, demName, format, "Reading elevation grid ...\n",
                                   "Error reading elevation grid!", verbose);
  if (s != GRID_OK) return s;
  // Refused before any output: the area step could never finish with it.
  if ((s = refuseUnusableCellSize(grid, demName)) != GRID_OK) {
    printMessage("Error reading elevation grid!", verbose);
    return s;
  }
  if (!skipSinks && (s = refuseEndlessFillGrid(SinkMethod::First, grid, 0, increment, verbose)) != GRID_OK) return s;
  if ((s = addFieldsStep(grid, 4, verbose)) != GRID_OK) return s;
  grid.copyField(1, 0);
  if (!skipSinks) checkThenRemoveSinks(grid, 1, increment, kPipelinePasses, verbose);
  s = writeIfNamed(grid, skipSinks ? nullptr : sinkName, 1, format, "Writing sink removed grid ...\n",
                   "Error writing sink removed grid!", verbose);
  if (s != GRID_OK) return s;
  computeSlope(grid, 1, 2, 0, verbose);
  s = writeIfNamed(grid, slopeName, 2, format, "Writing slope grid ...\n", "Error writing slope grid!", verbose);
  if (s != GRID_OK) return s;
  int sinkResult = 0;
  if ((s = computeContributingArea(grid, 1, 3, 0, 1, &sinkResult, verbose)) != GRID_OK) {
    if (s == GRID_NO_MEMORY) printMessage("Insufficient memory!\n", verbose);  // not for a missing field
    return s;
  }
  s = writeIfNamed(grid, areaName, 3, format, "Writing area grid ...\n", "Error writing area grid!", verbose);
  if (s != GRID_OK) return s;
  model(grid, verbose);
  printMessage("Writing q/T grid ...\n", verbose);
  if ((s = writeOrList(grid, qtName, 4, format, "Error writing q/T grid!", verbose)) != GRID_OK) return s;
  // The check yields 0 for "sinks found" at a report level >= 0 and a count below it.
  const bool sinksRemain = verbose >= 0 ? sinkResult == 0 : sinkResult != 0;
  return sinksRemain ? kSinksRemain : GRID_OK;
}

}  // namespace

extern "C" TERRASTAB_API int16_t do_QoverT(const char* slopeName, const char* areaName, const char* qtName,
                                           int16_t format, int16_t encoding, float density, float frictionAngle,
                                           int16_t verbose) {
  return runOperation([&] {
    return qOverTFromFiles(slopeName, areaName, qtName, format, verbose, [&](Grid& grid) {
      computeQoverT(grid, 0, 1, 2, encoding, static_cast<double>(density), static_cast<double>(frictionAngle),
                    verbose);
    });
  });
}

extern "C" TERRASTAB_API int16_t do_Velkor(const char* demName, const char* sinkName, const char* slopeName,
                                           const char* areaName, const char* qtName, int16_t format, float increment,
                                           float density, float frictionAngle, int16_t verbose) {
  return runOperation([&] {
    return pipeline(demName, sinkName, slopeName, areaName, qtName, format, static_cast<double>(increment),
                    Cohesionless{static_cast<double>(density), static_cast<double>(frictionAngle)}, verbose);
  });
}

extern "C" TERRASTAB_API int16_t do_VelkorCF(const char* demName, const char* sinkName, const char* slopeName,
                                             const char* areaName, const char* qtName, int16_t format,
                                             float increment, float density, float frictionAngle, float soilDepth,
                                             float cohesion, int16_t verbose) {
  return runOperation([&] {
    return pipeline(demName, sinkName, slopeName, areaName, qtName, format, static_cast<double>(increment),
                    Cohesive{static_cast<double>(density), static_cast<double>(frictionAngle),
                             static_cast<double>(soilDepth), static_cast<double>(cohesion)},
                    verbose);
  });
}
