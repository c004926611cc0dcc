#pragma once
// Sink removal by the second method, flow directions and distances in one call on
// text grid files. Part of the library, not of the shared library's export table.
#include <cstdint>

int32_t do_FlowDistance(const char* demName, const char* sinkName, const char* directionName,
                        const char* distanceName, int32_t inFormat, int32_t outFormat, double increment,
                        int32_t maxPasses, int32_t verbose);
