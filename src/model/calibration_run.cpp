/*
 * Calibrates the soil inputs of the q/T model for one run: it checks the request, reads terrain,
 * soil grids, inventory and zones into fields of one grid, and sorts the usable cells into groups.
 * The model code then builds the parameter sets and scores them on unions of those groups, and the
 * best set per zone, or for the whole grid, is picked from the score table. With cross-validation
 * each fold's best set is chosen on the other folds and judged on its own. If asked for, the q/T
 * grid of the best sets is written last, from the same fields. Every step that fails ends the run
 * with its status, so later steps can rely on earlier ones.
 */
#include "model/calibration_run.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "grid/grid.h"
#include "grid/run_scope.h"
#include "grid/run_steps.h"
#include "model/validation.h"
#include "ops/message.h"
#include "ops/operation.h"
#include "stability/qovert.h"
#include "stability/soil_domain.h"
#include "stability/soil_grids.h"
#include "stability/stability_runs.h"

namespace runs {

namespace {

using model::kSoilParameters;

const char* const kReadAnnounce[kSoilParameters] = {"Reading density grid ...\n", "Reading friction angle grid ...\n",
                                                    "Reading soil depth grid ...\n", "Reading cohesion grid ...\n"};
const char* const kReadError[kSoilParameters] = {"Error reading density grid!", "Error reading friction angle grid!",
                                                 "Error reading soil depth grid!", "Error reading cohesion grid!"};

// Density and friction angle (0 and 1) always take part; soil depth and cohesion only in the
// cohesive model, so a grid given for them otherwise is not even read.
bool used(const CalibrationRun& run, int p) { return run.plan.cohesive || p < 2; }

// The further inputs (soil grids, inventory, zones), each read into a field of its
// own added to `grid`, once the terrain's fields exist.
struct ExtraFields {
  // Field indices in the grid, where -1 means the parameter is not a grid. Indices are kept rather
  // than pointers because further fields are added after these.
  int soil[kSoilParameters] = {-1, -1, -1, -1};
  int inventory = -1, zones = -1;
  // One entry per cell, nonzero on a landslide; calibrate indexes it by cell number without
  // checking its size.
  std::vector<std::uint8_t> mask;
};

// The field index is set before the read, so it is also set when the read fails; callers must go
// by the status.
GridStatus readOne(RunIO& f, Grid& grid, int input, const char* announce, const char* error, int verbose,
                   int& field) {
  GridStatus s = addFieldsStep(grid, 1, verbose);
  if (s != GRID_OK) return s;
  field = grid.nfields() - 1;
  return f.read(grid, field, static_cast<std::size_t>(input), announce, error, verbose);
}

// Values outside a parameter's domain are settled before the rounding to single precision, and
// both happen before calibrate tests the cells for nodata, so a cell turned into nodata here drops
// out of the scoring.
GridStatus readExtras(RunIO& f, Grid& grid, const CalibrationRun& run, int verbose, ExtraFields& x) {
  GridStatus s = GRID_OK;
  for (int p = 0; p < kSoilParameters; ++p) {
    const model::ParameterValues& v = run.plan.parameters[p];
    if (!used(run, p) || v.kind != model::ParameterValues::Kind::Grid) continue;
    if ((s = readOne(f, grid, v.input, kReadAnnounce[p], kReadError[p], verbose, x.soil[p])) != GRID_OK) return s;
    const std::string& name = f.inputName(static_cast<std::size_t>(v.input));
    if ((s = stability::settleOutsideDomain(grid, x.soil[p], static_cast<stability::SoilProperty>(p), name.c_str(),
                                            run.invalidAsNodata)) != GRID_OK) {
      printMessage(kReadError[p], verbose);
      return s;
    }
    // As the q/T runs take a soil grid: rounded to single precision.
    model::roundToSingle(grid, x.soil[p]);
  }
  if (run.inventoryInput >= 0) {
    if ((s = readOne(f, grid, run.inventoryInput, "Reading inventory raster ...\n", "Error reading inventory!",
                     verbose, x.inventory)) != GRID_OK)
      return s;
    // A raster inventory takes precedence over the inventoryMask callback when a run carries both.
    x.mask = model::landslideMask(grid, x.inventory);
  } else if (run.inventoryMask) {
    printMessage("Rasterising inventory ...\n", verbose);
    if ((s = run.inventoryMask(grid, x.mask)) != GRID_OK) {
      printMessage("Error reading inventory!", verbose);
      return s;
    }
  }
  if (run.zonesInput >= 0 &&
      (s = readOne(f, grid, run.zonesInput, "Reading zone grid ...\n", "Error reading zone grid!", verbose, x.zones)) !=
          GRID_OK)
    return s;
  return GRID_OK;
}

// Mean, extremes and sample standard deviation (divisor n - 1): 0.7, 0.8 and 0.9 give mean 0.8 and
// sd 0.1. One value gives sd 0, and an empty list leaves the default Spread.
CalibrationResult::Spread spreadOf(const std::vector<double>& v) {
  CalibrationResult::Spread s;
  if (v.empty()) return s;
  double sum = 0.0;
  for (double x : v) sum += x;
  s.mean = sum / static_cast<double>(v.size());
  double squares = 0.0;
  for (double x : v) squares += (x - s.mean) * (x - s.mean);
  s.sd = v.size() > 1 ? std::sqrt(squares / static_cast<double>(v.size() - 1)) : 0.0;
  s.min = *std::min_element(v.begin(), v.end());
  s.max = *std::max_element(v.begin(), v.end());
  return s;
}

// The band (fold) of every column (or row) of the grid, by the rule of the header.
std::vector<std::int64_t> foldOfCells(const Grid& grid, const std::vector<char>& valid,
                                      const std::vector<std::uint8_t>& mask, int folds) {
  // Cuts the longer side of the grid into bands holding about equal numbers of landslide cells. A
  // line is never split, so a band's share is only as even as the lines allow.
  const std::size_t ncols = static_cast<std::size_t>(grid.ncols()), nrows = static_cast<std::size_t>(grid.nrows());
  const bool byColumn = ncols >= nrows;
  const std::size_t lines = byColumn ? ncols : nrows;
  std::vector<std::uint64_t> perLine(lines, 0);
  std::uint64_t total = 0;
  for (std::size_t k = 0; k < valid.size(); ++k)
    if (valid[k] && mask[k] != 0) {
      ++perLine[byColumn ? k % ncols : k / ncols];
      ++total;
    }
  std::vector<std::int64_t> bandOfLine(lines, 0);
  std::uint64_t before = 0;
  for (std::size_t l = 0; l < lines; ++l) {
    // The band follows from the landslide cells strictly before the line. With 3 folds and lines
    // holding 2, 0, 3 and 1 landslide cells, `before` is 0, 2, 2, 5 and the bands are 0, 1, 1, 2.
    const std::uint64_t band = total == 0 ? 0 : (static_cast<std::uint64_t>(folds) * before) / total;
    // Lines after the last landslide cell have before == total, which gives band == folds; the
    // clamp puts them in the last band.
    bandOfLine[l] = static_cast<std::int64_t>(std::min<std::uint64_t>(band, static_cast<std::uint64_t>(folds - 1)));
    before += perLine[l];
  }
  // Invalid cells keep -1, the negative group that makeCells leaves out.
  std::vector<std::int64_t> fold(valid.size(), -1);
  for (std::size_t k = 0; k < valid.size(); ++k)
    if (valid[k]) fold[k] = bandOfLine[byColumn ? k % ncols : k / ncols];
  return fold;
}

}  // namespace

// Returns the first reason the run cannot start, or an empty string. Zero folds means no
// cross-validation; a zone grid and folds exclude each other, which lets calibrate treat them as
// alternatives.
std::string calibrationRefusal(const CalibrationRun& run) {
  if (std::string why = model::planRefusal(run.plan); !why.empty()) return why;
  if (run.inventoryInput < 0 && !run.inventoryMask) return "an inventory is needed";
  if (run.folds == 1 || run.folds < 0) return "--cross-validate takes K of 2 or more blocks";
  if (run.folds > 0 && run.zonesInput >= 0)
    return "--cross-validate and --zones together are not offered: the blocks are cut over the whole grid, and a "
           "zone's share of the inventory may lie in fewer blocks than K; cross-validate each zone's area on its own";
  return {};
}

GridStatus calibrate(RunIO& f, const CalibrationRun& run, int verbose, CalibrationResult& result) {
  result = CalibrationResult{};
  if (const std::string refused = calibrationRefusal(run); !refused.empty()) {
    runscope::writef("Error: %s\n", refused.c_str());
    return GRID_BAD_ARGUMENT;
  }
  Grid grid;
  ExtraFields x;
  int sinkResult = 0;
  TerrainFields terrain;
  // Handed to the terrain step so the extra inputs are read once the terrain's fields exist; x is
  // filled when that step returns GRID_OK.
  const auto further = [&](Grid& g) { return readExtras(f, g, run, verbose, x); };
  GridStatus s = terrainOfEitherForm(f, grid, run.terrain, verbose, further, terrain, sinkResult);
  if (s != GRID_OK) return s;

  const std::size_t n = grid.cellCount();
  const double nd = grid.nodata;
  const double* slope = grid.data(terrain.slope);
  const double* area = grid.data(terrain.area);
  const double* soilGrids[kSoilParameters] = {nullptr, nullptr, nullptr, nullptr};
  for (int p = 0; p < kSoilParameters; ++p)
    if (x.soil[p] >= 0) soilGrids[p] = grid.data(x.soil[p]);
  // The cells every set is scored on: valid terrain and soil.
  std::vector<char> valid(n, 0);
  for (std::size_t k = 0; k < n; ++k) {
    bool ok = validValue(slope[k], nd) && validValue(area[k], nd);
    for (int p = 0; p < kSoilParameters && ok; ++p)
      if (soilGrids[p] != nullptr && !validValue(soilGrids[p][k], nd)) ok = false;
    valid[k] = ok ? 1 : 0;
    // Landslide cells lost to nodata are counted for the report, as they take no part in any
    // score.
    if (!ok && x.mask[k] != 0) ++result.inventoryOnNodata;
  }

  // The groups: zones, folds, or one.
  std::vector<std::int64_t> groupOfCell;
  // Without zones or folds, groupOfCell stays empty and the single id 0 stands for the whole grid.
  std::vector<std::int64_t> groupIds = {0};
  if (x.zones >= 0) {
    const double* z = grid.data(x.zones);
    // An ordered map, so groups are numbered by ascending zone value: zones 7, 3, 7 give zone 3
    // group 0 and zone 7 group 1.
    std::map<std::int64_t, std::int64_t> number;
    for (std::size_t k = 0; k < n; ++k) {
      if (!validValue(z[k], nd)) continue;
      // The bound stays below 2^53, where doubles still hold every whole number exactly and the
      // cast to int64 is defined. The negated comparison also rejects NaN.
      if (!(std::abs(z[k]) < 9.0e15) || z[k] != std::floor(z[k])) {
        runscope::writef("Error: the zone grid %s holds %.15g at row %zu, column %zu: zones are whole numbers\n",
                         f.inputName(static_cast<std::size_t>(run.zonesInput)).c_str(), z[k],
                         k / static_cast<std::size_t>(grid.ncols()), k % static_cast<std::size_t>(grid.ncols()));
        return GRID_BAD_DATA;
      }
      // The 0 is a placeholder; numbers are given only after the whole grid is scanned, when the
      // order of the values is known.
      number.emplace(static_cast<std::int64_t>(z[k]), 0);
    }
    groupIds.clear();
    for (auto& [value, g] : number) {
      g = static_cast<std::int64_t>(groupIds.size());
      groupIds.push_back(value);
    }
    groupOfCell.assign(n, -1);
    for (std::size_t k = 0; k < n; ++k) {
      if (!validValue(z[k], nd)) {
        if (valid[k]) ++result.cellsOutsideZones;
        if (valid[k] && x.mask[k] != 0) ++result.inventoryOnNodata;
        continue;
      }
      groupOfCell[k] = number[static_cast<std::int64_t>(z[k])];
    }
    result.zones = groupIds;
  } else if (run.folds > 0) {
    groupOfCell = foldOfCells(grid, valid, x.mask, run.folds);
    groupIds.clear();
    // The ids shown to the user count from 1, while the group numbers in groupOfCell count from 0.
    for (int k = 0; k < run.folds; ++k) groupIds.push_back(k + 1);
  }
  if (groupIds.empty()) {
    runscope::writef("Error: the zone grid %s holds no valid cell\n",
                     f.inputName(static_cast<std::size_t>(run.zonesInput)).c_str());
    return GRID_BAD_DATA;
  }

  printMessage("Preparing the cells ...\n", verbose);
  const model::CalibrationCells cells = model::makeCells(slope, area, nd, n, terrain.encoding, soilGrids, nd,
                                                         x.mask.data(), groupOfCell, groupIds);
  std::uint64_t slides = 0;
  for (const auto& g : cells.groups) slides += g.landslideEnd - g.first;
  // Both classes are needed for an AUC or a TPR - FPR. A grid without any usable cell also ends
  // here, through slides == 0.
  if (slides == 0 || slides == cells.size()) {
    runscope::writef("Error: the calibration cannot be scored: %s\n",
                     slides == 0 ? "the inventory has no landslide cell on a valid cell of the grid"
                                 : "every valid cell of the grid is a landslide cell: there is no other cell to "
                                   "compare with");
    return GRID_BAD_DATA;
  }
  // Each block must hold both classes, or its held-out scores would be NaN. If all landslide cells
  // share one line, 2 folds leave the second block with none and the run stops here.
  if (run.folds > 0)
    for (const auto& g : cells.groups)
      if (g.landslideEnd == g.first || g.landslideEnd == g.end) {
        runscope::writef("Error: cross-validation block %lld holds %s: take fewer blocks\n",
                         static_cast<long long>(g.id), g.landslideEnd == g.first ? "no landslide cell" : "no other cell");
        return GRID_BAD_DATA;
      }

  result.sets = model::makeSets(run.plan);
  const std::size_t groups = cells.groups.size();
  // With folds, union 0 is the whole grid, 1 + 2k the training cells of fold k and 2 + 2k its
  // held-out cells, so 3 folds make 7 unions. The indexing of `all` below depends on this order.
  std::vector<std::vector<std::size_t>> unions;
  if (run.folds > 0) {
    // The whole grid, then per fold its training cells and its held-out cells.
    std::vector<std::size_t> all;
    for (std::size_t g = 0; g < groups; ++g) all.push_back(g);
    unions.push_back(all);
    for (std::size_t k = 0; k < groups; ++k) {
      std::vector<std::size_t> training;
      for (std::size_t g = 0; g < groups; ++g)
        if (g != k) training.push_back(g);
      unions.push_back(training);
      unions.push_back({k});
    }
  } else {
    for (std::size_t g = 0; g < groups; ++g) unions.push_back({g});
  }
  if (verbose) {
    char text[160];
    std::snprintf(text, sizeof text, "Scoring %zu parameter sets on %zu cells ...\n", result.sets.size(), cells.size());
    printMessage(text, verbose);
  }
  const std::vector<model::Scores> all =
      steps::run(steps::kScoring, [&] { return model::scoreSets(cells, result.sets, run.plan.cohesive, unions); });
  const std::size_t u = unions.size();
  // With folds only union 0 goes into result.scores; otherwise there is one column per group.
  const std::size_t perSet = run.folds > 0 ? 1 : groups;
  result.scores.resize(result.sets.size() * perSet);
  for (std::size_t set = 0; set < result.sets.size(); ++set)
    for (std::size_t g = 0; g < perSet; ++g) result.scores[set * perSet + g] = all[set * u + g];
  for (std::size_t g = 0; g < perSet; ++g)
    result.best.push_back(model::bestIndex(result.scores, g, perSet, result.sets.size(), run.objective));
  if (run.folds > 0) {
    std::vector<double> heldOut, training;
    for (std::size_t k = 0; k < groups; ++k) {
      FoldReport r;
      r.fold = static_cast<int>(k + 1);
      const auto& g = cells.groups[k];
      r.cells = g.end - g.first;
      r.landslideCells = g.landslideEnd - g.first;
      // The choice sees the training column alone; the held-out score is then read for that same
      // set, so the held-out cells have no say in it.
      r.bestSet = model::bestIndex(all, 1 + 2 * k, u, result.sets.size(), run.objective);
      r.training = all[r.bestSet * u + 1 + 2 * k];
      r.heldOut = all[r.bestSet * u + 2 + 2 * k];
      training.push_back(r.training.objective(run.objective));
      heldOut.push_back(r.heldOut.objective(run.objective));
      result.folds.push_back(r);
    }
    result.training = spreadOf(training);
    result.heldOut = spreadOf(heldOut);
  }

  if (run.bestOut != nullptr) {
    if ((s = addFieldsStep(grid, 1, verbose)) != GRID_OK) return s;
    const int out = grid.nfields() - 1;
    double* q = grid.data(out);
    // Cells in no group are not visited below and stay nodata.
    std::fill(q, q + n, nd);
    // The pointers are fetched again because a field was added since they were taken.
    slope = grid.data(terrain.slope);
    area = grid.data(terrain.area);
    for (int p = 0; p < kSoilParameters; ++p)
      if (x.soil[p] >= 0) soilGrids[p] = grid.data(x.soil[p]);
    printMessage("Computing q/T of the best set ...\n", verbose);
    runscope::beginStep(steps::kQoverT);
    // Each cell as the q/T runs compute it (stability/qovert.h), with its group's best set.
    for (std::size_t g = 0; g < groups; ++g) {
      // With folds every block uses the whole grid's best set, the only entry in result.best; with
      // zones each group has its own.
      const auto& set = result.sets[result.best[run.folds > 0 ? 0 : g]];
      const auto& group = cells.groups[g];
      for (std::size_t j = group.first; j < group.end; ++j) {
        const std::size_t k = cells.index[j];
        double v[kSoilParameters];
        // Numbers are rounded to single precision here; grid values already were when read.
        for (int p = 0; p < kSoilParameters; ++p)
          v[p] = soilGrids[p] != nullptr ? soilGrids[p][k] : static_cast<double>(static_cast<float>(set[p]));
        q[k] = run.plan.cohesive ? ::qOverTCohesive(slope[k], area[k], terrain.encoding, v[0], v[1], v[2], v[3], nd)
                                 : ::qOverT(slope[k], area[k], terrain.encoding, v[0], v[1], nd);
      }
    }
    runscope::endStep();
    f.announce("Writing q/T grid ...\n", verbose);
    if ((s = f.write(grid, out, run.bestOut, "Error writing q/T grid!", verbose)) != GRID_OK) return s;
  }
  return run.terrain.fromElevation ? chainStatus(sinkResult, verbose) : GRID_OK;
}

}  // namespace runs
