#pragma once
// The terrain operations' sequences, each written once: read the elevation grid,
// refuse what the computation cannot take, compute, write, with the operations'
// messages and statuses. The exported operations run them on text grid files
// (grid/text_run_io.h), terrastab-ops on rasters too, the in-memory interface on
// fields. Input 0 of the files is the elevation grid; outputs are names or null
// (null: listed, for the final output; not written, for the intermediate ones).
#include "grid/run_io.h"
#include "grid/status.h"

class Grid;

// The fill of the first method's sink step: the raise fill of the operations, or
// the priority flood (terrain/priority_flood.h).
enum class FillMethod { Raise, PriorityFlood };

namespace runs {

using runio::RunIO;

GridStatus slope(RunIO& f, const char* out, int encoding, int verbose);
GridStatus curvature(RunIO& f, const char* out, int verbose);
// The sink check's answer as do_CheckSinks gives it (a count with a negative verbose).
GridStatus checkSinks(RunIO& f, int verbose);
GridStatus removeSinks(RunIO& f, const char* out, double increment, int maxPasses, int verbose,
                       FillMethod fill = FillMethod::Raise);
GridStatus removeSinks2(RunIO& f, const char* out, double increment, int maxPasses, int verbose);
// 10 when the sink check was asked for and found sinks (the grid is written).
GridStatus area(RunIO& f, const char* out, int noDivide, int checkSinks, int verbose);
// The raise fill is the second method's; the priority flood replaces it (its
// outlets, the edge and the cells next to nodata, keep their elevation).
GridStatus flowDistance(RunIO& f, const char* sinkOut, const char* directionOut, const char* distanceOut,
                        double increment, int maxPasses, int verbose, FillMethod fill = FillMethod::Raise);

// The first method's sink step of remove-sinks, the pipelines and flow-distance
// --fill priority-flood on `field` ("Insufficient memory!" when the flood cannot
// have its queue).
GridStatus firstMethodSinkStep(Grid& grid, int field, double increment, int maxPasses, int verbose,
                               FillMethod fill);

}  // namespace runs
