/*
 * Turns elevations into outflow fractions per cell and direction, comparing each interior cell
 * with its neighbours through precomputed index offsets.
 */
#include "terrain/flow_weights.h"

#include <cstddef>

#include "grid/grid.h"

void makeFlowWeights(WeightTable& weights, const double* z, int ncols, int nrows, double nodata) {
  std::ptrdiff_t offset[dir::kCount];
  for (int d = 0; d < dir::kCount; ++d) offset[d] = dir::kDi[d] + static_cast<std::ptrdiff_t>(dir::kDj[d]) * ncols;
  // Skipping the outer ring keeps every k + offset[d] inside z.
  for (int r = 1; r < nrows - 1; ++r) {
    for (int c = 1; c < ncols - 1; ++c) {
      const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(r) * ncols + c;
      if (!validValue(z[k], nodata)) {
        for (int d = 0; d < dir::kCount; ++d) weights.setWeight(c, r, d, 0.0);
        continue;
      }
      double drop[dir::kCount];
      double sum = 0.0;
      for (int d = 0; d < dir::kCount; ++d) {
        const double zn = z[k + offset[d]];
        drop[d] = validValue(zn, nodata) ? (z[k] - zn) / stepFactor(d) : 0.0;
        if (drop[d] > 0.0) sum += drop[d];
      }
      // Weights are stored negative: drops of 2 and 6 give -0.25 and -0.75. Without a positive
      // drop nothing is divided, so a zero sum does no harm.
      for (int d = 0; d < dir::kCount; ++d)
        if (drop[d] > 0.0) weights.setWeight(c, r, d, -drop[d] / sum);
    }
  }
}
