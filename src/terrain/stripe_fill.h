#pragma once
// The depression fill of one stripe, by the equation that defines the fill's
// result rather than by a visiting order:
//   - outlets (valid cells on the outer rows or columns of the whole grid, or with
//     a neighbour that is not valid) keep their elevation;
//   - every other valid cell c ends at z(c) when z(c) > m(c), else at m(c) (+) inc,
//     where m(c) is the smallest filled value of its eight neighbours and (+) is the
//     double sum, or the next double above m when the sum absorbs the increment;
//   - of all such surfaces, the lowest.
// That surface is unique: a filled value is always above the neighbour it came
// from, so every cell descends strictly to an outlet, and two solutions cannot
// differ anywhere. Any order of relaxation that ends at a solution finds it.
//
// Here a stripe solves its own cells with the halo rows held fixed at the values
// their owners have so far. Cells start at +inf; a cell is lowered to the value its
// neighbour implies whenever that is lower, lowest first through a priority queue.
// Lower halo values can only lower the stripe's solution, so the stripes repeat
// (relaxing only from halo cells that changed) until no halo changes: the global
// lowest surface. With a window that is the whole grid one relaxation suffices.
// Any start at or above the surface ends there (values only fall, never below it):
// a run within a memory budget starts from the border fill's settled cells
// (terrain/striped_runs.h) and takes the stripes down and up in turn.
#include <cstddef>
#include <cstdint>
#include <queue>
#include <utility>
#include <vector>

namespace stripes {

class StripeFill {
 public:
  // z: the elevations of the window (rows x ncols), f: the filled values, written
  // here. Rows [ownFirst, ownLast) of the window are this stripe's own; globalFirst
  // is the global row of window row 0 and nrows the rows of the whole grid.
  StripeFill(const double* z, double* f, int ncols, int rows, int ownFirst, int ownLast, int globalFirst,
             int nrows, double nodata, double increment);

  // Own outlets keep their elevation, other valid own cells start at +inf, cells
  // that are not valid keep their value. The own outlets become sources.
  void start();
  // For a stripe whose own rows already hold values at or above the surface (a
  // pass before left them): their kinds as start() finds them, every value kept,
  // no source yet.
  void resume();
  // Every valid cell of the window with a finite value becomes a source.
  void seedAll();
  // The halo cell (c, row) holds a (new) value: a source for its own neighbours.
  void haloChanged(int c, int row);
  // Lowers own cells from the sources until nothing more can be lowered.
  // Returns the number of cells lowered.
  std::size_t relax();

 private:
  enum Kind : uint8_t { kOther = 0, kOutlet = 1, kInner = 2 };
  using Entry = std::pair<double, std::size_t>;
  bool ownRow(int row) const { return row >= ownFirst_ && row < ownLast_; }

  const double* z_;
  double* f_;
  int ncols_, rows_, ownFirst_, ownLast_, globalFirst_, nrows_;
  double nodata_, increment_;
  std::vector<uint8_t> kind_;  // own rows only
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue_;
};

}  // namespace stripes
