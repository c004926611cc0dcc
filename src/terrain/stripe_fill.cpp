/*
 * Lowers the filled values of one stripe's own rows in place, spreading from known cells to their
 * neighbours through a lowest-first queue. Either start or resume must classify the own cells
 * before relax runs, since relax changes only cells marked inner. After resume the queue holds
 * nothing until seedAll or haloChanged adds sources. Both arrays belong to the caller, who must
 * fill the halo rows before seeding.
 */
#include "terrain/stripe_fill.h"

#include <cmath>
#include <limits>

#include "grid/direction.h"
#include "grid/grid.h"
#include "terrain/priority_flood.h"

namespace stripes {

StripeFill::StripeFill(const double* z, double* f, int ncols, int rows, int ownFirst, int ownLast,
                       int globalFirst, int nrows, double nodata, double increment)
    : z_(z), f_(f), ncols_(ncols), rows_(rows), ownFirst_(ownFirst), ownLast_(ownLast), globalFirst_(globalFirst),
      nrows_(nrows), nodata_(nodata), increment_(increment) {}

void StripeFill::start() {
  resume();
  const double inf = std::numeric_limits<double>::infinity();
  for (int r = ownFirst_; r < ownLast_; ++r) {
    for (int c = 0; c < ncols_; ++c) {
      const std::size_t k = static_cast<std::size_t>(r) * ncols_ + c;
      const uint8_t kind = kind_[static_cast<std::size_t>(r - ownFirst_) * ncols_ + c];
      f_[k] = kind == kInner ? inf : z_[k];
      if (kind == kOutlet) queue_.emplace(f_[k], k);
    }
  }
}

void StripeFill::resume() {
  kind_.assign(static_cast<std::size_t>(ownLast_ - ownFirst_) * static_cast<std::size_t>(ncols_), kOther);
  for (int r = ownFirst_; r < ownLast_; ++r) {
    const int g = globalFirst_ + r;
    for (int c = 0; c < ncols_; ++c) {
      const std::size_t k = static_cast<std::size_t>(r) * ncols_ + c;
      if (!validValue(z_[k], nodata_)) continue;
      // The test uses the global row, so a stripe's first row is an edge only at the top of the
      // grid. It also keeps the neighbour reads below inside the window, provided a halo row lies
      // beside each own row that is not a grid edge.
      bool outlet = g == 0 || g == nrows_ - 1 || c == 0 || c == ncols_ - 1;
      for (int d = 0; d < dir::kCount && !outlet; ++d) {
        const std::size_t n = static_cast<std::size_t>(r + dir::kDj[d]) * ncols_ + (c + dir::kDi[d]);
        outlet = !validValue(z_[n], nodata_);
      }
      kind_[static_cast<std::size_t>(r - ownFirst_) * ncols_ + c] = outlet ? kOutlet : kInner;
    }
  }
}

void StripeFill::seedAll() {
  const std::size_t cells = static_cast<std::size_t>(rows_) * static_cast<std::size_t>(ncols_);
  for (std::size_t k = 0; k < cells; ++k)
    if (validValue(z_[k], nodata_) && std::isfinite(f_[k])) queue_.emplace(f_[k], k);
}

void StripeFill::haloChanged(int c, int row) {
  const std::size_t k = static_cast<std::size_t>(row) * ncols_ + c;
  // An infinite value could lower no neighbour, so it is not queued.
  if (validValue(z_[k], nodata_) && std::isfinite(f_[k])) queue_.emplace(f_[k], k);
}

std::size_t StripeFill::relax() {
  std::size_t lowered = 0;
  while (!queue_.empty()) {
    const auto [v, k] = queue_.top();
    queue_.pop();
    if (v != f_[k]) continue;  // lowered again since it was queued
    const int r = static_cast<int>(k / ncols_);
    const int c = static_cast<int>(k % ncols_);
    for (int d = 0; d < dir::kCount; ++d) {
      const int rn = r + dir::kDj[d], cn = c + dir::kDi[d];
      if (!ownRow(rn) || cn < 0 || cn >= ncols_) continue;
      // Outlets stay fixed even when a neighbour would imply less.
      if (kind_[static_cast<std::size_t>(rn - ownFirst_) * ncols_ + cn] != kInner) continue;
      const std::size_t n = static_cast<std::size_t>(rn) * ncols_ + cn;
      // With v = 7 and an increment of 0.5, ground at 9 stays 9, while ground at 5 becomes 7.5.
      const double candidate = z_[n] > v ? z_[n] : raiseAbove(v, increment_);
      // The strict comparison keeps equal values from being queued again, so the loop ends.
      if (candidate < f_[n]) {
        f_[n] = candidate;
        queue_.emplace(candidate, n);
        ++lowered;
      }
    }
  }
  // Zero lets sweepPending skip writing the stripe and, over a whole later sweep, stop.
  return lowered;
}

}  // namespace stripes
