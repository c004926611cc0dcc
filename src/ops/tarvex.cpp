// do_Tarvex: the cohesive critical-rainfall grid from a slope grid and a
// specific-catchment-area grid; the product of the command line.
#include "grid/grid.h"
#include "ops/message.h"
#include "ops/operation.h"
#include "stability/qovert.h"

extern "C" TERRASTAB_API int16_t do_Tarvex(const char* slopeName, const char* areaName, const char* outName,
                                           int16_t format, int16_t encoding, float density, float frictionAngle,
                                           float soilDepth, float cohesion, int16_t verbose) {
  return runOperation([&]() -> GridStatus {
    Grid grid;
    printMessage("Reading slope grid ...\n", verbose);
    GridStatus s = grid.readGrid(slopeName, 0, format);
    if (s != GRID_OK) {
      printMessage("Error reading slope grid!", verbose);
      return s;
    }
    if ((s = grid.addField(-1)) != GRID_OK || (s = grid.addField(-1)) != GRID_OK) {
      printMessage("Insufficient memory!\n", verbose);
      return s;
    }
    printMessage("Reading area grid ...\n", verbose);
    if ((s = grid.readGrid(areaName, 1, format)) != GRID_OK) {
      printMessage("Error reading area grid!", verbose);
      return s;
    }
    computeQoverTCohesive(grid, 0, 1, 2, encoding, static_cast<double>(density), static_cast<double>(frictionAngle),
                          static_cast<double>(soilDepth), static_cast<double>(cohesion), verbose);
    printMessage("Writing q/T grid ...\n", verbose);
    return writeOrList(grid, outName, 2, format, "Error writing q/T grid!", verbose);
  });
}
