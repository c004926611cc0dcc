#pragma once
// The scan-and-fill engine shared by the two sink methods. The methods differ only
// in their sink test, which is a type parameter here; the pass scan, the lowest
// neighbour, the fill around a raised cell and the progress lines are one code.
//
// The fill is depth first: every raised neighbour is filled around before the next
// neighbour of its parent is looked at. A depression can chain millions of raises,
// so the fill keeps its own stack of small frames (cell and the position of the
// next neighbour to look at) instead of recursing on the call stack.
//
// The removal works on a copy of the field with a ring of nodata around it (no
// bounds tests) and keeps the sink test as a count per cell that each raise brings
// up to date (RaiseFill): a raise looks at its eight neighbours once instead of
// running the full test on each of them. The visiting order, the values and the
// messages are those of the plain recursion.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "grid/direction.h"
#include "grid/run_scope.h"
#include "grid/grid.h"

namespace sinkfill {

// The order in which the fill looks at the neighbours of a raised cell, and the
// place of each Direction in it.
inline constexpr int kFillOrder[dir::kCount] = {4, 6, 5, 1, 0, 2, 7, 3};
inline constexpr int kFillPosition[dir::kCount] = {4, 3, 5, 7, 0, 2, 1, 6};
static_assert([] {
  for (int i = 0; i < dir::kCount; ++i)
    if (kFillPosition[kFillOrder[i]] != i) return false;
  return true;
}());

// One field of a Grid over raw storage. Coordinates are 64-bit so that cells next
// to any int position can be named without overflow. A field the Grid lacks shows
// no cells: every position reads as nodata.
class FieldView {
 public:
  FieldView(Grid& grid, int field) : v_(grid.data(field)), nodata_(grid.nodata) {
    if (v_ != nullptr) {
      ncols_ = grid.ncols();
      nrows_ = grid.nrows();
    }
    for (int d = 0; d < dir::kCount; ++d)
      off_[d] = static_cast<std::ptrdiff_t>(dir::kDj[d]) * ncols_ + dir::kDi[d];
  }

  std::int64_t ncols() const { return ncols_; }
  std::int64_t nrows() const { return nrows_; }
  double nodata() const { return nodata_; }
  bool valid(double x) const { return validValue(x, nodata_); }

  bool inside(std::int64_t c, std::int64_t r) const { return c >= 0 && r >= 0 && c < ncols_ && r < nrows_; }
  // All eight neighbours of (c, r) lie inside the grid.
  bool interior(std::int64_t c, std::int64_t r) const {
    return c >= 1 && r >= 1 && c < ncols_ - 1 && r < nrows_ - 1;
  }
  // Only for a cell inside the grid.
  double* ptr(std::int64_t c, std::int64_t r) const { return v_ + (c + r * ncols_); }
  // Element offset of the neighbour in Direction d.
  std::ptrdiff_t offset(int d) const { return off_[d]; }
  // The value at any position: nodata outside the grid.
  double read(std::int64_t c, std::int64_t r) const { return inside(c, r) ? *ptr(c, r) : nodata_; }
  double neighbour(std::int64_t c, std::int64_t r, int d) const { return read(c + dir::kDi[d], r + dir::kDj[d]); }

