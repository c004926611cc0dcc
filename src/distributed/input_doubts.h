#pragma once
// The questions terrastab-ops asks of an input that reads without error but may not
// be what the run takes it for, asked of a grid held in stripes: each rank tallies
// its own rows, the tallies are summed over the ranks, and rank 0 says the one
// warning terrastab-ops would say of the whole grid. Collective: every rank calls.
#include <string>

#include "distributed/job.h"
#include "distributed/stripes.h"

namespace distributed {

// A frame of common fill values (-9999, -32768, the lowest float, a side of zeros)
// on the grid's edge that its nodata value does not cover. `window` holds the
// stripe's window (halo rows included; only the owned rows count).
void questionFillFrame(const Job& job, const Stripe& stripe, const double* window, double nodata,
                       const std::string& name);

// Values that cannot be log10(q/T) (a slope, an elevation), whose classes mean nothing.
void questionLogQoverT(const Job& job, const Stripe& stripe, const double* window, double nodata,
                       const std::string& name);

}  // namespace distributed
