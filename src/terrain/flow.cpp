// Steepest-descent flow directions (one Direction per cell, -1 for a cell with no
// lower or level valid neighbour) and the length of the flow path from every cell
// to the outlet where it ends.
#include "terrain/flow.h"

#include <bit>
#include <cstdint>
#include <vector>

#include "grid/grid.h"
#include "ops/message.h"
#include "ops/operation.h"
#include "terrain/elevation_input.h"
#include "terrain/sinks.h"

namespace {

// A flow code as a Direction: the stored double truncated toward zero, or -1 for
// anything that does not truncate to 0..7 (outlets, nodata, NaN, huge values).
int flowCode(double v) { return (v > -1.0 && v < 8.0) ? static_cast<int>(v) : -1; }

double stepLength(const Grid& grid, int d) {
  return Grid::isDiagonal(d) == 1 ? grid.cellsize * dir::kSqrt2 : grid.cellsize;
}

// Marks the distance cells of the path being walked, so that a path that runs
// back into itself is noticed. A NaN never counts as a valid distance; this one
// carries its own payload and is compared bit for bit, so it cannot be mistaken
// for a nodata value or for a NaN that was in the field before.
constexpr uint64_t kOnPathBits = 0x7FF8'0DE5'7A7B'0A7Bull;
constexpr double kOnPath = std::bit_cast<double>(kOnPathBits);
bool onPath(double v) { return std::bit_cast<uint64_t>(v) == kOnPathBits; }

}  // namespace

double steepestDescent(Grid& g, int i, int j, int field, int* direction) {
  double best = -1000000.0;
  int d = -1;
  if (g.isValid(i, j, field) != 0) {
    const double z = g.cell(i, j, field);
    for (int k = 0; k < dir::kCount; ++k) {
      if (g.isValidNeighbour(i, j, k, field) == 0) continue;
      const double step = Grid::isDiagonal(k) == 1 ? g.cellsize * dir::kSqrt2 : g.cellsize;
      const double slope = (z - g.at(i, j, k, field)) / step;
      if (slope > best) {
        best = slope;
        d = k;
      }
    }
  }
  if (direction != nullptr) *direction = d;
  return best;
}

int flowDirection(Grid& g, int i, int j, int field) {
  int d = -1;
  return steepestDescent(g, i, j, field, &d) < 0.0 ? -1 : d;
}

// Follows the flow codes from (i, j) until an outlet, a cell whose distance is
// known, or a cell already on this path, then fills the distances back from that
// end: each cell gets the distance of the cell it drains into plus its own step.
// The path is kept as one Direction byte per cell; the cells are found again by
// stepping back from the end.
//
// Level cells can point at each other. When the path comes back to a cell it has
// passed, that cell is where the cycle closes: it is taken as an outlet
// (distance 0.0) and the cells of the cycle and upstream of it count back from it.
// A flow code that leads off the grid ends the path as an outlet does.
double distanceToOutlet(Grid& g, int i, int j, int directionField, int distanceField) {
  std::vector<uint8_t> path;
  int c = i;
  int r = j;
  double downstream = 0.0;
  bool cycle = false;
  for (;;) {
    const int f = g.inside(c, r) ? flowCode(g.cell(c, r, directionField)) : -1;
    if (f < 0) {
      g.cell(c, r, distanceField) = 0.0;
      break;
    }
    double& distance = g.cell(c, r, distanceField);
    if (onPath(distance)) {
      distance = 0.0;
      cycle = true;
      break;
    }
    if (validValue(distance, g.nodata)) {
      downstream = distance;
      break;
    }
    distance = kOnPath;
    path.push_back(static_cast<uint8_t>(f));
    c += dir::kDi[f];
    r += dir::kDj[f];
  }

  const int endCol = c;
  const int endRow = r;
  for (std::size_t k = path.size(); k-- > 0;) {
    const int f = path[k];
    c -= dir::kDi[f];
    r -= dir::kDj[f];
    if (cycle && c == endCol && r == endRow) {
      downstream = 0.0;  // the closing cell keeps its 0.0
      continue;
    }
    downstream = downstream + stepLength(g, f);
    g.cell(c, r, distanceField) = downstream;
  }
  return downstream;
}

void computeFlowDirections(Grid& grid, int elevationField, int directionField, int verbose) {
  printMessage("Computing flow direction ...\n", verbose);
  for (int j = 0; j < grid.nrows(); ++j)
    for (int i = 0; i < grid.ncols(); ++i)
      grid.cell(i, j, directionField) =
          grid.isValid(i, j, elevationField) != 0 ? static_cast<double>(flowDirection(grid, i, j, elevationField))
                                                  : grid.nodata;
}

void computeDistances(Grid& grid, int directionField, int distanceField, int verbose) {
  printMessage("Computing distance to outlet ...\n", verbose);
  for (int j = 0; j < grid.nrows(); ++j) {
    for (int i = 0; i < grid.ncols(); ++i) {
      if (grid.isValid(i, j, directionField) == 0 || grid.isValid(i, j, distanceField) != 0) continue;
      // An outlet (-1) makes get_j and get_i report an invalid direction and
      // answer a position off the grid, so it is skipped here; it gets its 0.0
      // when a path from another cell reaches it.
      const int d = flowCode(grid.cell(i, j, directionField));
      const int jj = grid.get_j(j, d);
      const int ii = grid.get_i(i, d);
      if (grid.isValid(ii, jj, directionField) != 0) distanceToOutlet(grid, i, j, directionField, distanceField);
    }
  }
}