 private:
  double* v_;
  double nodata_;
  std::int64_t ncols_ = 0;
  std::int64_t nrows_ = 0;
  std::ptrdiff_t off_[dir::kCount];
};

// First method: the cell and all eight neighbours are valid and no neighbour is
// lower. A cell on the outer rows or columns has neighbours outside the grid, which
// read as nodata, so it is never a sink.
struct AllNeighboursValid {
  static bool isSink(const FieldView& f, std::int64_t c, std::int64_t r) {
    if (!f.interior(c, r)) return false;
    const double* p = f.ptr(c, r);
    const double x = *p;
    if (!f.valid(x)) return false;
    // x is not NaN, so x <= n fails exactly for a lower or a NaN neighbour. The
    // comparisons go in two unbranched groups (edge neighbours, which most often
    // reject, then diagonals): far fewer mispredicted branches than one exit per
    // neighbour, and the answer cannot depend on the order.
    const double e0 = p[f.offset(0)], e2 = p[f.offset(2)], e4 = p[f.offset(4)], e6 = p[f.offset(6)];
    if (!((x <= e0) & (x <= e2) & (x <= e4) & (x <= e6))) return false;
    const double d1 = p[f.offset(1)], d3 = p[f.offset(3)], d5 = p[f.offset(5)], d7 = p[f.offset(7)];
    if (!((x <= d1) & (x <= d3) & (x <= d5) & (x <= d7))) return false;
    const double nodata = f.nodata();
    return (e0 != nodata) & (e2 != nodata) & (e4 != nodata) & (e6 != nodata) & (d1 != nodata) & (d3 != nodata) &
           (d5 != nodata) & (d7 != nodata);
  }
  // The same test as a count, for the fill: a valid cell of value x is a sink when
  // none of its neighbours m blocks it.
  static bool blocks(double x, double m, double nodata) { return !(x <= m) || m == nodata; }
  static constexpr bool kTwoValidNeighbours = false;
};

// Second method: the cell is valid, no valid neighbour is lower and it has at
// least two valid neighbours; cells outside the grid or holding nodata are ignored.
struct ValidNeighboursOnly {
  static bool isSink(const FieldView& f, std::int64_t c, std::int64_t r) {
    if (!f.inside(c, r)) return false;
    const double* p = f.ptr(c, r);
    const double x = *p;
    if (!f.valid(x)) return false;
    int count = 0;
    if (f.interior(c, r)) {
      for (int d = 0; d < dir::kCount; ++d) {
        const double n = p[f.offset(d)];
        if (!f.valid(n)) continue;
        if (n < x) return false;
        ++count;
      }
    } else {
      for (int d = 0; d < dir::kCount; ++d) {
        const double n = f.neighbour(c, r, d);
        if (!f.valid(n)) continue;
        if (n < x) return false;
        ++count;
      }
    }
    return count > 1;
  }
  // The same test as a count, for the fill: a valid cell of value x with at least
  // two valid neighbours is a sink when none of its neighbours m blocks it.
  static bool blocks(double x, double m, double nodata) { return validValue(m, nodata) && m < x; }
  static constexpr bool kTwoValidNeighbours = true;
};

// The smallest of the eight neighbour values as they read (nodata outside the grid),
// with no validity test: start from Direction 4, then let Directions 0 to 7 replace
// it when strictly smaller. The order decides which of two equal zeros, or whether
// a NaN, comes out, so both paths keep it.
inline double lowestNeighbour(const FieldView& f, std::int64_t c, std::int64_t r) {
  if (f.interior(c, r)) {
    const double* p = f.ptr(c, r);
    double m = p[f.offset(4)];
    for (int d = 0; d < dir::kCount; ++d) {
      const double n = p[f.offset(d)];
      if (n < m) m = n;
    }
    return m;
  }
  double m = f.neighbour(c, r, 4);
  for (int d = 0; d < dir::kCount; ++d) {
    const double n = f.neighbour(c, r, d);
    if (n < m) m = n;
  }
  return m;
}

// The field as the fill works on it: a copy with a ring of nodata cells around it,
// so that every cell of the grid has its eight neighbours in memory and reads them
// at fixed offsets, with no bounds test. A ring cell reads as a cell outside the
// grid does (nodata), is never valid and so never a sink. The fill of a whole
// removal runs on one copy, written back when the removal ends.
class PaddedField {
 public:
  PaddedField(Grid& grid, int field) : grid_(grid), field_(field), nodata_(grid.nodata) {
    const double* v = grid.data(field);
    if (v == nullptr) return;  // no cells: nothing to fill
    ncols_ = grid.ncols();
    nrows_ = grid.nrows();
    width_ = ncols_ + 2;
    cells_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(nrows_ + 2), nodata_);
    for (std::int64_t r = 0; r < nrows_; ++r)
      std::copy(v + r * ncols_, v + (r + 1) * ncols_, cells_.begin() + static_cast<std::ptrdiff_t>(index(0, r)));
    for (int k = 0; k < dir::kCount; ++k) {
      const int d = kFillOrder[k];
      fillOff_[k] = static_cast<std::ptrdiff_t>(dir::kDj[d]) * width_ + dir::kDi[d];
    }
    for (int d = 0; d < dir::kCount; ++d) dirOff_[d] = static_cast<std::ptrdiff_t>(dir::kDj[d]) * width_ + dir::kDi[d];
  }
  PaddedField(const PaddedField&) = delete;
  PaddedField& operator=(const PaddedField&) = delete;

