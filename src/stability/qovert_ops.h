#pragma once
// The frame of the two operations that compute log10(q/T) from a slope grid and a
// specific-catchment-area grid (cohesive: the command line's product; cohesionless).
#include "grid/grid.h"
#include "ops/operation.h"

// Reads the slope grid into field 0 and the area grid (same header) into field 1,
// lets `model` fill field 2, and writes or lists field 2.
template <typename Model>
GridStatus qOverTFromFiles(const char* slopeName, const char* areaName, const char* outName, int format,
                           int verbose, Model model) {
  Grid grid;
  GridStatus s = readStep(grid, slopeName, 0, format, "Reading slope grid ...\n", "Error reading slope grid!",
                          verbose);
  if (s != GRID_OK || (s = addFieldsStep(grid, 2, verbose)) != GRID_OK) return s;
  s = readStep(grid, areaName, 1, format, "Reading area grid ...\n", "Error reading area grid!", verbose);
  if (s != GRID_OK) return s;
  model(grid);
  printMessage("Writing q/T grid ...\n", verbose);
  return writeOrList(grid, outName, 2, format, "Error writing q/T grid!", verbose);
}
