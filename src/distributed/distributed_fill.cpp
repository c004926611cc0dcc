#include "distributed/distributed_fill.h"

#include <algorithm>
#include <vector>

#include "distributed/stripe_fill.h"

namespace distributed {

FillRounds fillStripes(const Job& job, const Stripe& s, const double* z, double* f, double nodata,
                       double increment) {
  StripeFill fill(z, f, s.ncols, s.windowRows(), s.above, s.above + s.owned(), s.windowFirst(), s.nrows, nodata,
                  increment);
  fill.start();
  // Only the halo row next to the own rows touches own cells.
  const int haloUp = s.above - 1;
  const int haloDown = s.above + s.owned();
  const std::size_t w = static_cast<std::size_t>(s.ncols);
  std::vector<double> before(2 * w);
  FillRounds result;
  long long mineLowered = 0;
  bool first = true;
  for (;;) {
    if (s.above > 0) std::copy_n(f + haloUp * w, w, before.data());
    if (s.below > 0) std::copy_n(f + haloDown * w, w, before.data() + w);
    exchangeHalo(job, s, f);
    long long changed = 0;
    auto look = [&](int row, const double* old) {
      for (int c = 0; c < s.ncols; ++c) {
        const double now = f[row * w + c];
        // Bit patterns differ only when the owner changed the value (NaN stays NaN).
        if (first || !(now == old[c] || (now != now && old[c] != old[c]))) {
          fill.haloChanged(c, row);
          ++changed;
        }
      }
    };
    if (s.above > 0) look(haloUp, before.data());
    if (s.below > 0) look(haloDown, before.data() + w);
    // The first relaxation runs from the own outlets even where no halo exists.
    if (job.sum(changed) == 0 && !first) break;
    mineLowered += static_cast<long long>(fill.relax());
    ++result.rounds;
    first = false;
  }
  result.lowered = job.sum(mineLowered);
  return result;
}

}  // namespace distributed
