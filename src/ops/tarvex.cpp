// do_Tarvex: the cohesive critical-rainfall grid from a slope grid and a
// specific-catchment-area grid; the product of the command line.
#include "grid/grid.h"
#include "ops/message.h"
#include "ops/operation.h"
#include "stability/qovert.h"
#include "stability/qovert_ops.h"

extern "C" TERRASTAB_API int16_t do_Tarvex(const char* slopeName, const char* areaName, const char* outName,
                                           int16_t format, int16_t encoding, float density, float frictionAngle,
                                           float soilDepth, float cohesion, int16_t verbose) {
  return runOperation([&] {
    return qOverTFromFiles(slopeName, areaName, outName, format, verbose, [&](Grid& grid) {
      computeQoverTCohesive(grid, 0, 1, 2, encoding, static_cast<double>(density), static_cast<double>(frictionAngle),
                            static_cast<double>(soilDepth), static_cast<double>(cohesion), verbose);
    });
  });
}
