#pragma once
// Slope and curvature of an elevation field. The per-cell functions give the value
// at one cell of `field` (nodata where the 3 x 3 window the method needs is not
// valid; a neighbour outside the grid reads as nodata); the whole-grid loops give
// every cell of outputField the value of slope or curvature on sourceField.
class Grid;

// The messages the two loops announce themselves with.
inline constexpr const char* kComputingSlope = "Computing slope ...\n";
inline constexpr const char* kComputingCurvature = "Computing curvature ...\n";

// Slope as the mean of the gradient across the edge neighbours and the gradient
// across the diagonal ones, in the given encoding (grid.h: codes 0 to 7).
double slope(const Grid& g, int col, int row, int field, int encoding);
// Slope from the weighted differences of the whole window (edge neighbours twice).
double slopeWeighted(const Grid& g, int col, int row, int field, int encoding);
// The mean of the drops to the lower neighbours per unit of distance; nodata when
// no neighbour is lower.
double slopeMeanDescent(const Grid& g, int col, int row, int field, int encoding);
// The mean absolute difference to the valid neighbours per unit of distance; needs
// only the cell itself and one valid neighbour.
double slopeMeanAbsolute(const Grid& g, int col, int row, int field, int encoding);
// Curvature, positive in hollows.
double curvature(const Grid& g, int col, int row, int field);

// The slope angle in radians of a slope value in the given encoding (codes 0 to
// 7, as the stability models read a slope grid).
double slopeAngle(double s, int encoding);

void computeSlope(Grid& grid, int sourceField, int outputField, int encoding, int verbose);
void computeCurvature(Grid& grid, int sourceField, int outputField, int verbose);
