#pragma once
// The critical-rainfall models: log10(q/T) of one cell, -10 (unconditionally
// unstable), +10 (unconditionally stable) or nodata, and the whole-grid loops that
// give every cell of outputField that value.
#include "terrain/slope.h"  // slopeAngle

class Grid;

// The cell models on plain values: slope (in the given encoding, grid.h codes 0 to
// 7) and specific catchment area, soil density (kg/m3), friction angle (degrees)
// and, for the cohesive model, soil depth (m) and cohesion (N/m2). nodata when the
// slope or the area is not valid against `nodata`, or the density or the friction
// angle is not above 0. The whole-grid loops give each cell the same value.
double qOverT(double slope, double area, int encoding, double density, double frictionAngle, double nodata);
double qOverTCohesive(double slope, double area, int encoding, double density, double frictionAngle,
                      double soilDepth, double cohesion, double nodata);
// The same on cell (col, row) of a Grid's slope and area fields (nodata outside
// the grid), against the Grid's nodata value.
double qOverT(const Grid& g, int col, int row, int slopeField, int areaField, int encoding, double density,
              double frictionAngle);
double qOverTCohesive(const Grid& g, int col, int row, int slopeField, int areaField, int encoding, double density,
                      double frictionAngle, double soilDepth, double cohesion);

void computeQoverT(Grid& grid, int slopeField, int areaField, int outputField, int encoding, double density,
                   double frictionAngle, int verbose);
void computeQoverTCohesive(Grid& grid, int slopeField, int areaField, int outputField, int encoding,
                           double density, double frictionAngle, double soilDepth, double cohesion, int verbose);

