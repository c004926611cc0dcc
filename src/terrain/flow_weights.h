#pragma once
// How the contributing area splits and sums flow, shared by the whole-grid
// computation and the one on row stripes: both must give the same bits.
#include "grid/direction.h"
#include "terrain/weight_table.h"

// The order in which the inflowing links of a cell are added up. The sums depend
// on it, so it is part of the result.
inline constexpr int kUpslopeOrder[dir::kCount] = {4, 0, 2, 6, 3, 1, 5, 7};

// Fills `weights` (ncols x nrows, zeroed) with the flow fractions of the elevations
// z (ncols x nrows, row after row): each valid cell sends to its lower valid
// neighbours in proportion to drop / step factor. The first and last row and
// column get no weights: what reaches them leaves the grid (or, on a stripe,
// belongs to the neighbour's rows).
void makeFlowWeights(WeightTable& weights, const double* z, int ncols, int nrows, double nodata);
