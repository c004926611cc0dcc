#pragma once
// The depression fill over all stripes (see stripe_fill.h for the surface it
// finds): each rank relaxes its stripe against the halo rows it holds, the ranks
// exchange their border rows, and they repeat from the halo cells that changed
// until no border row changes anywhere. The filled values equal those of the whole
// grid filled at once, for any number of ranks.
#include "distributed/job.h"
#include "distributed/stripes.h"

namespace distributed {

struct FillRounds {
  long long rounds = 0;   // relaxations each rank ran (exchange rounds)
  long long lowered = 0;  // cell lowerings on all ranks together
};

// Collective. z and f are windows of stripe s (s.above and s.below >= 1 where the
// grid goes on). Fills f on the own rows and leaves the neighbours' final values in
// the halo rows.
FillRounds fillStripes(const Job& job, const Stripe& s, const double* z, double* f, double nodata, double increment);

}  // namespace distributed