  // Copies the cells back into the Grid's field.
  void storeBack() {
    double* v = grid_.data(field_);
    if (v == nullptr || cells_.empty()) return;
    for (std::int64_t r = 0; r < nrows_; ++r) {
      const auto first = cells_.begin() + static_cast<std::ptrdiff_t>(index(0, r));
      std::copy(first, first + ncols_, v + r * ncols_);
    }
  }

  std::int64_t ncols() const { return ncols_; }
  std::int64_t nrows() const { return nrows_; }
  double nodata() const { return nodata_; }
  // The position of (c, r) for -1 <= c <= ncols, -1 <= r <= nrows.
  std::size_t index(std::int64_t c, std::int64_t r) const { return static_cast<std::size_t>((r + 1) * width_ + c + 1); }
  double* cells() { return cells_.data(); }
  // Offsets of the neighbours in Direction order, and in the fill's order.
  const std::ptrdiff_t* dirOffsets() const { return dirOff_; }
  const std::ptrdiff_t* fillOffsets() const { return fillOff_; }

 private:
  Grid& grid_;
  int field_;
  double nodata_;
  std::int64_t ncols_ = 0, nrows_ = 0, width_ = 0;
  std::vector<double> cells_;
  std::ptrdiff_t dirOff_[dir::kCount] = {};
  std::ptrdiff_t fillOff_[dir::kCount] = {};
};

// lowestNeighbour on a padded field (the ring reads as nodata, as outside the grid).
inline double paddedLowest(const double* p, const std::ptrdiff_t* off) {
  double m = p[off[4]];
  for (int d = 0; d < dir::kCount; ++d) {
    const double n = p[off[d]];
    if (n < m) m = n;
  }
  return m;
}

// The raise fill on a padded field. The depth-first order of the recursion is kept
// with an explicit stack of 8-byte frames: the position of a raised cell and the
// place in kFillOrder of its next neighbour to look at (three low bits).
//
// The sink test is kept as a count per cell, one byte: the number of neighbours
// that stop the cell from being a sink (Test::blocks), plus kNever for a cell that
// is not valid or, in the second method, has fewer than two valid neighbours. A
// cell is a sink exactly when its count is 0. Raising a cell changes only its own
// count and, by one at most, the counts of its eight neighbours, so a raise costs
// one pass over the neighbours instead of a full test of each of them. The counts
// describe the values at every moment, so the sinks met and the order of the raises
// are those of the plain test.
template <class Test>
class RaiseFill {
 public:
  RaiseFill(PaddedField& f, double increment)
      : f_(f), p_(f.cells()), off_(f.dirOffsets()), fillOff_(f.fillOffsets()), nodata_(f.nodata()),
        increment_(increment) {
    if (f.ncols() == 0 || f.nrows() == 0) return;
    const std::size_t total = f.index(f.ncols(), f.nrows()) + 1;
    // Ring cells are never valid, and their outer neighbours are not in memory.
    count_ = std::make_unique<Count[]>(total);
    std::fill(count_.get(), count_.get() + total, kFrozen);
    for (std::int64_t r = 0; r < f.nrows(); ++r)
      for (std::int64_t c = 0; c < f.ncols(); ++c) {
        const std::size_t k = f.index(c, r);
        count_[k] = countOf(p_, off_, nodata_, k);
      }
  }

