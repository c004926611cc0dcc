#pragma once
// The flow fractions between neighbouring cells used by the contributing-area
// computation. Each of the eight-neighbour links between two cells is kept once,
// in the entry of one of its two cells, as a signed fraction; four doubles per
// cell instead of eight.
//
// Entry of cell (c, r), slot by slot:
//   slot 0  link to (c+1, r)    Direction 0 from (c, r), 4 from the neighbour
//   slot 1  link to (c, r+1)    Direction 2 from (c, r), 6 from the neighbour
//   slot 2  link to (c+1, r+1)  Direction 1 from (c, r), 5 from the neighbour
//   slot 3  link to (c+1, r-1)  Direction 7 from (c, r), 3 from the neighbour
// A slot holds +w when (c, r) sends the fraction w of its outflow across the
// link, -w when the neighbour sends w of its outflow to (c, r), 0 for no flow.
//
// weight() and setWeight() hide that layout: both speak from the point of view of
// (c, r) toward its neighbour in Direction d, positive meaning "the neighbour
// drains into (c, r)".
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "grid/huge_pages.h"

class WeightTable {
 public:
  static constexpr int kSlots = 4;

  // A table of ncols x nrows zeroed entries. When its memory cannot be had the
  // table is empty and allocated() is false.
  WeightTable(int ncols, int nrows) {
    if (ncols <= 0 || nrows <= 0) return;
    const std::size_t cells = static_cast<std::size_t>(ncols) * static_cast<std::size_t>(nrows);
    if (cells > static_cast<std::size_t>(PTRDIFF_MAX) / (sizeof(double) * kSlots)) return;
    // Zeroed after the huge-page advice, so that the zeroing itself (the first
    // touch of every page) takes few page faults.
    slots_.reset(new (std::nothrow) double[cells * kSlots]);
    if (slots_) {
      hugepages::advise(slots_.get(), cells * kSlots * sizeof(double));
      std::fill_n(slots_.get(), cells * kSlots, 0.0);
      ncols_ = ncols;
      nrows_ = nrows;
    }
  }

  bool allocated() const { return slots_ != nullptr; }
  int ncols() const { return ncols_; }
  int nrows() const { return nrows_; }

  // The signed fraction seen from (c, r) toward its Direction d neighbour:
  // positive when the neighbour drains into (c, r), negative when (c, r) drains
  // into the neighbour, 0.0 when the link (or either of its cells) lies outside
  // the table or d is not a Direction.
  double weight(int c, int r, int d) const {
    if (!inside(c, r)) return 0.0;
    switch (d) {
      case 0: return c < ncols_ - 1 ? -slot(c, r, 0) : 0.0;
      case 1: return (r < nrows_ - 1 && c < ncols_ - 1) ? -slot(c, r, 2) : 0.0;
      case 2: return r < nrows_ - 1 ? -slot(c, r, 1) : 0.0;
      case 7: return (r >= 1 && c < ncols_ - 1) ? -slot(c, r, 3) : 0.0;
      case 4: return c >= 1 ? slot(c - 1, r, 0) : 0.0;
      case 5: return (r >= 1 && c >= 1) ? slot(c - 1, r - 1, 2) : 0.0;
      case 6: return r >= 1 ? slot(c, r - 1, 1) : 0.0;
      case 3: return (r < nrows_ - 1 && c >= 1) ? slot(c - 1, r + 1, 3) : 0.0;
      default: return 0.0;
    }
  }

  // Stores v so that weight(c, r, d) returns v and the neighbour sees -v. A link
  // that leaves the table, or a code that is not a Direction, is not stored.
  void setWeight(int c, int r, int d, double v) {
    if (!inside(c, r)) return;
    switch (d) {
      case 0: if (c < ncols_ - 1) slot(c, r, 0) = -v; break;
      case 1: if (r < nrows_ - 1 && c < ncols_ - 1) slot(c, r, 2) = -v; break;
      case 2: if (r < nrows_ - 1) slot(c, r, 1) = -v; break;
      case 7: if (r >= 1 && c < ncols_ - 1) slot(c, r, 3) = -v; break;
      case 4: if (c >= 1) slot(c - 1, r, 0) = v; break;
      case 5: if (r >= 1 && c >= 1) slot(c - 1, r - 1, 2) = v; break;
      case 6: if (r >= 1) slot(c, r - 1, 1) = v; break;
      case 3: if (r < nrows_ - 1 && c >= 1) slot(c - 1, r + 1, 3) = v; break;
      default: break;
    }
  }

 private:
  bool inside(int c, int r) const {
    return static_cast<unsigned>(c) < static_cast<unsigned>(ncols_) &&
           static_cast<unsigned>(r) < static_cast<unsigned>(nrows_);
  }
  std::ptrdiff_t at(int c, int r, int k) const {
    return (static_cast<std::ptrdiff_t>(r) * ncols_ + c) * kSlots + k;
  }
  double slot(int c, int r, int k) const { return slots_[at(c, r, k)]; }
  double& slot(int c, int r, int k) { return slots_[at(c, r, k)]; }

  std::unique_ptr<double[]> slots_;
  int ncols_ = 0;
  int nrows_ = 0;
};
