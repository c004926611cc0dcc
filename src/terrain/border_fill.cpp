/*
 * Floods one stripe of rows in place, then reconciles what the flood could not know across
 * borders. StripeFlood holds the per-stripe state: flood() fills f_ and origin_, borderRecords()
 * packs the border rows from them, pending() lists the unsettled cells and settle() writes their
 * values into f_. The two free functions work on data gathered from the stripes: haloFlagsOf turns
 * the records into the flags pending() takes, and floodPending turns the pending cells into the
 * values settle() takes. Between flood() and pending() the caller must overwrite f's halo rows
 * with their owners' values.
 */
#include "terrain/border_fill.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <new>
#include <queue>
#include <utility>

#include "grid/direction.h"
#include "grid/grid.h"
#include "terrain/priority_flood.h"

namespace stripes {

namespace {

// The value a cell of elevation z takes from its lowest neighbour m, as the
// defining equation of the fill gives it.
double filledFrom(double z, double m, double increment) { return z > m ? z : raiseAbove(m, increment); }

// Inverts the packing of borderRecords: origin 41 with kept set is stored as (41 + 1) * 2 + 1 =
// 85, and 85 / 2 - 1 gives 41 again. A true outlet, origin -1, is stored as 0 or 1.
std::int64_t originOf(BorderRecord r) { return r / 2 - 1; }
bool keptOf(BorderRecord r) { return (r & 1) != 0; }

}  // namespace

// The block starts at the halo row touching the first own row: with two halo rows above, that is
// window row 1, and window row 0 stays outside the flood.
StripeFlood::StripeFlood(const Stripe& s, const double* z, double* f, double nodata, double increment)
    : s_(s), z_(z), f_(f), nodata_(nodata), increment_(increment), blockFirst_(s.above > 0 ? s.above - 1 : 0) {}

std::size_t StripeFlood::blockCells() const {
  const int blockRows = s_.owned() + (s_.above > 0 ? 1 : 0) + (s_.below > 0 ? 1 : 0);
  return static_cast<std::size_t>(blockRows) * static_cast<std::size_t>(s_.ncols);
}

GridStatus StripeFlood::flood() {
  // The flood works on f_ in place, so it starts as a copy of z. The copy covers the whole window,
  // which also gives halo rows outside the block their elevations.
  std::copy_n(z_, s_.windowCells(), f_);
  const int blockRows = s_.owned() + (s_.above > 0 ? 1 : 0) + (s_.below > 0 ? 1 : 0);
  const std::size_t w = static_cast<std::size_t>(s_.ncols);
  try {
    origin_.assign(blockCells(), -1);
  } catch (const std::bad_alloc&) {
    return GRID_NO_MEMORY;
  }
  return priorityFloodBlock(f_ + static_cast<std::size_t>(blockFirst_) * w, s_.ncols, blockRows, nodata_, increment_,
                            s_.above > 0, s_.below > 0, origin_.data());
}

std::vector<BorderRecord> StripeFlood::borderRecords() const {
  std::vector<BorderRecord> records;
  const std::int64_t w = s_.ncols;
  auto row = [&](int r) {  // a window row
    const std::int64_t blockRow = r - blockFirst_;
    for (std::int64_t c = 0; c < w; ++c) {
      const std::size_t k = static_cast<std::size_t>(r * w + c);
      if (!validValue(z_[k], nodata_)) {
        records.push_back(1);
        continue;
      }
      // origin_ is indexed by block cell and its values are block indexes too, hence the shift by
      // blockFirst_ here and in the next line. With w = 10, windowFirst() = 98 and blockFirst_ =
      // 1, o = 7 becomes global (98 + 1 + 0) * 10 + 7 = 997.
      const std::int32_t o = origin_[static_cast<std::size_t>(blockRow * w + c)];
      std::int64_t global = -1;
      if (o >= 0) global = (static_cast<std::int64_t>(s_.windowFirst()) + blockFirst_ + o / w) * w + o % w;
      records.push_back((global + 1) * 2 + (f_[k] == z_[k] ? 1 : 0));
    }
  };
  if (s_.above > 0) row(s_.above);
  if (s_.below > 0) row(s_.above + s_.owned() - 1);
  return records;
}

// Selects cells by the flag of the halo cell their chain began at. The scan runs by row, then
// column, so the list ascends by global index, as the binary search in floodPending requires.
std::vector<PendingCell> StripeFlood::pending(const std::vector<std::uint8_t>& haloFlags) {
  const int w = s_.ncols;
  const int ownFirst = s_.above, ownLast = s_.above + s_.owned();
  const int haloUp = ownFirst - 1;
  // The flags of the halo cell at window row r, column c.
  auto flags = [&](int r, int c) -> std::uint8_t {
    if (r == haloUp && s_.above > 0) return haloFlags[static_cast<std::size_t>(c)];
    // The flags of the row above come first when there is such a row; otherwise those of the row
    // below start at 0.
    return haloFlags[static_cast<std::size_t>((s_.above > 0 ? w : 0) + c)];
  };
  pending_.clear();
  for (int r = ownFirst; r < ownLast; ++r) {
    for (int c = 0; c < w; ++c) {
      const std::size_t k = static_cast<std::size_t>(r) * w + c;
      if (!validValue(z_[k], nodata_)) continue;
      const std::int32_t o = origin_[k - static_cast<std::size_t>(blockFirst_) * w];
      if (o < 0) continue;
      const int originRow = blockFirst_ + o / w;
      if ((flags(originRow, o % w) & kBorderGood) == 0) pending_.push_back(static_cast<std::int32_t>(k));
    }
  }
  std::vector<PendingCell> cells;
  if (pending_.empty()) return cells;
  // All cells left must be marked before the loop below looks at neighbours, since a neighbour
  // later in the list is just as unsettled as an earlier one.
  std::vector<std::uint8_t> left(s_.windowCells(), 0);
  for (const std::int32_t k : pending_) left[static_cast<std::size_t>(k)] = 1;
  cells.reserve(pending_.size());
  const double inf = std::numeric_limits<double>::infinity();
  for (const std::int32_t k : pending_) {
    const int r = k / w, c = k % w;
    // A cell left is no outlet: its eight neighbours lie in the window and are valid.
    double settled = inf;
    for (int d = 0; d < dir::kCount; ++d) {
      const int rn = r + dir::kDj[d], cn = c + dir::kDi[d];
      const std::size_t n = static_cast<std::size_t>(rn) * w + cn;
      const bool halo = rn < ownFirst || rn >= ownLast;
      // A halo neighbour needs just the exact flag, not the good one: f_ holds its owner's value
      // by now, so a raised but exact cell still counts.
      const bool final = halo ? (flags(rn, cn) & kBorderExact) != 0 : left[n] == 0;
      if (final && f_[n] < settled) settled = f_[n];
    }
    cells.push_back({(static_cast<std::int64_t>(s_.windowFirst()) + r) * w + c, z_[k], settled});
  }
  return cells;
}

// Pairs values with cells by position, so it relies on pending_ from the latest pending() call.
// Cells beyond a shorter list keep their phase-1 values.
void StripeFlood::settle(const std::vector<double>& values) {
  for (std::size_t i = 0; i < pending_.size() && i < values.size(); ++i)
    f_[static_cast<std::size_t>(pending_[i])] = values[i];
}

std::vector<std::vector<std::uint8_t>> haloFlagsOf(int nrows, int ncols, int ranks,
                                                   const std::vector<std::vector<BorderRecord>>& records) {
  const std::size_t w = static_cast<std::size_t>(ncols);
  // All records in one array; rowStart: where a border row's records begin.
  std::vector<BorderRecord> all;
  std::vector<std::int64_t> rowStart(static_cast<std::size_t>(nrows), -1);
  std::vector<Stripe> stripes;
  for (int p = 0; p < ranks; ++p) {
    const Stripe s = stripeOf(nrows, ncols, p, ranks, 1);
    stripes.push_back(s);
    const std::vector<BorderRecord>& mine = records[static_cast<std::size_t>(p)];
    std::size_t at = 0;
    auto take = [&](int row) {
      // A stripe of one row with neighbours on both sides sends that row twice; the second copy
      // then takes over rowStart.
      rowStart[static_cast<std::size_t>(row)] = static_cast<std::int64_t>(all.size());
      for (std::size_t c = 0; c < w; ++c) all.push_back(at + c < mine.size() ? mine[at + c] : 0);
      at += w;
    };
    if (s.above > 0) take(s.first);
    if (s.below > 0) take(s.last - 1);
  }
  auto slotOf = [&](std::int64_t global) -> std::int64_t {
    if (global < 0 || ncols <= 0) return -1;
    const std::int64_t row = global / ncols;
    if (row >= nrows || rowStart[static_cast<std::size_t>(row)] < 0) return -1;
    return rowStart[static_cast<std::size_t>(row)] + global % ncols;
  };
  // Exactness, following each chain of starts once: 0 not yet known, 1 on the
  // chain being followed, 2 exact, 3 not proven exact (a chain that runs into a
  // raised border cell, or round in a circle, is left to phase 3).
  std::vector<std::uint8_t> state(all.size(), 0);
  std::vector<std::int64_t> chain;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (state[i] != 0) continue;
    chain.assign(1, static_cast<std::int64_t>(i));
    state[i] = 1;
    std::int64_t at = static_cast<std::int64_t>(i);
    bool exact = false;
    for (;;) {
      const std::int64_t o = originOf(all[static_cast<std::size_t>(at)]);
      if (o < 0) {
        exact = true;
        break;
      }
      const std::int64_t j = slotOf(o);
      // A start that was raised ends the chain as not exact, because the neighbour's flood took it
      // at its elevation, below its filled value.
      if (j < 0 || !keptOf(all[static_cast<std::size_t>(j)])) break;
      const std::uint8_t sj = state[static_cast<std::size_t>(j)];
      if (sj == 2) exact = true;
      if (sj != 0) break;
      state[static_cast<std::size_t>(j)] = 1;
      chain.push_back(j);
      at = j;
    }
    // One verdict fits the whole chain, as each cell after the first passed the kept test. If A
    // starts at B, B at C and C at an outlet, with B and C kept, all three become 2; were C
    // raised, A and B would become 3 and C be judged on its own.
    for (const std::int64_t k : chain) state[static_cast<std::size_t>(k)] = exact ? 2 : 3;
  }
  std::vector<std::vector<std::uint8_t>> flags(static_cast<std::size_t>(ranks));
  for (int p = 0; p < ranks; ++p) {
    const Stripe& s = stripes[static_cast<std::size_t>(p)];
    std::vector<std::uint8_t>& out = flags[static_cast<std::size_t>(p)];
    auto give = [&](int row) {
      const std::int64_t start = rowStart[static_cast<std::size_t>(row)];
      for (std::size_t c = 0; c < w; ++c) {
        const std::size_t i = static_cast<std::size_t>(start) + c;
        const bool exact = state[i] == 2;
        out.push_back(static_cast<std::uint8_t>((exact ? kBorderExact : 0) |
                                                (exact && keptOf(all[i]) ? kBorderGood : 0)));
      }
    };
    // The row above belongs to the previous stripe, which recorded it as its last row; s.last is
    // likewise the next stripe's first.
    if (s.above > 0) give(s.first - 1);
    if (s.below > 0) give(s.last);
  }
  return flags;
}