  bool isSink(std::size_t k) const { return count_[k] == Count{0}; }

  // Raises the cell at k (a sink of the grid) to its lowest neighbour plus the
  // increment and brings the counts up to date. Returns which of its neighbours are
  // sinks now, as bits in kFillOrder.
  unsigned raise(std::size_t k) {
    // A fill around one sink can run through millions of raises: the progress
    // callback of an in-memory call is asked every kPollRaises of them too.
    if ((++raises_ & (kPollRaises - 1)) == 0) runscope::checkpoint(-1.0);
    // Locals, so that the stores of counts do not make the compiler read the
    // members again; the eight neighbour values are read once.
    double* const p = p_;
    const double nodata = nodata_;
    Count* const count = count_.get();
    double m[dir::kCount];
    for (int d = 0; d < dir::kCount; ++d) m[d] = p[k + off_[d]];
    double lowest = m[4];
    for (int d = 0; d < dir::kCount; ++d)
      if (m[d] < lowest) lowest = m[d];
    const double before = p[k];  // valid: a sink
    const double after = lowest + increment_;
    p[k] = after;
    count[k] = countOf(after, m, nodata);
    unsigned sinks = 0;
    if (validValue(after, nodata)) {
      // A valid neighbour m is blocked by this cell at value v exactly when v < m,
      // by either test, so its count changes by [after < m] - [before < m].
      for (int d = 0; d < dir::kCount; ++d) {
        const std::size_t n = k + off_[d];
        const Count c = count[n];
        if (c == kFrozen) continue;  // not valid: never a sink, never raised
        const Count now = static_cast<Count>(static_cast<int>(c) + int{after < m[d]} - int{before < m[d]});
        count[n] = now;
        sinks |= static_cast<unsigned>(now == Count{0}) << kFillPosition[d];
      }
    } else {
      // The raised value landed on nodata (an increment absorbed into it, or a NaN
      // lowest neighbour of the second method): the neighbours' numbers of valid
      // neighbours changed too, so their counts are taken afresh.
      for (int d = 0; d < dir::kCount; ++d) {
        const std::size_t n = k + off_[d];
        if (count[n] == kFrozen) continue;
        count[n] = countOf(p, off_, nodata, n);
        sinks |= static_cast<unsigned>(count[n] == Count{0}) << kFillPosition[d];
      }
    }
    return sinks;
  }

  // Fills around the cell at position k, whose eight neighbours are all in memory
  // (a cell of the grid).
  void fillAroundCell(std::size_t k) { fillFrom(k, sinksAround(k)); }

  // Fills around any position (c, r): one more than a step outside the grid has no
  // neighbour inside it, and a ring position has neighbours that are not in memory,
  // which lie outside the grid and are never sinks.
  void fillAroundPosition(std::int64_t c, std::int64_t r) {
    if (c < -1 || r < -1 || c > f_.ncols() || r > f_.nrows() || f_.ncols() == 0 || f_.nrows() == 0) return;
    if (c >= 0 && r >= 0 && c < f_.ncols() && r < f_.nrows()) {
      fillAroundCell(f_.index(c, r));
      return;
    }
    for (int next = 0; next < dir::kCount; ++next) {
      const int d = kFillOrder[next];
      const std::int64_t nc = c + dir::kDi[d], nr = r + dir::kDj[d];
      if (nc < -1 || nr < -1 || nc > f_.ncols() || nr > f_.nrows()) continue;
      const std::size_t n = f_.index(nc, nr);
      if (!isSink(n)) continue;
      fillFrom(n, raise(n));
    }
  }

