// Contributing area by multiple-direction flow partition: every cell passes its
// area on to all of its lower neighbours, in proportion to the drop to each
// divided by the step factor, and the area of a cell is its own plus the shares of
// all cells upslope.
#include "terrain/area.h"

#include <cstdint>
#include <new>
#include <vector>

#include "grid/grid.h"
#include "grid/run_scope.h"
#include "ops/message.h"
#include "terrain/cell_size.h"
#include "terrain/flow_weights.h"
#include "terrain/sinks.h"
#include "terrain/upslope_walk.h"

namespace {

// One call's worth of state: the caller's Grid (borrowed) and the weight table
// (owned, freed with the calculator). Everything runs in the constructor.
class AreaCalculator {
 public:
  AreaCalculator(Grid& grid, int elevationField, int areaField, int noDivide, int checkSinks, int* sinkResult,
                 int verbose)
      : grid_(grid) {
    printMessage("Initializing area grid ...\n", verbose);
    grid_.fillValid(areaField, 0.0, elevationField);
    if (checkSinks != 0) {
      printMessage("Checking for sinks ...\n", verbose);
      const runscope::Part check(0.0, kSinkCheckShare);
      const int result = checkForSinks(grid_, elevationField, verbose);
      if (sinkResult != nullptr) *sinkResult = result;
    }
    weights_ = WeightTable(grid_.ncols(), grid_.nrows());
    if (!weights_.allocated() && grid_.cellCount() != 0) {
      status_ = GRID_NO_MEMORY;
      return;
    }
    makeWeights(elevationField, verbose);
    const runscope::Part walks(checkSinks != 0 ? kSinkCheckShare : 0.0, 1.0);
    computeArea(elevationField, areaField, noDivide, verbose);
  }

  GridStatus status() const { return status_; }

 private:
  void makeWeights(int elevationField, int verbose);
  void computeArea(int elevationField, int areaField, int noDivide, int verbose);

  Grid& grid_;
  WeightTable weights_{0, 0};
  GridStatus status_ = GRID_OK;
};

void AreaCalculator::makeWeights(int elevationField, int verbose) {
  printMessage("Making weights ...\n", verbose);
  makeFlowWeights(weights_, grid_.data(elevationField), grid_.ncols(), grid_.nrows(), grid_.nodata);
}

void AreaCalculator::computeArea(int elevationField, int areaField, int noDivide, int verbose) {
  printMessage("Computing contributing area ...\n", verbose);
  const int ncols = grid_.ncols();
  const int nrows = grid_.nrows();
  UpslopeWalk walk(weights_, grid_.data(areaField), ncols, grid_.cellsize * grid_.cellsize);
  for (int r = 1; r < nrows - 1; ++r) {
    // An in-memory call's progress callback may stop the computation here.
    runscope::checkpoint(static_cast<double>(r) / static_cast<double>(nrows));
    for (int c = 1; c < ncols - 1; ++c) walk.sum(c, r);
  }

  const double nodata = grid_.nodata;
  const double cellsize = grid_.cellsize;
  const double* z = grid_.data(elevationField);
  double* area = grid_.data(areaField);
  for (int r = 0; r < nrows; ++r) {
    for (int c = 0; c < ncols; ++c) {
      const std::ptrdiff_t k = grid_.index(c, r);
      if (r == 0 || r == nrows - 1 || c == 0 || c == ncols - 1 || !validValue(z[k], nodata) || area[k] == 0.0)
        area[k] = nodata;
      else if (noDivide == 0)
        area[k] = area[k] / cellsize;
    }
  }
}

}  // namespace

GridStatus computeContributingArea(Grid& grid, int elevationField, int areaField, int noDivide, int checkSinks,
                                   int* sinkResult, int verbose) {
  if (!grid.hasField(elevationField) || !grid.hasField(areaField)) return GRID_NO_FIELD;
  // A cell's own area of 0.0 would read as "not computed" for ever after: the walk
  // would climb every path of the grid anew. The callers name the refusal.
  if (!usableCellSize(grid.cellsize, grid.ncols(), grid.nrows())) return GRID_BAD_DATA;
  try {
    return AreaCalculator(grid, elevationField, areaField, noDivide, checkSinks, sinkResult, verbose).status();
  } catch (const std::bad_alloc&) {
    // Only the upslope walk's own stack can run out here.
    return GRID_NO_MEMORY;
  }
}
