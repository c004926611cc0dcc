/*
 * Combines the tallies of separate stripes so that a doubt is judged on the numbers of the whole
 * grid. Both checks step over the halo rows first, since a row tallied by two ranks would be
 * summed twice. The reductions come before any test of the rank, so the ranks make the same
 * collective calls in the same order.
 */
#include "distributed/input_doubts.h"

#include <cstdio>

#include "grid/fill_frame.h"
#include "model/stability_classes.h"

namespace distributed {

namespace {

// With above = 1 and ncols = 100 the first owned value is window[100].
const double* ownedRows(const Stripe& stripe, const double* window) {
  return window + static_cast<std::size_t>(stripe.above) * static_cast<std::size_t>(stripe.ncols);
}

}  // namespace

void questionFillFrame(const Job& job, const Stripe& stripe, const double* window, double nodata,
                       const std::string& name) {
  fillframe::EdgeTally t =
      fillframe::tallyEdge(ownedRows(stripe, window), stripe.ncols, stripe.nrows, stripe.first, stripe.owned(), nodata);
  for (std::int64_t& n : t.fills) n = job.sum(n);
  // A side is all zeros when no rank holds a cell of it that is not.
  for (bool& zero : t.zeroSide) zero = job.sum(zero ? 0 : 1) == 0;
  const auto frame = fillframe::judgeEdge(t, stripe.ncols, stripe.nrows, nodata);
  if (frame && job.root())
    std::fprintf(stderr, "terrastab-mpi: warning: %s\n", fillframe::frameQuestion(*frame, name, nodata).c_str());
}

void questionLogQoverT(const Job& job, const Stripe& stripe, const double* window, double nodata,
                       const std::string& name) {
  const std::size_t cells = static_cast<std::size_t>(stripe.owned()) * static_cast<std::size_t>(stripe.ncols);
  model::QoverTTally t = model::tallyLogQoverT(ownedRows(stripe, window), cells, nodata);
  t.outside = job.sum(t.outside);
  t.between = job.sum(t.between);
  t.below = job.sum(t.below);
  // Extremes are not summed: ranks with lows of -3 and -1 give -3.
  t.low = job.lowest(t.low);
  t.high = job.highest(t.high);
  const std::string doubt = model::logQoverTDoubt(t);
  if (!doubt.empty() && job.root()) std::fprintf(stderr, "terrastab-mpi: warning: %s: %s\n", name.c_str(), doubt.c_str());
}

}  // namespace distributed
