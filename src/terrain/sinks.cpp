// Sinks by either method (terrain/sink_fill.h holds the scan and fill both share;
// each call picks the method's instance once). Removal raises each sink to just
// above its lowest neighbour and fills around it, in passes until a pass meets
// none. Also the argument and grid checks that every operation running a sink step
// shares.
#include "terrain/sinks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "grid/grid.h"
#include "grid/run_scope.h"
#include "ops/message.h"
#include "terrain/sink_fill.h"

using sinkfill::AllNeighboursValid;
using sinkfill::ValidNeighboursOnly;

namespace {

// The report levels of the two checks are those that sinks.h lists.
int checkForSinksFirst(Grid& g, int field, int level) {
  // Levels at or below -2 mirror the positive ones shifted by one: -3 selects the same lines as 2.
  // Level -1 is as silent as 0 but still scans the whole field, because only level 0 asks for the
  // early stop.
  const bool summary = level >= 1 || level <= -2;
  const bool progress = level >= 2 || level <= -3;
  const bool perSink = level >= 3 || level <= -4;
  const long long count = sinkfill::countSinks<AllNeighboursValid>(
      g, field, level == 0, progress, perSink ? "Sink found in elevation grid at(" : nullptr);
  if (level == 0 && count != 0) return 0;
  if (progress) runscope::write("\n");
  // Zero has opposite meanings on the two sides: for a negative level it is the count of a field
  // without sinks, for the others it means that sinks were found. Callers must know the sign of
  // the level to read the result.
  if (count == 0) return level >= 0 ? 1 : 0;
  if (summary) runscope::writef("checkForSinks: %lld sinks found in elevation grid!\n", count);
  return level >= 0 ? 0 : sinkfill::clampCount(count);
}

int checkForSinksSecond(Grid& g, int field, int level) {
  const bool progress = level >= 2;
  const bool perSink = level == 3;
  const long long count = sinkfill::countSinks<ValidNeighboursOnly>(
      g, field, level == 0, progress, perSink ? "Sink found in elevation grid at (" : nullptr);
  if (level == 0 && count != 0) return 0;
  if (progress) runscope::write("\n");
  if (count == 0) return 1;
  // No level test is needed here: level 0 with sinks has already returned, so every level that
  // gets this far prints the summary.
  runscope::writef("checkForSinks2: %lld sinks found in elevation grid!\n", count);
  return 0;
}

}  // namespace

int isSink(Grid& g, int i, int j, int field, SinkMethod method) {
  const sinkfill::FieldView f(g, field);
  const bool sink = method == SinkMethod::Second ? ValidNeighboursOnly::isSink(f, i, j)
                                                 : AllNeighboursValid::isSink(f, i, j);
  return sink ? 1 : 0;
}

double lowestNeighbour(Grid& g, int i, int j, int field) {
  return sinkfill::lowestNeighbour(sinkfill::FieldView(g, field), i, j);
}

// The result depends on the method as well as the level. If the scan counts five sinks at level
// -1, the first method returns 5 and the second returns 0.
int checkForSinks(Grid& g, int field, int level, SinkMethod method) {
  return method == SinkMethod::Second ? checkForSinksSecond(g, field, level) : checkForSinksFirst(g, field, level);
}

int removeSinksPass(Grid& g, double increment, int recursive, int field, int level, SinkMethod method) {
  return sinkfill::clampCount(
      method == SinkMethod::Second
          ? sinkfill::removeSinksPass<ValidNeighboursOnly>(g, increment, recursive, field, level)
          : sinkfill::removeSinksPass<AllNeighboursValid>(g, increment, recursive, field, level));
}

void fillAround(Grid& g, int i, int j, double increment, int field, SinkMethod method) {
  if (method == SinkMethod::Second)
    sinkfill::fillAround<ValidNeighboursOnly>(g, field, i, j, increment);
  else
    sinkfill::fillAround<AllNeighboursValid>(g, field, i, j, increment);
}

void removeSinks(Grid& g, double increment, int maxPasses, int recursive, int field, int verbose,
                 SinkMethod method) {
  if (method == SinkMethod::Second)
    sinkfill::removeSinks<ValidNeighboursOnly>(g, increment, maxPasses, recursive, field, verbose);
  else
    sinkfill::removeSinks<AllNeighboursValid>(g, increment, maxPasses, recursive, field, verbose);
}

