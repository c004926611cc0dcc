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
      const int result = checkForSinks(grid_, elevationField, verbose);
      if (sinkResult != nullptr) *sinkResult = result;
    }
    weights_ = WeightTable(grid_.ncols(), grid_.nrows());
    if (!weights_.allocated() && grid_.cellCount() != 0) {
      status_ = GRID_NO_MEMORY;
      return;
    }
    makeWeights(elevationField, verbose);
    computeArea(elevationField, areaField, noDivide, verbose);
  }

  GridStatus status() const { return status_; }

 private:
  void makeWeights(int elevationField, int verbose);
  double upslopeArea(int c, int r, int areaField);
  void computeArea(int elevationField, int areaField, int noDivide, int verbose);

  Grid& grid_;
  WeightTable weights_{0, 0};
  GridStatus status_ = GRID_OK;
  // Directions taken on the way upslope from the cell where upslopeArea began,
  // one byte per level (see upslopeArea).
  std::vector<uint8_t> path_;
  static constexpr std::uint64_t kPollClimbs = std::uint64_t{1} << 16;
  std::uint64_t climbs_ = 0;
};

void AreaCalculator::makeWeights(int elevationField, int verbose) {
  printMessage("Making weights ...\n", verbose);
  makeFlowWeights(weights_, grid_.data(elevationField), grid_.ncols(), grid_.nrows(), grid_.nodata);
}

// The area of (c, r): its own plus, over the Directions in kUpslopeOrder, the
// area of every neighbour that drains into it times the fraction it sends, as
// a = upslope * w + a. An area of 0.0 marks a cell not computed yet.
//
// The chains of cells draining one into the next can be as long as the grid has
// cells, so the walk keeps its own stack instead of recursing. While a cell is
// being summed, its partial sum lives in its own area cell: flow goes strictly
// downhill, so no cell can be reached again while it is on the stack, and the
// partial sums are never read by anyone else. A frame is then only the position
// in kUpslopeOrder of the link that was followed upslope; the cell below is found
// again by stepping back along that Direction.
double AreaCalculator::upslopeArea(int c, int r, int areaField) {
  double* area = grid_.data(areaField);
  std::ptrdiff_t k = grid_.index(c, r);
  if (area[k] != 0.0) return area[k];  // computed already, or nodata

  const double own = grid_.cellsize * grid_.cellsize;
  const int ncols = grid_.ncols();
  path_.clear();
  area[k] = own;
  int next = 0;  // position in kUpslopeOrder of the next link of (c, r) to look at
  for (;;) {
    bool climbed = false;
    for (; next < dir::kCount; ++next) {
      const int d = kUpslopeOrder[next];
      const double w = weights_.weight(c, r, d);
      if (!(w > 0.0)) continue;
      const std::ptrdiff_t up = k + dir::kDi[d] + static_cast<std::ptrdiff_t>(dir::kDj[d]) * ncols;
      if (area[up] != 0.0) {
        area[k] = area[up] * w + area[k];
        continue;
      }
      // One walk can climb through most of the grid: ask about progress on the way.
      if ((++climbs_ & (kPollClimbs - 1)) == 0) runscope::checkpoint(-1.0);
      path_.push_back(static_cast<uint8_t>(next));
      c += dir::kDi[d];
      r += dir::kDj[d];
      k = up;
      area[k] = own;
      next = 0;
      climbed = true;
      break;
    }
    if (climbed) continue;

    // (c, r) is complete: hand its area down to the cell it was reached from.
    if (path_.empty()) return area[k];
    const double upslope = area[k];
    next = path_.back();
    path_.pop_back();
    const int d = kUpslopeOrder[next];
    c -= dir::kDi[d];
    r -= dir::kDj[d];
    k = grid_.index(c, r);
    area[k] = upslope * weights_.weight(c, r, d) + area[k];
    ++next;
  }
}

void AreaCalculator::computeArea(int elevationField, int areaField, int noDivide, int verbose) {
  printMessage("Computing contributing area ...\n", verbose);
  const int ncols = grid_.ncols();
  const int nrows = grid_.nrows();
  for (int r = 1; r < nrows - 1; ++r) {
    // An in-memory call's progress callback may stop the computation here.
    runscope::checkpoint(static_cast<double>(r) / static_cast<double>(nrows));
    for (int c = 1; c < ncols - 1; ++c) upslopeArea(c, r, areaField);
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
