#include "distributed/distributed_area.h"

#include <cstdint>
#include <algorithm>
#include <vector>

#include "grid/direction.h"
#include "grid/grid.h"
#include "terrain/flow_weights.h"

namespace distributed {

AreaRounds areaOfStripes(const Job& job, const Stripe& s, const double* z, double* area, double nodata,
                         double cellsize, bool noDivide) {
  const int ncols = s.ncols;
  const int rows = s.windowRows();
  const int ownFirst = s.above, ownLast = s.above + s.owned();
  const std::size_t cells = s.windowCells();
  WeightTable weights(ncols, rows);
  if (!weights.allocated() && cells != 0) throw std::bad_alloc();
  makeFlowWeights(weights, z, ncols, rows, nodata);

  for (std::size_t k = 0; k < cells; ++k) area[k] = validValue(z[k], nodata) ? 0.0 : nodata;

  // Cells summed here: own rows that are not outer rows of the grid, inner columns,
  // valid elevation. Their count of inflowing links not yet summed:
  auto summed = [&](int c, int r) {
    const int g = s.windowFirst() + r;
    return r >= ownFirst && r < ownLast && g > 0 && g < s.nrows - 1 && c > 0 && c < ncols - 1 &&
           validValue(z[static_cast<std::size_t>(r) * ncols + c], nodata);
  };
  std::vector<uint8_t> waiting(cells, 0);
  std::vector<int32_t> ready;  // window cell indexes
  for (int r = ownFirst; r < ownLast; ++r)
    for (int c = 0; c < ncols; ++c) {
      if (!summed(c, r)) continue;
      uint8_t n = 0;
      for (int d = 0; d < dir::kCount; ++d)
        if (weights.weight(c, r, d) > 0.0) ++n;
      waiting[static_cast<std::size_t>(r) * ncols + c] = n;
      if (n == 0) ready.push_back(r * ncols + c);
    }

  const double own = cellsize * cellsize;
  // One link fewer to wait for in every summed cell that (c, r) drains into.
  auto release = [&](int c, int r) {
    for (int d = 0; d < dir::kCount; ++d) {
      if (!(weights.weight(c, r, d) < 0.0)) continue;
      const int cn = c + dir::kDi[d], rn = r + dir::kDj[d];
      if (!summed(cn, rn)) continue;
      const int n = rn * ncols + cn;
      if (--waiting[static_cast<std::size_t>(n)] == 0) ready.push_back(n);
    }
  };

  const int haloUp = ownFirst - 1, haloDown = ownLast;
  std::vector<double> before(2 * static_cast<std::size_t>(ncols));
  AreaRounds result;
  long long summedHere = 0, toSum = 0;
  for (int r = ownFirst; r < ownLast; ++r)
    for (int c = 0; c < ncols; ++c) toSum += summed(c, r) ? 1 : 0;
  for (;;) {
    while (!ready.empty()) {
      const int k = ready.back();
      ready.pop_back();
      const int r = k / ncols, c = k % ncols;
      double a = own;
      for (const int d : kUpslopeOrder) {
        const double w = weights.weight(c, r, d);
        if (w > 0.0) a = area[k + dir::kDi[d] + dir::kDj[d] * ncols] * w + a;
      }
      area[k] = a;
      ++summedHere;
      release(c, r);
    }
    ++result.rounds;
    if (s.above > 0) std::copy_n(area + static_cast<std::size_t>(haloUp) * ncols, ncols, before.data());
    if (s.below > 0) std::copy_n(area + static_cast<std::size_t>(haloDown) * ncols, ncols, before.data() + ncols);
    exchangeHalo(job, s, area);
    long long arrived = 0;
    auto look = [&](int row, const double* old) {
      for (int c = 0; c < ncols; ++c) {
        if (old[c] == 0.0 && area[static_cast<std::size_t>(row) * ncols + c] != 0.0) {
          ++arrived;
          release(c, row);
        }
      }
    };
    if (s.above > 0) look(haloUp, before.data());
    if (s.below > 0) look(haloDown, before.data() + ncols);
    if (job.sum(arrived) == 0) break;
  }
  result.unfinished = job.sum(toSum - summedHere);

  for (int r = ownFirst; r < ownLast; ++r) {
    const int g = s.windowFirst() + r;
    for (int c = 0; c < ncols; ++c) {
      const std::size_t k = static_cast<std::size_t>(r) * ncols + c;
      if (g == 0 || g == s.nrows - 1 || c == 0 || c == ncols - 1 || !validValue(z[k], nodata) || area[k] == 0.0)
        area[k] = nodata;
      else if (!noDivide)
        area[k] = area[k] / cellsize;
    }
  }
  return result;
}

}  // namespace distributed