namespace {

// The sink check before a fill, as its share of the fill's step.
int checkedSinks(Grid& grid, int field, int verbose, SinkMethod method) {
  // The part is a local object, so it is destroyed on return, before either caller opens its own
  // part for the remaining 0.1 to 1.0 of the step.
  const runscope::Part check(0.0, kSinkCheckShare);
  return checkForSinks(grid, field, verbose, method);
}

}  // namespace

void checkThenRemoveSinks(Grid& grid, int field, double increment, int maxPasses, int verbose) {
  // With three sinks, verbose -1 yields 3 and verbose 1 yields 0, and both must start the removal.
  // Without sinks the same levels yield 0 and 1.
  const int found = checkedSinks(grid, field, verbose, SinkMethod::First);
  // A negative level makes the check count the sinks; otherwise 0 means "some".
  const bool hasSinks = verbose < 0 ? found != 0 : found == 0;
  const runscope::Part passes(kSinkCheckShare, 1.0);
  if (hasSinks) removeSinks(grid, increment, maxPasses, 1, field, verbose, SinkMethod::First);
}

void checkThenRemoveSinks2(Grid& grid, int field, double increment, int maxPasses, int verbose) {
  const bool hasSinks = checkedSinks(grid, field, verbose, SinkMethod::Second) == 0;
  const runscope::Part passes(kSinkCheckShare, 1.0);
  if (hasSinks) removeSinks(grid, increment, maxPasses, 1, field, verbose, SinkMethod::Second);
}

// A NaN already fails the comparison; isfinite is there for positive infinity, which passes it.
bool fillIncrementValid(double increment) { return increment > 0.0 && std::isfinite(increment); }

bool maxPassesValid(int maxPasses) { return maxPasses >= 0; }

bool incrementRaisesElevations(const Grid& grid, int field, double increment) {
  const double* v = grid.data(field);
  if (v == nullptr) return true;
  // Starting from 0 lets a field without valid cells pass for any positive increment, since 0 +
  // increment is above 0.
  double largest = 0.0;
  const std::size_t n = grid.cellCount();
  for (std::size_t k = 0; k < n; ++k)
    if (validValue(v[k], grid.nodata)) largest = std::max(largest, std::fabs(v[k]));
  // Example: a largest magnitude of 5e15 gives a top of 1e16, where neighbouring doubles are 2
  // apart. Adding 0.5 rounds back to 1e16, so the result is false, while an increment of 4 passes.
  // A doubling that overflows to infinity also gives false.
  const double top = 2.0 * largest;
  return top + increment > top;
}

bool nodataBelowElevations(const Grid& grid, int field, double increment) {
  const double* v = grid.data(field);
  if (v == nullptr) return true;
  const double nodata = grid.nodata;
  // With nodata -9999 and increment 0.5 the outlets lie at -9998.5. A valid cell at -9998.7 is
  // above nodata but below that level, so the grid fails. An elevation equal to the outlet level
  // fails too.
  const double outlet = nodata + increment;
  const std::size_t n = grid.cellCount();
  for (std::size_t k = 0; k < n; ++k) {
    // Written so that a NaN nodata value fails against every valid cell.
    if (validValue(v[k], nodata) && !(nodata < v[k] && outlet < v[k])) return false;
  }
  return true;
}

GridStatus refuseEndlessFillArguments(SinkMethod method, double increment, int maxPasses, int verbose) {
  // The increment is judged first, so a call with both arguments bad reports only the increment.
  // The first method accepts a negative maximum, which means no limit.
  const char* refusal = !fillIncrementValid(increment)                                  ? kBadFillIncrementMessage
                        : method == SinkMethod::Second && !maxPassesValid(maxPasses) ? kBadMaxPassesMessage
                                                                                      : nullptr;
  if (refusal == nullptr) return GRID_OK;
  printMessage(refusal, verbose);
  return GRID_BAD_ARGUMENT;
}

GridStatus refuseEndlessFillGrid(SinkMethod method, const Grid& grid, int field, double increment, int verbose) {
  // The nodata test comes first and decides the message when both fail; the absorption test
  // applies to both methods. removeWith runs this on field 0 before it adds the working copy, so a
  // refused grid is never copied or filled.
  const char* refusal = method == SinkMethod::Second && !nodataBelowElevations(grid, field, increment) ? kNodataNotBelowMessage
                        : !incrementRaisesElevations(grid, field, increment)               ? kIncrementTooSmallMessage
                                                                                            : nullptr;
  if (refusal == nullptr) return GRID_OK;
  printMessage(refusal, verbose);
  return GRID_BAD_ARGUMENT;
}
