#pragma once
// The elevation grid of a terrain operation. Slopes, sink fills, flow partitions
// and distances are differences of neighbouring elevations: one infinite cell
// makes its neighbours' slopes 90 degrees and its differences inf - inf, and a
// fill can never raise a cell above it. So every terrain operation reads its
// elevations through readElevationStep, which refuses such a grid before anything
// is computed or written. (The grid arithmetic keeps infinite values as valid.)
#include "grid/status.h"

class Grid;
namespace runio {
class RunIO;
}

// GRID_OK when no valid cell of `field` is infinite. Otherwise writes
// "elevation grid NAME: value C of row R is -inf; the terrain operations need
// finite elevations ...\n" to standard error for the first such cell in file order
// (C and R counted from 1) and returns GRID_BAD_DATA.
GridStatus refuseInfiniteElevations(const Grid& grid, int field, const char* name);
// The same for rows fromRow .. fromRow + rows - 1 of the Grid, a window of the
// elevation grid whose row fromRow is row firstRow of the whole grid (counted
// from 0): the message names the row of the whole grid.
GridStatus refuseInfiniteElevations(const Grid& grid, int field, const char* name, int fromRow, int rows,
                                    int firstRow);

// Announces and reads the elevation grid `name` into field 0, as readStep does,
// then refuses an infinite elevation; `errorText` goes through printMessage after
// either failure.
GridStatus readElevationStep(Grid& grid, const char* name, int format, const char* announce, const char* errorText,
                             int verbose);

// The same for input 0 of a run's files (grid/run_io.h): announced, read into
// field 0, refused when it holds an infinite elevation.
GridStatus readElevation(runio::RunIO& files, Grid& grid, int verbose,
                         const char* announce = "Reading elevation grid ...\n",
                         const char* errorText = "Error reading elevation grid!");
