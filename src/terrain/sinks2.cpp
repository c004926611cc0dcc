// Sinks, second method: cells on the edge of the grid or next to nodata can be
// sinks too, judged against their valid neighbours only. The lowest neighbour still
// reads all eight values, nodata included, so such a sink drops to the nodata value
// plus the increment and becomes an outlet. Scan, fill and passes are those of the
// first method (terrain/sink_fill.h).
#include <cstdio>

#include "grid/grid.h"
#include "grid/run_scope.h"
#include "terrain/sink_fill.h"
#include "terrain/sinks.h"

using sinkfill::ValidNeighboursOnly;

int Grid::isSink2(int i, int j, int field) {
  return ValidNeighboursOnly::isSink(sinkfill::FieldView(*this, field), i, j) ? 1 : 0;
}

// The report level chooses the lines; the result is always 0 (sinks found) or 1:
//   level 0: 0 at the first sink (the scan stops there), no lines;
//   level 1 and any negative level: the summary only;
//   level 2 and 4 or more: summary and progress; level 3: also a line per sink.
int Grid::checkForSinks2(int field, int level) {
  const bool progress = level >= 2;
  const bool perSink = level == 3;
  const long long count = sinkfill::countSinks<ValidNeighboursOnly>(
      *this, field, level == 0, progress, perSink ? "Sink found in elevation grid at (" : nullptr);
  if (level == 0 && count != 0) return 0;
  if (progress) runscope::write("\n");
  if (count == 0) return 1;
  runscope::writef("checkForSinks2: %lld sinks found in elevation grid!\n", count);
  return 0;
}

int Grid::removeSinksPass2(double increment, int recursive, int field, int level) {
  return sinkfill::clampCount(
      sinkfill::removeSinksPass<ValidNeighboursOnly>(*this, increment, recursive, field, level));
}

void Grid::fillAround2(int i, int j, double increment, int field) {
  sinkfill::fillAround<ValidNeighboursOnly>(*this, field, i, j, increment);
}

void Grid::removeSinks2(double increment, int maxPasses, int recursive, int field, int verbose) {
  sinkfill::removeSinks<ValidNeighboursOnly>(*this, increment, maxPasses, recursive, field, verbose);
}

void checkThenRemoveSinks2(Grid& grid, int field, double increment, int maxPasses, int verbose) {
  if (grid.checkForSinks2(field, verbose) == 0) grid.removeSinks2(increment, maxPasses, 1, field, verbose);
}
