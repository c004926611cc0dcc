#pragma once
// The operations of terrastab-ops for runs that involve a raster: the same steps,
// messages and computations as the operations themselves (src/terrain,
// src/stability, src/grid), with the files read and written through GridFiles.
// Each returns the operation's status (negative on failure, or its own result).
#include <cstdint>

#include "cli/grid_files.h"

namespace ops_cli {

// The fill of the first method's sink step: the raise fill of the operations, or
// the priority flood (terrain/priority_flood.h).
enum class FillMethod { Raise, PriorityFlood };

}  // namespace ops_cli

namespace ops_cli::runs {

// Input 0 is the first input of GridFiles; outputs are names or null.
GridStatus slope(GridFiles& f, const char* out, int encoding, int verbose);
GridStatus curvature(GridFiles& f, const char* out, int verbose);
GridStatus checkSinks(GridFiles& f, int verbose);
GridStatus removeSinks(GridFiles& f, const char* out, double increment, int maxPasses, int verbose,
                       FillMethod fill = FillMethod::Raise);
GridStatus removeSinks2(GridFiles& f, const char* out, double increment, int maxPasses, int verbose);
GridStatus area(GridFiles& f, const char* out, int noDivide, int checkSinks, int verbose);
GridStatus flowDistance(GridFiles& f, const char* sinkOut, const char* directionOut, const char* distanceOut,
                        double increment, int maxPasses, int verbose);
// Inputs 0 and 1: slope and area.
GridStatus qOverT(GridFiles& f, const char* out, int encoding, double density, double frictionAngle, int verbose);
GridStatus qOverTCohesive(GridFiles& f, const char* out, int encoding, double density, double frictionAngle,
                          double soilDepth, double cohesion, int verbose);
// sinkOut "!" skips the sink step, as the pipeline operations' sink name does.
GridStatus pipeline(GridFiles& f, const char* sinkOut, const char* slopeOut, const char* areaOut, const char* out,
                    double increment, double density, double frictionAngle, bool cohesive, double soilDepth,
                    double cohesion, int verbose, FillMethod fill = FillMethod::Raise);
GridStatus randomClasses(GridFiles& f, const char* out, int count, int classes, int verbose);
// op: '+', '-', '*', '/'.
GridStatus arithmetic(GridFiles& f, const char* out, char op, int verbose);
GridStatus convert(GridFiles& f, const char* out, int verbose);

}  // namespace ops_cli::runs
