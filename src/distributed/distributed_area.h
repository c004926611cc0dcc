#pragma once
// The contributing area over all stripes, with the doubles of the whole grid
// computed at once.
//
// A cell's area is its own area plus, over its inflowing links in a fixed order of
// Directions, upslope area times fraction, each added to the running sum. Which
// cell is summed first does not matter, only that each sum sees all of its
// upslope areas and adds them in that order. So every own cell counts the links
// that flow into it; a cell whose count is 0 is summed and lowers the counts of
// the cells it drains into. What drains across a stripe border reaches the next
// stripe with the exchange of the border rows that ends each round; rounds repeat
// until no newly summed border cell arrives anywhere.
//
// The flow fractions of a cell come from its 3 x 3 elevations; a stripe also needs
// those of the halo row next to it (what they send in), hence two halo rows of
// elevation.
#include "distributed/job.h"
#include "distributed/stripes.h"

namespace distributed {

struct AreaRounds {
  long long rounds = 0;
  long long unfinished = 0;  // cells whose inflow never completed (0 unless the flow has a cycle)
};

// Collective. z is the window of elevations (s.above and s.below == 2 where the
// grid goes on, all current); area receives the window's area values: on the own
// rows the specific catchment area (the area in square units with noDivide), nodata
// on the outer rows and columns and where z is not valid, as the whole-grid
// computation gives. Throws std::bad_alloc when the weights cannot be had.
AreaRounds areaOfStripes(const Job& job, const Stripe& s, const double* z, double* area, double nodata,
                         double cellsize, bool noDivide);

}  // namespace distributed
