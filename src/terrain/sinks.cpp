// Sinks, first method: a sink is a valid cell with eight valid neighbours, none of
// them lower. Removal raises each sink to just above its lowest neighbour and
// fills around it, in passes until a pass meets none. Also the argument and grid
// checks that every operation running a sink step shares.
#include "terrain/sinks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "grid/grid.h"
#include "grid/run_scope.h"
#include "ops/message.h"
#include "terrain/sink_fill.h"

using sinkfill::AllNeighboursValid;

int Grid::isSink(int i, int j, int field) {
  return AllNeighboursValid::isSink(sinkfill::FieldView(*this, field), i, j) ? 1 : 0;
}

double Grid::lowestNeighbour(int i, int j, int field) {
  return sinkfill::lowestNeighbour(sinkfill::FieldView(*this, field), i, j);
}

// The report level chooses the lines and the result:
//   level 0: 0 at the first sink (the scan stops there), 1 for none; no lines;
//   level k >= 1: 0 or 1; summary from 1, progress from 2, a line per sink from 3;
//   level -(k + 1): the lines of level k, and the number of sinks as the result.
int Grid::checkForSinks(int field, int level) {
  const bool summary = level >= 1 || level <= -2;
  const bool progress = level >= 2 || level <= -3;
  const bool perSink = level >= 3 || level <= -4;
  const long long count = sinkfill::countSinks<AllNeighboursValid>(
      *this, field, level == 0, progress, perSink ? "Sink found in elevation grid at(" : nullptr);
  if (level == 0 && count != 0) return 0;
  if (progress) runscope::write("\n");
  if (count == 0) return level >= 0 ? 1 : 0;
  if (summary) runscope::writef("checkForSinks: %lld sinks found in elevation grid!\n", count);
  return level >= 0 ? 0 : sinkfill::clampCount(count);
}

int Grid::removeSinksPass(double increment, int recursive, int field, int level) {
  return sinkfill::clampCount(
      sinkfill::removeSinksPass<AllNeighboursValid>(*this, increment, recursive, field, level));
}

void Grid::fillAround(int i, int j, double increment, int field) {
  sinkfill::fillAround<AllNeighboursValid>(*this, field, i, j, increment);
}

void Grid::removeSinks(double increment, int maxPasses, int recursive, int field, int verbose) {
  sinkfill::removeSinks<AllNeighboursValid>(*this, increment, maxPasses, recursive, field, verbose);
}

void checkThenRemoveSinks(Grid& grid, int field, double increment, int maxPasses, int verbose) {
  const int found = grid.checkForSinks(field, verbose);
  // A negative level makes the check count the sinks; otherwise 0 means "some".
  const bool hasSinks = verbose < 0 ? found != 0 : found == 0;
  if (hasSinks) grid.removeSinks(increment, maxPasses, 1, field, verbose);
}

bool fillIncrementValid(double increment) { return increment > 0.0 && std::isfinite(increment); }

bool maxPassesValid(int maxPasses) { return maxPasses >= 0; }

bool incrementRaisesElevations(const Grid& grid, int field, double increment) {
  const double* v = grid.data(field);
  if (v == nullptr) return true;
  double largest = 0.0;
  const std::size_t n = grid.cellCount();
  for (std::size_t k = 0; k < n; ++k)
    if (validValue(v[k], grid.nodata)) largest = std::max(largest, std::fabs(v[k]));
  const double top = 2.0 * largest;
  return top + increment > top;
}

bool nodataBelowElevations(const Grid& grid, int field, double increment) {
  const double* v = grid.data(field);
  if (v == nullptr) return true;
  const double nodata = grid.nodata;
  const double outlet = nodata + increment;
  const std::size_t n = grid.cellCount();
  for (std::size_t k = 0; k < n; ++k) {
    // Written so that a NaN nodata value fails against every valid cell.
    if (validValue(v[k], nodata) && !(nodata < v[k] && outlet < v[k])) return false;
  }
  return true;
}

GridStatus refuseEndlessFillArguments(SinkMethod method, double increment, int maxPasses, int verbose) {
  const char* refusal = !fillIncrementValid(increment)                                  ? kBadFillIncrementMessage
                        : method == SinkMethod::Second && !maxPassesValid(maxPasses) ? kBadMaxPassesMessage
                                                                                      : nullptr;
  if (refusal == nullptr) return GRID_OK;
  printMessage(refusal, verbose);
  return GRID_BAD_ARGUMENT;
}

GridStatus refuseEndlessFillGrid(SinkMethod method, const Grid& grid, int field, double increment, int verbose) {
  const char* refusal = method == SinkMethod::Second && !nodataBelowElevations(grid, field, increment) ? kNodataNotBelowMessage
                        : !incrementRaisesElevations(grid, field, increment)               ? kIncrementTooSmallMessage
                                                                                            : nullptr;
  if (refusal == nullptr) return GRID_OK;
  printMessage(refusal, verbose);
  return GRID_BAD_ARGUMENT;
}
