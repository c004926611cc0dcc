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
// The raise fill is the second method's; the priority flood replaces it (its
// outlets, the edge and the cells next to nodata, keep their elevation).
GridStatus flowDistance(GridFiles& f, const char* sinkOut, const char* directionOut, const char* distanceOut,
                        double increment, int maxPasses, int verbose, FillMethod fill = FillMethod::Raise);
// A soil property of a q/T run: a number, or the per-cell values of an input of
// GridFiles (a grid of the first input's cells). The numbers are given as the
// operations take them (single precision); grids are rounded the same way, so a
// grid holding one value everywhere gives the doubles of that number.
struct SoilInput {
  double value = 0.0;
  int input = -1;  // the input of GridFiles holding the values; -1: the number
  bool isGrid() const { return input >= 0; }
};

struct SoilInputs {
  SoilInput density, frictionAngle, soilDepth, cohesion;  // the last two for the cohesive model
  // With rainfallOut: the critical rainfall in mm/day from a transmissivity in
  // m2/day (model/rainfall.h), not rounded.
  SoilInput transmissivity;
  const char* rainfallOut = nullptr;
};

// Inputs 0 and 1: slope and area.
GridStatus qOverT(GridFiles& f, const char* out, int encoding, const SoilInputs& soil, bool cohesive, int verbose);
// sinkOut "!" skips the sink step, as the pipeline operations' sink name does.
GridStatus pipeline(GridFiles& f, const char* sinkOut, const char* slopeOut, const char* areaOut, const char* out,
                    double increment, const SoilInputs& soil, bool cohesive, int verbose,
                    FillMethod fill = FillMethod::Raise);
GridStatus randomClasses(GridFiles& f, const char* out, int count, int classes, int verbose);
// op: '+', '-', '*', '/'.
GridStatus arithmetic(GridFiles& f, const char* out, char op, int verbose);
GridStatus convert(GridFiles& f, const char* out, int verbose);

}  // namespace ops_cli::runs
