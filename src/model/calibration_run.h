#pragma once
// The calibration run (model/calibration.h), written once on the run model
// (grid/run_io.h) for every front end: the terrain from slope and area grids
// (inputs 0 and 1) or from an elevation grid (input 0) through the pipelines'
// terrain steps, computed once; the soil grids, the inventory and the zones as
// further inputs of the run's files; every set of the search scored on the same
// cells; the best set's log10(q/T) map written when named.
//
// Calibration regions (zones): the valid integer cells of the zone grid; each zone
// is searched and scored on its own cells alone, and the map takes each zone's best
// set on its cells (cells outside every zone are nodata there).
//
// Cross-validation in K spatial blocks: the grid is cut across its longer side
// (columns when it is at least as wide as tall, else rows) into K bands of whole
// columns (rows); a column goes to band floor(K * L / N), L the landslide cells
// of the columns before it and N all landslide cells (the last band takes the
// columns after the last landslide), so each band holds about 1/K of the inventory
// and a landslide is cut only where a band ends. Fold k holds out band k: the best
// set on the other bands (training) is scored on band k (held out).
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "grid/run_io.h"
#include "grid/status.h"
#include "model/calibration.h"
#include "terrain/terrain_runs.h"

namespace runs {

struct CalibrationRun {
  model::SearchPlan plan;
  model::Objective objective = model::Objective::Auc;

  // The inventory: a raster mask among the run's inputs (valid non-zero cells are
  // landslide cells), or a mask of the first input's cells that the front end makes
  // (a vector file burnt on the grid's cells: it knows the grid's place).
  int inventoryInput = -1;
  std::function<GridStatus(const Grid& grid, std::vector<std::uint8_t>& mask)> inventoryMask;
  int zonesInput = -1;  // -1: no zones
  int folds = 0;        // 0: no cross-validation; else 2 or more

  // As the probability run: slope and area grids, or an elevation grid through the
  // pipelines' steps (sinkOut "!" skips the sink step) and their named outputs.
  TerrainForm terrain;
  bool invalidAsNodata = false;

  const char* bestOut = nullptr;  // the best set's log10(q/T); null: not made
};

struct FoldReport {
  int fold = 0;
  std::uint64_t cells = 0, landslideCells = 0;  // held out
  std::size_t bestSet = 0;                      // best on the training cells
  model::Scores training, heldOut;
};

struct CalibrationResult {
  std::vector<std::array<double, model::kSoilParameters>> sets;
  // The zones' values in increasing order (empty without zones: one group of every cell).
  std::vector<std::int64_t> zones;
  // scores[set * groups + g], groups = max(1, zones.size()).
  std::vector<model::Scores> scores;
  std::vector<std::size_t> best;  // per group
  std::vector<FoldReport> folds;
  // The objective held out and on the training cells over the folds: mean, standard
  // deviation (n - 1), smallest and largest.
  struct Spread {
    double mean = 0.0, sd = 0.0, min = 0.0, max = 0.0;
  } heldOut, training;
  std::uint64_t inventoryOnNodata = 0;  // inventory cells on cells left out (nodata terrain or soil)
  std::uint64_t cellsOutsideZones = 0;  // valid terrain cells without a zone
  std::size_t groups() const { return zones.empty() ? 1 : zones.size(); }
};

// Why the run cannot be made, as a usage error says it (empty: it can).
std::string calibrationRefusal(const CalibrationRun& run);

// The run. Refused runs print the reason and return GRID_BAD_ARGUMENT before
// reading anything; an inventory without a landslide cell on the valid cells (or
// with every valid cell one), a zone grid with a value that is no whole number, a
// fold without landslide cells: GRID_BAD_DATA with the reason, nothing written.
// From an elevation grid, 10 when the elevation used for the area still held sinks.
GridStatus calibrate(RunIO& f, const CalibrationRun& run, int verbose, CalibrationResult& result);

}  // namespace runs
