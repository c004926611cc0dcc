/*
 * Computes the contributing area of one stripe per rank and combines the ranks' work through a
 * StripeArea object. Each stripe first sums what it can alone; with several ranks, terms for the
 * remaining transit cells go to rank 0, which sums them and scatters the values back. The order is
 * fixed: local, halo exchange, transit, settle, second exchange, finish. Gather, scatter and the
 * reductions are collective, so every rank must reach them in the same order.
 */
#include "distributed/distributed_area.h"

#include <chrono>
#include <new>
#include <vector>

#include "terrain/border_area.h"

namespace distributed {

using stripes::StripeArea;
using stripes::sumTransit;
using stripes::TransitTerm;

namespace {
using Clock = std::chrono::steady_clock;
long long micros(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - since).count();
}
}  // namespace

AreaPhases areaOfStripes(const Job& job, const Stripe& s, const double* z, double* area, double nodata,
                         double cellsize, bool noDivide) {
  AreaPhases result;
  const Clock::time_point start = Clock::now();
  StripeArea stripe(s, z, area, nodata, cellsize);
  if (stripe.local() != GRID_OK) throw std::bad_alloc();
  long long local = micros(start), root = 0;
  if (job.size() > 1) {
    // Two halo rows above and two below with 1000 columns make 4 x 1000 x 8 = 32000 bytes per
    // exchange.
    const long long halo = static_cast<long long>(s.above + s.below) * s.ncols * static_cast<long long>(sizeof(double));
    long long bytes = 0;
    exchangeHalo(job, s, area);
    bytes += halo;
    Clock::time_point t = Clock::now();
    const std::vector<TransitTerm> terms = stripe.transit();
    local += micros(t);
    bytes += static_cast<long long>(terms.size() * sizeof(TransitTerm));
    const std::vector<std::vector<TransitTerm>> gathered = job.gather(terms);
    std::vector<std::vector<double>> parts;
    t = Clock::now();
    if (job.root()) {
      std::vector<TransitTerm> all;
      std::vector<std::size_t> cells;
      for (const auto& part : gathered) {
        all.insert(all.end(), part.begin(), part.end());
        std::size_t n = 0;
        // A term of weight 0.0 marks a cell that gets a value back, so weights 0.0, 0.5, 0.0 count
        // as two cells.
        for (const TransitTerm& t : part) n += t.weight == 0.0 ? 1 : 0;
        cells.push_back(n);
      }
      const std::vector<double> values = sumTransit(all);
      std::size_t at = 0;
      for (const std::size_t n : cells) {
        // The values follow rank order: with counts 2 and 3, rank 0 takes values 0 to 1 and rank 1
        // takes 2 to 4.
        parts.emplace_back(values.begin() + static_cast<std::ptrdiff_t>(at),
                           values.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        bytes += static_cast<long long>(n * sizeof(double));
      }
    }
    root = micros(t);
    // The transit values must be in area before the next exchange, or the neighbours' halo rows
    // would miss them.
    stripe.settle(job.scatter(parts));
    exchangeHalo(job, s, area);
    bytes += halo;
    result.exchanges = 2;
    result.gathers = 1;
    result.transit = job.sum(stripe.transitCells());
    result.bytes = job.sum(bytes);
  }
  const Clock::time_point t = Clock::now();
  // Also runs with a single rank, where local and finish do all the work.
  const long long unfinished = stripe.finish(noDivide);
  local += micros(t);
  result.unfinished = job.sum(unfinished);
  result.localMicros = job.max(local);
  // Not reduced over the ranks, so the figure is meaningful on rank 0.
  result.rootMicros = root;
  result.wholeMicros = micros(start);
  return result;
}

}  // namespace distributed
