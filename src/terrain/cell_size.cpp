#include "terrain/cell_size.h"

#include <cfloat>
#include <cmath>

#include "grid/grid.h"
#include "grid/number_text.h"
#include "grid/run_scope.h"

bool usableCellSize(double cellsize, std::int64_t ncols, std::int64_t nrows) {
  if (!(cellsize > 0.0) || !std::isfinite(cellsize)) return false;
  const double own = cellsize * cellsize;
  if (!(own >= DBL_MIN) || !std::isfinite(own)) return false;
  // The grid's total area, as the sum of every cell's own area would reach it.
  const double cells = static_cast<double>(ncols) * static_cast<double>(nrows);
  return std::isfinite(cells * own);
}

std::string cellSizeRefusal(double cellsize, const char* name) {
  // The shortest text that reads back as the same double: the value as the user wrote it.
  char size[numtext::kMaxChars + 1];
  for (int precision = 1; precision <= 17; ++precision) {
    char* end = numtext::formatG(size, cellsize, precision);
    *end = '\0';
    double back = 0.0;
    if (numtext::parseDouble(size, end, back) && back == cellsize) break;
  }
  return std::string("grid ") + (name == nullptr ? "" : name) + ": cell size " + size +
         " is outside the range the contributing area can use (its square must be a normal double, the cell size "
         "from about 1.49e-154 to 1.34e+154, and the grid's total area finite) ...";
}

GridStatus refuseUnusableCellSize(const Grid& grid, const char* name) {
  if (usableCellSize(grid.cellsize, grid.ncols(), grid.nrows())) return GRID_OK;
  runscope::writef("%s\n", cellSizeRefusal(grid.cellsize, name).c_str());
  return GRID_BAD_DATA;
}
