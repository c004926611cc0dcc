#pragma once
// The contributing area over all stripes, with the doubles of the whole grid
// computed at once, in a fixed number of communication phases (border_area.h):
// each stripe sums with the whole-grid walk every cell whose upslope lies in it,
// one rank sums the cells of flow paths that leave a stripe and come back, and each
// stripe sums the rest once the halo rows hold their final values.
//
// The flow fractions of a cell come from its 3 x 3 elevations; a stripe also needs
// those of the halo row next to it (what they send in), hence two halo rows of
// elevation.
#include "distributed/job.h"
#include "distributed/stripes.h"

namespace distributed {

struct AreaPhases {
  long long exchanges = 0;   // halo exchanges between neighbouring stripes
  long long gathers = 0;     // gathers to rank 0 and scatters back, counted in pairs
  long long transit = 0;     // cells summed on rank 0
  long long bytes = 0;       // bytes sent by all ranks together
  // Wall times in microseconds: the stripes' own sums (the slowest rank), rank 0's
  // part, the whole step on rank 0.
  long long localMicros = 0, rootMicros = 0, wholeMicros = 0;
  long long unfinished = 0;  // cells whose inflow never completed (0 unless the flow has a cycle)
};

// Collective. z is the window of elevations (s.above and s.below == 2 where the
// grid goes on, all current); area receives the window's area values: on the own
// rows the specific catchment area (the area in square units with noDivide), nodata
// on the outer rows and columns and where z is not valid, as the whole-grid
// computation gives. Throws std::bad_alloc when the weights cannot be had.
AreaPhases areaOfStripes(const Job& job, const Stripe& s, const double* z, double* area, double nodata,
                         double cellsize, bool noDivide);

}  // namespace distributed
