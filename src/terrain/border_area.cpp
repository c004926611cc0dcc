#include "terrain/border_area.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "grid/direction.h"
#include "grid/grid.h"
#include "terrain/flow_weights.h"
#include "terrain/upslope_walk.h"

namespace stripes {

namespace {

// Empties `stack` (window indexes of cells already taken): every neighbour that a
// popped cell's flow enters and that `accepts` is taken by `take`, which pushes it.
template <class Accepts, class Take>
void spreadDownstream(std::vector<std::int32_t>& stack, const WeightTable& weights, int ncols, Accepts accepts,
                      Take take) {
  while (!stack.empty()) {
    const int k = stack.back();
    stack.pop_back();
    const int c = k % ncols, r = k / ncols;
    for (int d = 0; d < dir::kCount; ++d) {
      const int cn = c + dir::kDi[d], rn = r + dir::kDj[d];
      if (weights.weight(c, r, d) < 0.0 && accepts(cn, rn)) take(cn, rn);
    }
  }
}

constexpr std::uint8_t kEntered = 1;  // downstream of a link that enters from a halo row
constexpr std::uint8_t kTransit = 2;  // and upstream of one that leaves into a halo row
}  // namespace

StripeArea::StripeArea(const Stripe& s, const double* z, double* area, double nodata, double cellsize)
    : s_(s), z_(z), area_(area), nodata_(nodata), cellsize_(cellsize), ncols_(s.ncols), rows_(s.windowRows()),
      ownFirst_(s.above), ownLast_(s.above + s.owned()) {}

// Cells summed here: own rows that are not outer rows of the grid, inner columns,
// valid elevation.
bool StripeArea::summed(int c, int r) const {
  const int g = s_.windowFirst() + r;
  return r >= ownFirst_ && r < ownLast_ && g > 0 && g < s_.nrows - 1 && c > 0 && c < ncols_ - 1 &&
         validValue(z_[static_cast<std::size_t>(r) * ncols_ + c], nodata_);
}

// The own cells of the stripe's first and last rows with a link across its border:
// one that enters from a halo row (entering), or one that leaves into it.
template <class Take>
void StripeArea::eachCrossingCell(bool entering, Take take) const {
  for (const int r : {ownFirst_, ownLast_ - 1}) {
    for (int c = 0; c < ncols_ && r >= ownFirst_ && r < ownLast_; ++c) {
      if (!summed(c, r)) continue;
      for (int d = 0; d < dir::kCount; ++d) {
        const int rn = r + dir::kDj[d];
        const double w = weights_.weight(c, r, d);
        if ((rn < ownFirst_ || rn >= ownLast_) && (entering ? w > 0.0 : w < 0.0)) take(c, r);
      }
    }
  }
}

GridStatus StripeArea::local() {
  const std::size_t cells = s_.windowCells();
  weights_ = WeightTable(ncols_, rows_);
  if (!weights_.allocated() && cells != 0) return GRID_NO_MEMORY;
  try {
    mark_.assign(cells, 0);
  } catch (const std::bad_alloc&) {
    return GRID_NO_MEMORY;
  }
  makeFlowWeights(weights_, z_, ncols_, rows_, nodata_);
  for (std::size_t k = 0; k < cells; ++k) area_[k] = validValue(z_[k], nodata_) ? 0.0 : nodata_;

  // The cells downstream of an entering link: from those it enters, down every
  // link that leaves a marked cell.
  std::vector<std::int32_t> stack;
  auto enter = [&](int c, int r) {
    std::uint8_t& m = mark_[static_cast<std::size_t>(r) * ncols_ + c];
    if (m & kEntered) return;
    m |= kEntered;
    stack.push_back(r * ncols_ + c);
  };
  eachCrossingCell(true, enter);
  spreadDownstream(stack, weights_, ncols_, [&](int c, int r) { return summed(c, r); }, enter);
  // Every other cell: its upslope lies in the stripe.
  UpslopeWalk walk(weights_, area_, ncols_, cellsize_ * cellsize_);
  for (int r = ownFirst_; r < ownLast_; ++r)
    for (int c = 0; c < ncols_; ++c)
      if (summed(c, r) && (mark_[static_cast<std::size_t>(r) * ncols_ + c] & kEntered) == 0) walk.sum(c, r);
  return GRID_OK;
}

GridStatus StripeArea::resume(std::vector<std::uint8_t> marks) {
  weights_ = WeightTable(ncols_, rows_);
  if (!weights_.allocated() && s_.windowCells() != 0) return GRID_NO_MEMORY;
  makeFlowWeights(weights_, z_, ncols_, rows_, nodata_);
  mark_ = std::move(marks);
  return GRID_OK;
}

long long StripeArea::markTransit() {
  // Entered cells upstream of a leaving link: from those it leaves, up every
  // entering link from an entered own cell.
  std::vector<std::int32_t> stack;
  auto reach = [&](int c, int r) {
    std::uint8_t& m = mark_[static_cast<std::size_t>(r) * ncols_ + c];
    if ((m & kEntered) == 0 || (m & kTransit) != 0) return;
    m |= kTransit;
    stack.push_back(r * ncols_ + c);
  };
  eachCrossingCell(false, reach);
  while (!stack.empty()) {
    const int k = stack.back();
    stack.pop_back();
    const int c = k % ncols_, r = k / ncols_;
    for (int d = 0; d < dir::kCount; ++d) {
      const int cn = c + dir::kDi[d], rn = r + dir::kDj[d];
      if (weights_.weight(c, r, d) > 0.0 && rn >= ownFirst_ && rn < ownLast_) reach(cn, rn);
    }
  }
  long long count = 0;
  for (const std::uint8_t m : mark_) count += (m & kTransit) != 0 ? 1 : 0;
  return count;
}

std::vector<TransitTerm> StripeArea::transitTerms() {
  std::vector<TransitTerm> terms;
  transit_.clear();
  const double own = cellsize_ * cellsize_;
  const std::int64_t firstIndex = static_cast<std::int64_t>(s_.windowFirst()) * ncols_;
  for (int r = ownFirst_; r < ownLast_; ++r) {
    for (int c = 0; c < ncols_; ++c) {
      const int k = r * ncols_ + c;
      if ((mark_[static_cast<std::size_t>(k)] & kTransit) == 0) continue;
      transit_.push_back(k);
      terms.push_back({firstIndex + k, 0.0, own});
      for (const int d : kUpslopeOrder) {
        const double w = weights_.weight(c, r, d);
        if (!(w > 0.0)) continue;
        const int up = k + dir::kDi[d] + dir::kDj[d] * ncols_;
        const double a = area_[static_cast<std::size_t>(up)];
        // A value not summed yet (0.0) belongs to a cell sent too, here or by a
        // neighbour: a halo cell that drains into this stripe drains out of its own.
        if (a != 0.0) terms.push_back({-1, w, a});
        else terms.push_back({firstIndex + up, w, 0.0});
      }
    }
  }
  return terms;
}

void StripeArea::settle(const std::vector<double>& values) {
  for (std::size_t i = 0; i < transit_.size() && i < values.size(); ++i)
    area_[static_cast<std::size_t>(transit_[i])] = values[i];
}

long long StripeArea::sumKnown() {
  const std::size_t cells = s_.windowCells();
  std::vector<std::uint8_t> blocked(cells, 0);
  std::vector<std::int32_t> stack;
  auto open = [&](int c, int r) {
    const std::size_t k = static_cast<std::size_t>(r) * ncols_ + c;
    return r >= ownFirst_ && r < ownLast_ && c >= 0 && c < ncols_ && area_[k] == 0.0 && blocked[k] == 0;
  };
  auto block = [&](int c, int r) {
    blocked[static_cast<std::size_t>(r) * ncols_ + c] = 1;
    stack.push_back(r * ncols_ + c);
  };
  // The halo cells their owners have still to sum, and every own cell downstream
  // of one through cells not summed yet.
  for (int r = 0; r < rows_; ++r) {
    if (r >= ownFirst_ && r < ownLast_) continue;
    const int g = s_.windowFirst() + r;
    for (int c = 1; c < ncols_ - 1; ++c) {
      const std::size_t k = static_cast<std::size_t>(r) * ncols_ + c;
      if (g <= 0 || g >= s_.nrows - 1 || area_[k] != 0.0 || !validValue(z_[k], nodata_)) continue;
      for (int d = 0; d < dir::kCount; ++d) {
        const int cn = c + dir::kDi[d], rn = r + dir::kDj[d];
        if (weights_.weight(c, r, d) < 0.0 && open(cn, rn)) block(cn, rn);
      }
    }
  }
  spreadDownstream(stack, weights_, ncols_, open, block);
  UpslopeWalk walk(weights_, area_, ncols_, cellsize_ * cellsize_);
  long long done = 0;
  for (int r = ownFirst_; r < ownLast_; ++r)
    for (int c = 0; c < ncols_; ++c) {
      const std::size_t k = static_cast<std::size_t>(r) * ncols_ + c;
      if (!summed(c, r) || area_[k] != 0.0 || blocked[k] != 0) continue;
      walk.sum(c, r);
      ++done;
    }
  return done;
}

long long StripeArea::finish(bool noDivide) {
  UpslopeWalk walk(weights_, area_, ncols_, cellsize_ * cellsize_);
  for (int r = ownFirst_; r < ownLast_; ++r)
    for (int c = 0; c < ncols_; ++c)
      if (summed(c, r) && area_[static_cast<std::size_t>(r) * ncols_ + c] == 0.0) walk.sum(c, r);
  long long unfinished = 0;
  for (int r = ownFirst_; r < ownLast_; ++r) {
    const int g = s_.windowFirst() + r;
    for (int c = 0; c < ncols_; ++c) {
      const std::size_t k = static_cast<std::size_t>(r) * ncols_ + c;
      if (summed(c, r) && area_[k] == 0.0) ++unfinished;
      if (g == 0 || g == s_.nrows - 1 || c == 0 || c == ncols_ - 1 || !validValue(z_[k], nodata_) ||
          area_[k] == 0.0)
        area_[k] = nodata_;
      else if (!noDivide)
        area_[k] = area_[k] / cellsize_;
    }
  }
  return unfinished;
}

std::vector<double> sumTransit(const std::vector<TransitTerm>& terms) {
  // The cells: where their terms begin, in index order (the stripes send theirs in
  // row order, one after the other).
  std::vector<std::size_t> start;
  std::vector<std::int64_t> index;
  for (std::size_t t = 0; t < terms.size(); ++t) {
    if (terms[t].weight == 0.0) {
      start.push_back(t);
      index.push_back(terms[t].index);
    }
  }
  const std::size_t n = start.size();
  start.push_back(terms.size());
  auto cellOf = [&](std::int64_t g) -> std::int64_t {
    const auto it = std::lower_bound(index.begin(), index.end(), g);
    return it != index.end() && *it == g ? it - index.begin() : -1;
  };
  // Unknown inputs of each cell, and the cells each one feeds (in compressed rows).
  std::vector<std::uint8_t> waiting(n, 0);
  std::vector<std::size_t> feedsAt(n + 1, 0);
  std::vector<std::int64_t> upCell(terms.size(), -1);
  std::vector<std::uint8_t> broken(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t t = start[i] + 1; t < start[i + 1]; ++t) {
      if (terms[t].index < 0) continue;
      const std::int64_t j = cellOf(terms[t].index);
      upCell[t] = j;
      if (j < 0) {
        broken[i] = 1;
        continue;
      }
      ++waiting[i];
      ++feedsAt[static_cast<std::size_t>(j) + 1];
    }
  }
  for (std::size_t i = 0; i < n; ++i) feedsAt[i + 1] += feedsAt[i];
  std::vector<std::size_t> feeds(feedsAt[n]);
  std::vector<std::size_t> fill(feedsAt.begin(), feedsAt.end() - 1);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t t = start[i] + 1; t < start[i + 1]; ++t)
      if (upCell[t] >= 0) feeds[fill[static_cast<std::size_t>(upCell[t])]++] = i;

  std::vector<double> value(n, 0.0);
  std::vector<std::size_t> ready;
  for (std::size_t i = 0; i < n; ++i)
    if (waiting[i] == 0 && broken[i] == 0) ready.push_back(i);
  while (!ready.empty()) {
    const std::size_t i = ready.back();
    ready.pop_back();
    double a = terms[start[i]].area;
    for (std::size_t t = start[i] + 1; t < start[i + 1]; ++t) {
      const double upslope = upCell[t] >= 0 ? value[static_cast<std::size_t>(upCell[t])] : terms[t].area;
      a = upslope * terms[t].weight + a;
    }
    value[i] = a;
    for (std::size_t f = feedsAt[i]; f < feedsAt[i + 1]; ++f) {
      const std::size_t j = feeds[f];
      if (--waiting[j] == 0 && broken[j] == 0) ready.push_back(j);
    }
  }
  return value;
}

}  // namespace stripes