  // Which neighbours of the cell at k are sinks, as bits in kFillOrder.
  unsigned sinksAround(std::size_t k) const {
    const Count* const count = count_.get();
    unsigned sinks = 0;
    for (int i = 0; i < dir::kCount; ++i) sinks |= static_cast<unsigned>(count[k + fillOff_[i]] == Count{0}) << i;
    return sinks;
  }

  // The fill from the cell at k whose neighbours `sinks` are sinks (bits in
  // kFillOrder): the frame of the cell being filled around stays in registers and
  // goes on the stack only when one of its neighbours is raised before its last
  // one has been looked at; it then resumes from that place, with the sinks taken
  // afresh, after the raised neighbour's fill has ended.
  void fillFrom(std::size_t k, unsigned sinks) {
    stack_.clear();
    while (true) {
      if (sinks == 0) {
        if (stack_.empty()) return;
        const std::uint64_t top = stack_.back();
        stack_.pop_back();
        k = static_cast<std::size_t>(top >> 3);
        sinks = sinksAround(k) & (~0u << (top & 7u));
        continue;
      }
      const unsigned i = static_cast<unsigned>(std::countr_zero(sinks));
      if (i + 1 < dir::kCount) stack_.push_back((static_cast<std::uint64_t>(k) << 3) | (i + 1));
      k += fillOff_[i];
      sinks = raise(k);
    }
  }

  // The number of raises so far (scan and fill).
  long long raises() const { return raises_; }

 private:
  // A byte that is not a character type: stores to the counts cannot alias the
  // elevations, which the compiler may then keep in registers.
  enum class Count : std::uint8_t {};
  static constexpr int kNever = 64;
  static constexpr long long kPollRaises = 1LL << 16;
  static constexpr Count kFrozen = Count{255};

  // The count of a cell of value x with neighbour values m[0..7] (Direction order).
  static Count countOf(double x, const double* m, double nodata) {
    if (!validValue(x, nodata)) return kFrozen;
    int blockers = 0, valid = 0;
    for (int d = 0; d < dir::kCount; ++d) {
      blockers += Test::blocks(x, m[d], nodata) ? 1 : 0;
      valid += validValue(m[d], nodata) ? 1 : 0;
    }
    if (Test::kTwoValidNeighbours && valid < 2) blockers += kNever;
    return static_cast<Count>(blockers);
  }
  // The count of the cell at k of the grid, from the values.
  static Count countOf(const double* p, const std::ptrdiff_t* off, double nodata, std::size_t k) {
    double m[dir::kCount];
    for (int d = 0; d < dir::kCount; ++d) m[d] = p[k + off[d]];
    return countOf(p[k], m, nodata);
  }

  PaddedField& f_;
  double* p_;
  const std::ptrdiff_t* off_;
  const std::ptrdiff_t* fillOff_;
  double nodata_;
  double increment_;
  std::unique_ptr<Count[]> count_;
  std::vector<std::uint64_t> stack_;
  long long raises_ = 0;
};

// The percentage that the progress lines show after n of total cells.
inline int percent(long long n, long long total) {
  return static_cast<int>(static_cast<double>(n) / static_cast<double>(total) * 100.0);
}

// Visits the cells row by row, column by column, calling visit(c, r) until it
// returns false. With progress on, counts the cells and writes "Completed with: p %\r"
// whenever the percentage changes. The percentage never falls as n grows, so a row
// at whose end it is still the last one written needs no per-cell work.
template <class Visit>
void scanCells(int ncols, int nrows, bool progress, Visit&& visit) {
  if (ncols <= 0 || nrows <= 0) return;  // no cells (and no percentage of none)
  const long long total = static_cast<long long>(ncols) * nrows;
  long long n = 0;
  int last = 0;
  for (int r = 0; r < nrows; ++r) {
    // An in-memory call's progress callback may stop the scan (and the fill) here.
    runscope::checkpoint(static_cast<double>(r) / static_cast<double>(nrows));
    const bool changes = progress && percent(n + ncols, total) != last;
    for (int c = 0; c < ncols; ++c) {
      if (changes) {
        const int p = percent(++n, total);
        if (p != last) {
          last = p;
          runscope::writef("Completed with: %d %%\r", p);
        }
      }
      if (!visit(c, r)) return;
    }
    if (progress && !changes) n += ncols;
  }
}

