/*
 * Fills depressions in a grid split into stripes, one per rank, and records the cost of each
 * phase. A single rank floods the whole grid directly. Otherwise each StripeFlood floods its own
 * rows, rank 0 turns the gathered border records into halo flags, and the flags tell each stripe
 * which cells are still pending. Rank 0 floods those together, and settle puts the results back
 * into f before the last halo exchange. All ranks must make the collective calls in the same
 * order.
 */
#include "distributed/distributed_fill.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "terrain/border_fill.h"
#include "terrain/priority_flood.h"

namespace distributed {

using stripes::BorderRecord;
using stripes::floodPending;
using stripes::haloFlagsOf;
using stripes::PendingCell;
using stripes::StripeFlood;

namespace {

using Clock = std::chrono::steady_clock;
long long micros(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - since).count();
}

// One halo row on each side with 500 columns gives 2 x 500 x 8 = 8000 bytes; a side without halo
// rows adds nothing.
long long haloBytes(const Stripe& s) {
  return static_cast<long long>(s.above + s.below) * s.ncols * static_cast<long long>(sizeof(double));
}

}  // namespace

GridStatus fillStripes(const Job& job, const Stripe& s, const double* z, double* f, double nodata, double increment,
                       FillPhases& phases) {
  phases = FillPhases{};
  const Clock::time_point start = Clock::now();
  if (job.size() == 1) {
    // One stripe is the whole grid: the whole-grid flood.
    std::copy_n(z, s.windowCells(), f);
    // The flood works in place on f, hence the copy of z before it. No exchange or gather happens
    // on this path, so those counters stay 0.
    const GridStatus status =
        priorityFloodBlock(f, s.ncols, s.windowRows(), nodata, increment, false, false, nullptr);
    phases.localMicros = phases.wholeMicros = micros(start);
    return job.agree(status, status == GRID_NO_MEMORY ? "Insufficient memory! (rank 0: the fill's scratch)" : "");
  }
  StripeFlood flood(s, z, f, nodata, increment);
  GridStatus status = flood.flood();
  // Taken before the ranks agree on the status, so waiting for slower ranks is not counted as
  // local work.
  long long local = micros(start), root = 0;
  // All ranks must leave together: if one returned alone after running out of memory, the others
  // would wait for it in the gather below.
  status = job.agree(status, "Insufficient memory! (rank " + std::to_string(job.rank()) + ": the fill's scratch)");
  if (status != GRID_OK) return status;
  long long bytes = 0;

  // The border rows to rank 0, the flags of each stripe's halo rows back.
  const std::vector<BorderRecord> records = flood.borderRecords();
  bytes += static_cast<long long>(records.size() * sizeof(BorderRecord));
  const std::vector<std::vector<BorderRecord>> all = job.gather(records);
  std::vector<std::vector<std::uint8_t>> flagParts;
  Clock::time_point t = Clock::now();
  // flagParts stays empty on the other ranks, which just receive from the scatter.
  if (job.root()) flagParts = haloFlagsOf(s.nrows, s.ncols, job.size(), all);
  root += micros(t);
  for (const auto& part : flagParts) bytes += static_cast<long long>(part.size());
  const std::vector<std::uint8_t> flags = job.scatter(flagParts);

  // The halo rows' own values, then the cells left to rank 0 and back.
  exchangeHalo(job, s, f);
  bytes += haloBytes(s);
  t = Clock::now();
  // Needs both the flags from rank 0 and the halo values just exchanged, so it cannot move above
  // either.
  const std::vector<PendingCell> cells = flood.pending(flags);
  local += micros(t);
  bytes += static_cast<long long>(cells.size() * sizeof(PendingCell));
  const std::vector<std::vector<PendingCell>> gathered = job.gather(cells);
  std::vector<std::vector<double>> valueParts;
  t = Clock::now();
  if (job.root()) {
    std::vector<PendingCell> together;
    for (const auto& part : gathered) together.insert(together.end(), part.begin(), part.end());
    const std::vector<double> values = floodPending(together, s.ncols, increment);
    std::size_t at = 0;
    for (const auto& part : gathered) {
      // Values come back in the order the parts were joined. Parts of 3, 0 and 2 cells take values
      // 0 to 2, none, and 3 to 4; the empty part still gets an entry, so each rank has its own.
      valueParts.emplace_back(values.begin() + static_cast<std::ptrdiff_t>(at),
                              values.begin() + static_cast<std::ptrdiff_t>(at + part.size()));
      at += part.size();
      bytes += static_cast<long long>(part.size() * sizeof(double));
    }
  }
  root += micros(t);
  // Must precede the second exchange, which would otherwise send border rows without the values
  // from rank 0.
  flood.settle(job.scatter(valueParts));

  // The final values of the neighbours' border rows.
  exchangeHalo(job, s, f);
  bytes += haloBytes(s);

  phases.exchanges = 2;
  phases.gathers = 2;
  phases.borderCells = job.sum(static_cast<long long>(records.size()));
  phases.pending = job.sum(static_cast<long long>(cells.size()));
  phases.bytes = job.sum(bytes);
  // The slowest rank decides the local time, whereas the root and whole times below stay each
  // rank's own.
  phases.localMicros = job.max(local);
  phases.rootMicros = root;
  phases.wholeMicros = micros(start);
  return GRID_OK;
}

}  // namespace distributed
