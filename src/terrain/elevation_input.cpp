/*
 * Rejects elevation grids that hold a valid but infinite cell, right after reading. Both readers
 * load field 0 first and scan it only if that succeeded, so a read error keeps its own status. The
 * scan stops at the first hit, reports its position and returns GRID_BAD_DATA.
 */
#include "terrain/elevation_input.h"

#include <cmath>
#include <cstdio>

#include "grid/grid.h"
#include "grid/run_io.h"
#include "grid/run_scope.h"
#include "grid/number_text.h"
#include "ops/message.h"
#include "ops/operation.h"

GridStatus refuseInfiniteElevations(const Grid& grid, int field, const char* name) {
  return refuseInfiniteElevations(grid, field, name, 0, grid.nrows(), 0);
}

GridStatus refuseInfiniteElevations(const Grid& grid, int field, const char* name, int fromRow, int rows,
                                    int firstRow) {
  const double* v = grid.data(field);
  // A field without data passes as GRID_OK.
  if (v == nullptr) return GRID_OK;
  const std::size_t ncols = static_cast<std::size_t>(grid.ncols());
  const std::size_t begin = static_cast<std::size_t>(fromRow) * ncols;
  const std::size_t end = begin + static_cast<std::size_t>(rows) * ncols;
  for (std::size_t k = begin; k < end; ++k) {
    if (!std::isinf(v[k]) || !validValue(v[k], grid.nodata)) continue;
    char text[numtext::kMaxChars + 1];
    *numtext::formatG(text, v[k], 8) = '\0';
    // k / ncols is at least fromRow, so the unsigned subtraction cannot wrap. With 5 columns,
    // fromRow 1 and firstRow 10, k = 12 gives row 11, printed as value 3 of row 12.
    const std::size_t row = k / ncols - static_cast<std::size_t>(fromRow) + static_cast<std::size_t>(firstRow);
    runscope::writef("elevation grid %s: value %zu of row %zu is %s; the terrain operations need finite elevations ...\n",
                 name == nullptr ? "" : name, k % ncols + 1, row + 1, text);
    return GRID_BAD_DATA;
  }
  return GRID_OK;
}

GridStatus readElevationStep(Grid& grid, const char* name, int format, const char* announce, const char* errorText,
                             int verbose) {
  GridStatus s = readStep(grid, name, 0, format, announce, errorText, verbose);
  if (s != GRID_OK) return s;
  // readStep was given errorText for its own failures, so only a refusal prints it here.
  if ((s = refuseInfiniteElevations(grid, 0, name)) != GRID_OK) printMessage(errorText, verbose);
  return s;
}

GridStatus readElevation(runio::RunIO& files, Grid& grid, int verbose, const char* announce, const char* errorText) {
  GridStatus s = files.read(grid, 0, 0, announce, errorText, verbose);
  if (s == GRID_OK && (s = refuseInfiniteElevations(grid, 0, files.inputName(0).c_str())) != GRID_OK)
    printMessage(errorText, verbose);
  return s;
}
