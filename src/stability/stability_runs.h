#pragma once
// The stability operations' sequences, each written once (as the terrain ones,
// terrain/terrain_runs.h): log10(q/T) from slope and area grids, and the pipelines
// from an elevation grid through the sink step, slope and area to q/T, with the
// critical rainfall when asked for. The exported operations run them on text grid
// files with numbers for the soil; terrastab-ops also with soil grids and rasters.
#include "grid/run_io.h"
#include "grid/status.h"
#include "terrain/terrain_runs.h"

namespace runs {

// A soil property of a q/T run: a number, or the per-cell values of an input of
// the files (a grid of the first input's cells). The numbers are given as the
// operations take them (single precision); grids are rounded the same way, so a
// grid holding one value everywhere gives the doubles of that number.
struct SoilInput {
  double value = 0.0;
  int input = -1;  // the input of the files holding the values; -1: the number
  bool isGrid() const { return input >= 0; }
  static SoilInput number(double v) { return SoilInput{v, -1}; }
};

struct SoilInputs {
  SoilInput density, frictionAngle, soilDepth, cohesion;  // the last two for the cohesive model
  // With rainfallOut: the critical rainfall in mm/day from a transmissivity in
  // m2/day (stability/rainfall.h), not rounded.
  SoilInput transmissivity;
  const char* rainfallOut = nullptr;
  // Cells of the soil grids outside their property's physical domain: refused
  // (the count and the first named), or with this taken as nodata and counted.
  bool invalidAsNodata = false;

  // The soil of an exported operation: its single-precision numbers.
  static SoilInputs numbers(float density, float frictionAngle, float soilDepth = 0.0f, float cohesion = 0.0f) {
    SoilInputs soil;
    soil.density = SoilInput::number(static_cast<double>(density));
    soil.frictionAngle = SoilInput::number(static_cast<double>(frictionAngle));
    soil.soilDepth = SoilInput::number(static_cast<double>(soilDepth));
    soil.cohesion = SoilInput::number(static_cast<double>(cohesion));
    return soil;
  }
};

// Inputs 0 and 1: slope and area.
GridStatus qOverT(RunIO& f, const char* out, int encoding, const SoilInputs& soil, bool cohesive, int verbose);
// sinkOut "!" skips the sink step, as the pipeline operations' sink name does. The
// increment is taken as the operations' float argument (rounded here).
// 10 when the elevation used for the area still held sinks (every grid written).
// The layers named in `layers` are those of the sink-free elevation (the elevation
// itself with sinkOut "!") and of the run's slope and area.
GridStatus pipeline(RunIO& f, const char* sinkOut, const char* slopeOut, const char* areaOut, const char* out,
                    double increment, const SoilInputs& soil, bool cohesive, int verbose,
                    FillMethod fill = FillMethod::Raise, const LayerOutputs& layers = {});


}  // namespace runs
