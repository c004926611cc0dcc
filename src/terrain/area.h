#pragma once
// Contributing area by multiple-direction flow partition.
#include "grid/status.h"

class Grid;

// Fills areaField with the specific catchment area (or, with noDivide, the area in
// square units) of elevationField. With checkSinks it first runs the sink check
// with verbose as report level and stores its result in *sinkResult when given.
// Returns GRID_BAD_DATA, computing nothing, for a cell size usableCellSize
// refuses (see terrain/cell_size.h: refuseUnusableCellSize says why), and
// GRID_NO_MEMORY when the weight table cannot be had, else GRID_OK.
GridStatus computeContributingArea(Grid& grid, int elevationField, int areaField, int noDivide, int checkSinks,
                                   int* sinkResult, int verbose);
