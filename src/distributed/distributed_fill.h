#pragma once
// The depression fill over all stripes, in a fixed number of communication
// phases (border_fill.h): each stripe floods its own rows with its halo rows as
// provisional outlets, one rank sorts out from the border rows which of those
// outlets were true, and floods together the few cells that a depression or flat
// across a border holds; then the halo rows are exchanged. The filled values equal
// those of the whole grid filled at once, for any number of ranks.
#include "distributed/job.h"
#include "distributed/stripes.h"
#include "grid/status.h"

namespace distributed {

struct FillPhases {
  long long exchanges = 0;    // halo exchanges between neighbouring stripes
  long long gathers = 0;      // gathers to rank 0 and scatters back, counted in pairs
  long long borderCells = 0;  // border-row cells sent to rank 0
  long long pending = 0;      // cells flooded on rank 0
  long long bytes = 0;        // bytes sent by all ranks together
  // Wall times in microseconds: the stripes' own flood (the slowest rank), rank 0's
  // part (the border rows and the cells it floods), the whole step on rank 0.
  long long localMicros = 0, rootMicros = 0, wholeMicros = 0;
};

// Collective. z and f are windows of stripe s (s.above and s.below >= 1 where the
// grid goes on). Fills f on the own rows and leaves the neighbours' final values in
// the halo rows. GRID_NO_MEMORY (agreed by all ranks) when scratch memory runs out.
GridStatus fillStripes(const Job& job, const Stripe& s, const double* z, double* f, double nodata, double increment,
                       FillPhases& phases);

}  // namespace distributed
