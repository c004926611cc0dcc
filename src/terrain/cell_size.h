#pragma once
// The cell size of a grid whose area is computed. A cell's own area is the square
// of the cell size, and the accumulation takes 0.0 for "not computed yet": a
// square that underflows to zero (or to a subnormal number, where the shares lose
// their digits) would make every cell look uncomputed, so the walk upslope would
// climb every path again and again; a square or a grid total that overflows turns
// every area into inf. Such a grid is refused before anything is computed.
#include <cstdint>
#include <string>

#include "grid/status.h"

class Grid;

// True when cellsize * cellsize is a normal double and ncols * nrows cells of that
// area add up to a finite total.
bool usableCellSize(double cellsize, std::int64_t ncols, std::int64_t nrows);

// "grid NAME: cell size C is outside the range the contributing area can use
// (its square must be a normal double, ...) ...", without a line end.
std::string cellSizeRefusal(double cellsize, const char* name);

// GRID_OK for a usable cell size. Otherwise writes cellSizeRefusal and a line end
// to standard error and returns GRID_BAD_DATA.
GridStatus refuseUnusableCellSize(const Grid& grid, const char* name);
