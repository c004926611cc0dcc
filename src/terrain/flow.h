#pragma once
// Steepest-descent flow directions and distance to outlet.
#include <cstdint>

class Grid;

// The drop per unit of distance to the steepest-descending valid neighbour of (i, j)
// (negative when every neighbour is higher; -1000000 for an invalid cell or one
// with no valid neighbour), and that neighbour's Direction in *direction (-1 for
// none) when direction is not null.
double steepestDescent(Grid& g, int i, int j, int field, int* direction);
// The Direction of steepest descent from (i, j), or -1 when no valid neighbour is
// lower or level.
int flowDirection(Grid& g, int i, int j, int field);
// Walks the flow codes of directionField from (i, j) to an outlet (or a cell whose
// distance is known) and writes the path's distances into distanceField; returns
// the distance of the path's first cell as filled back.
double distanceToOutlet(Grid& g, int i, int j, int directionField, int distanceField);


void computeFlowDirections(Grid& grid, int elevationField, int directionField, int verbose);
void computeDistances(Grid& grid, int directionField, int distanceField, int verbose);