std::vector<double> floodPending(const std::vector<PendingCell>& cells, int ncols, double increment) {
  const std::size_t n = cells.size();
  std::vector<std::int64_t> index(n);
  std::vector<double> value(n);
  std::vector<std::uint8_t> done(n, 0);
  using Entry = std::pair<double, std::size_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
  for (std::size_t i = 0; i < n; ++i) {
    index[i] = cells[i].index;
    value[i] = filledFrom(cells[i].z, cells[i].settled, increment);
    // A cell without a finite starting value enters the queue later, once a neighbour lowers it.
    if (value[i] < std::numeric_limits<double>::infinity()) queue.emplace(value[i], i);
  }
  // Every value leaves the queue in order and is final then: a value taken from a
  // neighbour lies above that neighbour's.
  while (!queue.empty()) {
    const auto [v, i] = queue.top();
    queue.pop();
    // Improved cells are queued again without removing the older entry. A cell queued at 12 and
    // then at 11 is finished at 11, and the entry of 12 is dropped here.
    if (done[i] != 0 || v != value[i]) continue;
    done[i] = 1;
    const std::int64_t col = index[i] % ncols;
    for (int d = 0; d < dir::kCount; ++d) {
      // Without this test the index would wrap into another row: with 10 columns, cell 29 plus 1
      // is 30, the first column of the next row.
      if (col + dir::kDi[d] < 0 || col + dir::kDi[d] >= ncols) continue;
      const std::int64_t g = index[i] + static_cast<std::int64_t>(dir::kDj[d]) * ncols + dir::kDi[d];
      const auto it = std::lower_bound(index.begin(), index.end(), g);
      if (it == index.end() || *it != g) continue;
      const std::size_t j = static_cast<std::size_t>(it - index.begin());
      if (done[j] != 0) continue;
      const double candidate = filledFrom(cells[j].z, v, increment);
      if (candidate < value[j]) {
        value[j] = candidate;
        queue.emplace(candidate, j);
      }
    }
  }
  return value;
}

}  // namespace stripes
