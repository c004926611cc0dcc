#pragma once
// Row stripes of a grid: the parts the fill and the area solve one at a time
// (terrain/border_fill.h, terrain/border_area.h), held by the ranks of an MPI job
// (terrastab-mpi) or one after another by a run within a memory budget
// (terrain/striped_runs.h). Stripe p of K owns rows [first, last) of the whole
// grid; the first (nrows % K) stripes own one row more than the others. A stripe's
// window is its rows plus up to `halo` rows of each neighbour; on the first and
// last stripe the window stops at the grid's edge, so the outer rows of the whole
// grid stay outer rows of the window.
#include <cstddef>

namespace stripes {

// The fewest rows a stripe may own: the contributing area reads two rows of each
// neighbour, and every exchange is with the next stripe only.
constexpr int kMinRowsPerRank = 2;

struct Stripe {
  int nrows = 0;  // of the whole grid
  int ncols = 0;
  int first = 0;  // first owned row
  int last = 0;   // one past the last owned row
  int above = 0;  // halo rows above first held in the window
  int below = 0;  // halo rows below last held in the window

  int owned() const { return last - first; }
  int windowFirst() const { return first - above; }
  int windowRows() const { return above + owned() + below; }
  // Row of the window that holds global row r.
  int local(int r) const { return r - windowFirst(); }
  std::size_t windowCells() const { return static_cast<std::size_t>(windowRows()) * static_cast<std::size_t>(ncols); }
};

// The stripe of `rank` among `ranks` with `halo` rows of each neighbour.
inline Stripe stripeOf(int nrows, int ncols, int rank, int ranks, int halo) {
  Stripe s;
  s.nrows = nrows;
  s.ncols = ncols;
  const int base = nrows / ranks, extra = nrows % ranks;
  s.first = rank * base + (rank < extra ? rank : extra);
  s.last = s.first + base + (rank < extra ? 1 : 0);
  s.above = s.first < halo ? s.first : halo;
  s.below = nrows - s.last < halo ? nrows - s.last : halo;
  return s;
}

// Whether `ranks` stripes of at least kMinRowsPerRank rows fit the grid.
inline bool stripesFit(int nrows, int ranks) {
  return ranks == 1 || nrows / ranks >= kMinRowsPerRank;
}

}  // namespace stripes
