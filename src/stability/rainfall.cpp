#include "stability/rainfall.h"

#include <cmath>

#include "grid/grid.h"

namespace model {

double criticalRainfall(double x, double transmissivity) {
  if (x == -10.0) return 0.0;
  if (x == 10.0) return kStableRainfall;
  // T (m2/day) * q/T (1/m) = q (m/day); 1000 mm to the metre. -inf (q/T = 0)
  // gives 0 and +inf (a zero area) gives +inf, as the limits do.
  return transmissivity * std::pow(10.0, x) * 1000.0;
}

void computeCriticalRainfall(Grid& grid, int qovertField, int outputField, const SoilProperty& transmissivity) {
  const double* q = grid.data(qovertField);
  double* out = grid.data(outputField);
  if (q == nullptr || out == nullptr) return;
  const double nd = grid.nodata;
  for (std::size_t k = 0, n = grid.cellCount(); k < n; ++k) {
    double t = transmissivity.value;
    if (transmissivity.isField()) {
      t = transmissivity.cells[k];
      if (!validValue(t, transmissivity.nodata)) {
        out[k] = nd;
        continue;
      }
    }
    out[k] = validValue(q[k], nd) && t > 0.0 && std::isfinite(t) ? criticalRainfall(q[k], t) : nd;
  }
}

}  // namespace model