inline int clampCount(long long n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

// Counts the sinks of a field. perSinkPrefix (or nullptr) starts the line written
// for each sink, which goes on with "i, j) ...\n". With stopAtFirst the scan ends at
// the first sink and the result is 1.
template <class Test>
long long countSinks(Grid& grid, int field, bool stopAtFirst, bool progress, const char* perSinkPrefix) {
  const FieldView f(grid, field);
  long long count = 0;
  scanCells(grid.ncols(), grid.nrows(), progress, [&](int c, int r) {
    if (!Test::isSink(f, c, r)) return true;
    ++count;
    if (stopAtFirst) return false;
    if (perSinkPrefix != nullptr) runscope::writef("%s%d, %d) ...\n", perSinkPrefix, c, r);
    return true;
  });
  return count;
}

// One pass on the padded field: every sink met by the scan is raised to its lowest
// neighbour plus the increment at once (later cells of the scan see it) and, when
// recursive is non-zero, filled around. Returns the number of sinks the scan met.
template <class Test>
long long removeSinksPass(PaddedField& f, RaiseFill<Test>& fill, int recursive, int level) {
  const bool lines = level >= 1;
  if (lines) runscope::write("Completed with: 0 %\r");
  long long count = 0;
  scanCells(static_cast<int>(f.ncols()), static_cast<int>(f.nrows()), lines, [&](int c, int r) {
    const std::size_t k = f.index(c, r);
    if (fill.isSink(k)) {
      ++count;
      const unsigned sinks = fill.raise(k);
      if (recursive != 0) fill.fillFrom(k, sinks);
    }
    return true;
  });
  if (lines) runscope::writef("\nNumber of sinks: %lld\n", count);
  return count;
}

template <class Test>
long long removeSinksPass(Grid& grid, double increment, int recursive, int field, int level) {
  PaddedField f(grid, field);
  RaiseFill<Test> fill(f, increment);
  const long long count = removeSinksPass(f, fill, recursive, level);
  f.storeBack();
  return count;
}

template <class Test>
void fillAround(Grid& grid, int field, int c, int r, double increment) {
  PaddedField f(grid, field);
  RaiseFill<Test> fill(f, increment);
  fill.fillAroundPosition(c, r);
  f.storeBack();
}

// Passes until one meets no sink or maxPasses have run (a negative maximum sets no
// limit). Every pass writes its progress lines and its count. All passes work on
// one padded copy of the field.
// Returns the number of raises.
template <class Test>
long long removeSinks(Grid& grid, double increment, int maxPasses, int recursive, int field, int verbose) {
  long long raises = 0;
  if (verbose >= 1) runscope::writef("Removing sinks (max. passes: %d) ...\n", maxPasses);
  if (maxPasses != 0) {
    PaddedField f(grid, field);
    RaiseFill<Test> fill(f, increment);
    int remaining = maxPasses;
    long long pass = 0;
    while (remaining != 0) {
      if (remaining > 0) --remaining;
      if (verbose >= 1) runscope::writef("Removing sinks, pass number: %lld\n", ++pass);
      if (removeSinksPass(f, fill, recursive, 2) == 0) break;
    }
    f.storeBack();
    raises = fill.raises();
  }
  if (verbose >= 1) runscope::write("Done removing sinks ...\n");
  return raises;
}

}  // namespace sinkfill
