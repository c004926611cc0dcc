#pragma once
// The contributing area over row stripes in a fixed number of communication
// phases, with the doubles of the whole-grid computation.
//
// A cell's area is its own area plus, over its inflowing links in the fixed order
// of kUpslopeOrder, upslope area times fraction, each added to the running sum: the
// bits depend on that order and on the upslope values, not on which cell is summed
// first. Floating-point sums do not regroup, so what flows across a border cannot
// be folded into a few numbers per border cell: the cells themselves are summed, in
// their own order, where their inputs are.
// 1. Each stripe marks the cells downstream of a link that enters from a halo row,
//    and sums every other cell with the whole-grid walk (terrain/upslope_walk.h):
//    their upslope lies in the stripe.
// 2. After an exchange of the halo rows, each stripe sends one rank the cells that
//    are downstream of an entering link and upstream of a leaving one (a flow path
//    that crosses a border and comes back: the only cells whose inputs may lie in
//    another stripe and whose value another stripe may need), each with its
//    inflowing links in order and the upslope values known already. That rank sums
//    them in an order that follows the flow and sends their values back.
// 3. After a second exchange, each stripe sums the rest with the walk (downstream of
//    an entering link, upstream of no leaving one): all their inputs are known.
// The phases do not depend on how many stripes a flow path crosses.
//
// The parts here need no MPI: terrastab-mpi moves their data between the ranks
// (distributed/distributed_area.cpp), a run within a memory budget takes the
// stripes one after another and keeps their state in scratch files
// (terrain/striped_runs.h).
#include <cstdint>
#include <vector>

#include "terrain/row_stripes.h"
#include "grid/status.h"
#include "terrain/weight_table.h"

namespace stripes {

// Phase 2's description of the cells sent to one rank: per cell a term
// {global index, 0.0, own area}, then one term per inflowing link, in
// kUpslopeOrder: {-1, fraction, upslope area} when the upslope value is known,
// {upslope cell's global index, fraction, 0.0} when that cell is sent too.
struct TransitTerm {
  std::int64_t index;
  double weight;
  double area;
};

class StripeArea {
 public:
  // z: the window of elevations (s.above and s.below == 2 where the grid goes on);
  // area: the window's area values, written here.
  StripeArea(const Stripe& s, const double* z, double* area, double nodata, double cellsize);

  // Phase 1. GRID_NO_MEMORY when the weights or the marks cannot be had.
  GridStatus local();
  // Phase 2, after the halo rows of area received their owners' values.
  std::vector<TransitTerm> transit() {
    markTransit();
    return transitTerms();
  }
  // The same in two parts, so that a caller can count the cells before their terms
  // take memory: marks the cells sent and gives their number, then their terms.
  long long markTransit();
  std::vector<TransitTerm> transitTerms();
  // Their sums, in the order transit() gave the cells.
  void settle(const std::vector<double>& values);
  // Phase 2 without the gathering rank (a run within a memory budget whose cells
  // across borders would not fit, after resume()): sums every own cell not summed
  // yet whose upslope holds no halo cell that its owner has still to sum, each as
  // the walk sums it; the sweeps over the stripes repeat this until it sums
  // nothing. Returns the number of cells it summed.
  long long sumKnown();
  // Phase 3, after the second exchange: the rest, then the own rows as the output
  // holds them (the specific catchment area, or with noDivide the area; nodata on
  // the outer rows and columns and where z is not valid). Returns the number of own
  // cells whose sum never completed (0 unless the flow has a cycle).
  long long finish(bool noDivide);
  long long transitCells() const { return static_cast<long long>(transit_.size()); }

  // The window's marks as phase 1 left them, for a run that keeps them on disk
  // between the phases; resume() takes them back in place of local(), with the
  // flow weights made again from z (area's own rows holding the stripe's values
  // again). GRID_NO_MEMORY when the weights cannot be had.
  const std::vector<std::uint8_t>& marks() const { return mark_; }
  GridStatus resume(std::vector<std::uint8_t> marks);

 private:
  bool summed(int c, int r) const;
  template <class Take>
  void eachCrossingCell(bool entering, Take take) const;

  const Stripe& s_;
  const double* z_;
  double* area_;
  double nodata_, cellsize_;
  int ncols_, rows_, ownFirst_, ownLast_;
  WeightTable weights_{0, 0};
  std::vector<std::uint8_t> mark_;      // window cells: kEntered, kTransit
  std::vector<std::int32_t> transit_;  // window indexes, in the order sent
};

// Phase 2 on the gathering rank: the sums of the cells of all stripes' terms, in
// the order of their cells (0.0 for a cell whose inputs never completed).
std::vector<double> sumTransit(const std::vector<TransitTerm>& terms);

}  // namespace stripes
