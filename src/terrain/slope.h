#pragma once
// Whole-grid slope and curvature loops: every cell of outputField gets the value of
// the per-cell method of the Grid (slope, curvature) on sourceField.
class Grid;

// The messages the two loops announce themselves with.
inline constexpr const char* kComputingSlope = "Computing slope ...\n";
inline constexpr const char* kComputingCurvature = "Computing curvature ...\n";

void computeSlope(Grid& grid, int sourceField, int outputField, int encoding, int verbose);
void computeCurvature(Grid& grid, int sourceField, int outputField, int verbose);
