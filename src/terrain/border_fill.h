#pragma once
// The depression fill over row stripes in a fixed number of communication phases,
// with the doubles of the whole-grid priority flood (terrain/priority_flood.h
// defines the surface cell by cell: outlets keep their elevation, every other
// valid cell ends at its own elevation when that lies above its lowest neighbour,
// else just above it, and of all such surfaces the lowest).
//
// 1. Each stripe floods its own rows with the whole-grid flood
//    (priorityFloodBlock), the halo row beside each border taken as outlets at
//    their elevations, and notes for every cell where its chain of closing cells
//    began: a true outlet, or a halo cell. The true filled value of a halo cell is
//    at least its elevation, so no cell ends above its true value; a cell whose
//    chain began at a true outlet, or at a halo cell that the whole grid leaves at
//    its elevation, ends exactly at it (the chain is a path of the whole grid).
// 2. Every stripe's two border rows (the halo rows of its neighbours) go to one
//    rank, each cell with the start of its chain and whether the flood left it at
//    its elevation. There a border cell is exact when its chain goes back, through
//    border cells that kept their elevations, to a true outlet; a halo cell is a
//    good start when it is exact and kept its elevation. Each stripe gets the flags
//    of its halo rows back.
// 3. The cells whose chain began at a halo cell that is not a good start (a
//    depression or flat that spans a border and holds it under water) are the only
//    ones left. Each is sent to the one rank with its elevation and the lowest
//    final value among its neighbours that are settled; that rank floods them
//    together (a priority flood over those cells, settled neighbours as outlets),
//    which gives their true values because every other value around them is final,
//    and sends them back.
// The phases do not depend on how many stripes a depression, flat or flow path
// crosses; the cells of phase 3 are those of depressions and flats that lie across
// a border, which the whole grid raises anyway.
//
// The parts here need no MPI: terrastab-mpi moves their data between the ranks
// (distributed/distributed_fill.cpp), a run within a memory budget takes the
// stripes one after another and keeps their state in scratch files
// (terrain/striped_runs.h).
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "terrain/row_stripes.h"
#include "grid/status.h"

namespace stripes {

// A border cell as phase 2 sees it: (origin + 1) * 2 + kept, where origin is the
// global index (row * ncols + column) of the halo cell its chain began at, or -1
// for a true outlet, and kept is 1 when the stripe's flood left it at its
// elevation. Invalid cells count as exact and kept (nothing reads them).
using BorderRecord = std::int64_t;

// Flags of a halo cell from phase 2.
constexpr std::uint8_t kBorderExact = 1;  // its stripe's flood gave its true value
constexpr std::uint8_t kBorderGood = 2;   // exact and at its elevation

// A cell left for phase 3: global index, elevation, and the lowest final value
// among its settled neighbours (+inf when all of them are left too).
struct PendingCell {
  std::int64_t index;
  double z;
  double settled;
};

class StripeFlood {
 public:
  // z and f: windows of stripe s (s.windowRows() rows of s.ncols), f written here.
  StripeFlood(const Stripe& s, const double* z, double* f, double nodata, double increment);

  // Phase 1: f's own rows get the stripe's flood, its halo rows the elevations.
  // GRID_NO_MEMORY when the scratch memory cannot be had.
  GridStatus flood();
  // The own first row (when a stripe lies above) then the own last row (when one
  // lies below), ncols records each.
  std::vector<BorderRecord> borderRecords() const;
  // Phase 3, after f's halo rows received their owners' phase-1 values: the cells
  // left, in index order. haloFlags: the halo row above (when there is one) then
  // the one below, ncols flags each.
  std::vector<PendingCell> pending(const std::vector<std::uint8_t>& haloFlags);
  // Their true values, in the order pending() gave them.
  void settle(const std::vector<double>& values);

  // Where each block cell's chain began, as phase 1 left it (the block: the own
  // rows and the halo row beside each border), for a run that keeps it on disk
  // between the phases; resume() takes it back in place of flood(), f's own rows
  // holding the stripe's phase-1 values again.
  const std::vector<std::int32_t>& origins() const { return origin_; }
  void resume(std::vector<std::int32_t> origins) { origin_ = std::move(origins); }
  // The cells of the block, which origins() holds.
  std::size_t blockCells() const;

 private:
  const Stripe& s_;
  const double* z_;
  double* f_;
  double nodata_, increment_;
  int blockFirst_ = 0;                 // window row of the flooded block's first row
  std::vector<std::int32_t> origin_;   // block cells
  std::vector<std::int32_t> pending_;  // window indexes of the cells left
};

// Phase 2 on the gathering rank: the flags of every stripe's halo rows (the halo
// row above, then below, as StripeFlood::pending takes them), from every stripe's
// borderRecords (records[p] of stripe p; the stripes as stripeOf deals them).
std::vector<std::vector<std::uint8_t>> haloFlagsOf(int nrows, int ncols, int ranks,
                                                   const std::vector<std::vector<BorderRecord>>& records);

// Phase 3 on the gathering rank: the true values of the cells left (all stripes'
// pending cells, in index order).
std::vector<double> floodPending(const std::vector<PendingCell>& cells, int ncols, double increment);

}  // namespace stripes
