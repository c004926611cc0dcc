#pragma once
// The stripes of a job: rank p of K holds stripe p of K (terrain/row_stripes.h).
#include "terrain/row_stripes.h"

namespace distributed {

using stripes::kMinRowsPerRank;
using stripes::Stripe;
using stripes::stripeOf;
using stripes::stripesFit;

}  // namespace distributed
