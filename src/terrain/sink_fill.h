#pragma once
// The scan-and-fill engine shared by the two sink methods. The methods differ only
// in their sink test, which is a type parameter here; the pass scan, the lowest
// neighbour, the fill around a raised cell and the progress lines are one code.
//
// The fill is depth first: every raised neighbour is filled around before the next
// neighbour of its parent is looked at. A depression can chain millions of raises,
// so the fill keeps its own stack of small frames (cell and the position of the
// next neighbour to look at) instead of recursing on the call stack.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "grid/grid.h"

namespace sinkfill {

// The order in which the fill looks at the neighbours of a raised cell.
inline constexpr int kFillOrder[dir::kCount] = {4, 6, 5, 1, 0, 2, 7, 3};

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

// A suspended fill around a raised cell: the cell and the position in kFillOrder
// of the next neighbour to look at.
struct Frame {
  std::int32_t col;
  std::int32_t row;
  std::int32_t next;
};
using FillStack = std::vector<Frame>;

// Raises every neighbour of (c0, r0) that is a sink to its lowest neighbour plus
// the increment, in kFillOrder, filling around each raised cell before the next
// neighbour is looked at. `stack` is scratch space, reused between calls.
template <class Test>
void fillAround(const FieldView& f, int c0, int r0, double increment, FillStack& stack) {
  // A position more than one step outside the grid has no neighbour inside it.
  if (c0 < -1 || r0 < -1 || c0 > f.ncols() || r0 > f.nrows()) return;
  stack.clear();
  stack.push_back({c0, r0, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    const int d = kFillOrder[top.next];
    const std::int64_t c = static_cast<std::int64_t>(top.col) + dir::kDi[d];
    const std::int64_t r = static_cast<std::int64_t>(top.row) + dir::kDj[d];
    // A frame whose last neighbour this is has nothing left to do: drop it before the
    // raised neighbour's own fill runs (the order of visits is the same).
    if (++top.next == dir::kCount) stack.pop_back();
    if (Test::isSink(f, c, r)) {
      *f.ptr(c, r) = lowestNeighbour(f, c, r) + increment;
      stack.push_back({static_cast<std::int32_t>(c), static_cast<std::int32_t>(r), 0});
    }
  }
}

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
    const bool changes = progress && percent(n + ncols, total) != last;
    for (int c = 0; c < ncols; ++c) {
      if (changes) {
        const int p = percent(++n, total);
        if (p != last) {
          last = p;
          std::fprintf(stderr, "Completed with: %d %%\r", p);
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
    if (perSinkPrefix != nullptr) std::fprintf(stderr, "%s%d, %d) ...\n", perSinkPrefix, c, r);
    return true;
  });
  return count;
}

// One pass: every sink met by the scan is raised to its lowest neighbour plus the
// increment at once (later cells of the scan see it) and, when recursive is
// non-zero, filled around. Returns the number of sinks the scan met.
template <class Test>
long long removeSinksPass(Grid& grid, double increment, int recursive, int field, int level) {
  const FieldView f(grid, field);
  FillStack stack;
  const bool lines = level >= 1;
  if (lines) std::fputs("Completed with: 0 %\r", stderr);
  long long count = 0;
  scanCells(grid.ncols(), grid.nrows(), lines, [&](int c, int r) {
    if (Test::isSink(f, c, r)) {
      ++count;
      *f.ptr(c, r) = lowestNeighbour(f, c, r) + increment;
      if (recursive != 0) fillAround<Test>(f, c, r, increment, stack);
    }
    return true;
  });
  if (lines) std::fprintf(stderr, "\nNumber of sinks: %lld\n", count);
  return count;
}

// Passes until one meets no sink or maxPasses have run (a negative maximum sets no
// limit). Every pass writes its progress lines and its count.
template <class Test>
void removeSinks(Grid& grid, double increment, int maxPasses, int recursive, int field, int verbose) {
  if (verbose >= 1) std::fprintf(stderr, "Removing sinks (max. passes: %d) ...\n", maxPasses);
  int remaining = maxPasses;
  long long pass = 0;
  while (remaining != 0) {
    if (remaining > 0) --remaining;
    if (verbose >= 1) std::fprintf(stderr, "Removing sinks, pass number: %lld\n", ++pass);
    if (removeSinksPass<Test>(grid, increment, recursive, field, 2) == 0) break;
  }
  if (verbose >= 1) std::fputs("Done removing sinks ...\n", stderr);
}

}  // namespace sinkfill
