#pragma once
// The steady-state critical rainfall of a log10(q/T) grid: q = T * (q/T), from a
// soil transmissivity T in m2/day, in mm/day.
//
// A cell that fails even when dry (-10) needs no rainfall: 0. A cell that holds
// even when saturated (+10) fails under no rainfall at all: its critical rainfall
// is +infinity (kStableRainfall). Infinity is the one value that no rainfall
// reaches, so a comparison "rainfall >= critical rainfall" stays false for those
// cells, where a negative marker would make the most stable cells fail first.
// Nodata (and NaN) in either input, and a transmissivity that is not > 0 or not
// finite, give nodata.
#include <cstddef>
#include <limits>

#include "stability/soil_grids.h"

class Grid;

namespace model {

constexpr double kStableRainfall = std::numeric_limits<double>::infinity();

// One cell: `logQoverT` is valid (not nodata, not NaN) and transmissivity > 0.
double criticalRainfall(double logQoverT, double transmissivity);

// Fills outputField of `grid` from qovertField (both of the grid) with the
// transmissivity as a number or per-cell values (m2/day).
void computeCriticalRainfall(Grid& grid, int qovertField, int outputField, const SoilProperty& transmissivity);

}  // namespace model
