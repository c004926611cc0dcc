#pragma once
// A grid of a model input read in stripes, checked against the input's physical
// domain as terrastab-ops checks it: cells outside it refused on every rank at once
// (the count over the whole grid and the first cell in row order, said by the rank
// that holds it), or with invalidAsNodata taken as nodata and counted.
#include <string>

#include "distributed/job.h"
#include "distributed/stripes.h"
#include "grid/status.h"
#include "stability/soil_domain.h"

namespace distributed {

// `window` holds the stripe's window of the grid (halo rows included, which are
// settled as their own rank settles them).
GridStatus settleOutsideDomain(const Job& job, const Stripe& stripe, double* window, double nodata,
                               stability::SoilProperty property, const std::string& name, bool invalidAsNodata);

}  // namespace distributed
