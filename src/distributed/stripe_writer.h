#pragma once
// Writing a grid that lies in stripes over the ranks, as ArcInfo ASCII or Surfer
// ASCII text with the bytes writeGrid gives, without gathering it on one rank.
//
// To a file: rank 0 writes the header into a temporary file beside the output,
// every rank formats its rows once to learn their length, the lengths are summed
// up the ranks, and every rank writes its rows at its offset. Only when every rank
// has written its part does rank 0 move an existing output to NAME.old and rename
// the temporary file into place; after a failure anywhere it removes the
// temporary file, and the output (or its absence) is as before.
// To standard output: rank 0 writes the header and its rows, then those of every
// other rank in turn, which each sends in bands.
#include <string>

#include "distributed/job.h"
#include "distributed/stripes.h"
#include "grid/grid_format.h"
#include "grid/status.h"

namespace distributed {

// Collective. `rows` is the first of this rank's stripe.owned() rows of ncols
// values (north row first). format: FORMAT_ARCINFO, or FORMAT_SURFER (south row
// first, nodata cells as the blanking value, the z range of all ranks in the
// header: the bytes of the raster layer's Surfer writer). An empty name writes
// ArcInfo to standard output.
GridStatus writeStripes(const Job& job, const std::string& name, const gridformat::Header& header,
                        const Stripe& stripe, const double* rows, int format = FORMAT_ARCINFO);

}  // namespace distributed
