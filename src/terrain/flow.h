#pragma once
// Steepest-descent flow directions and distance to outlet.
#include <cstdint>

class Grid;

void computeFlowDirections(Grid& grid, int elevationField, int directionField, int verbose);
void computeDistances(Grid& grid, int directionField, int distanceField, int verbose);

// Sink removal by the second method, flow directions and distances in one call.
// Part of the library, not of the shared library's export table.
int32_t do_FlowDistance(const char* demName, const char* sinkName, const char* directionName,
                        const char* distanceName, int32_t inFormat, int32_t outFormat, double increment,
                        int32_t maxPasses, int32_t verbose);
