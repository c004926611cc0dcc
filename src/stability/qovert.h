#pragma once
// Whole-grid loops of the critical-rainfall models: every cell of outputField gets
// log10(q/T), -10 (unconditionally unstable), +10 (unconditionally stable) or nodata.
class Grid;

void computeQoverT(Grid& grid, int slopeField, int areaField, int outputField, int encoding, double density,
                   double frictionAngle, int verbose);
void computeQoverTCohesive(Grid& grid, int slopeField, int areaField, int outputField, int encoding,
                           double density, double frictionAngle, double soilDepth, double cohesion, int verbose);

// The slope angle in radians of a slope value in the given encoding.
double slopeAngle(double s, int encoding);
