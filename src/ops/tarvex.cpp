// do_Tarvex: the cohesive critical-rainfall grid from a slope grid and a
// specific-catchment-area grid; the product of the command line.
#include "grid/text_run_io.h"
#include "ops/operation.h"
#include "stability/stability_runs.h"

extern "C" TERRASTAB_API int16_t do_Tarvex(const char* slopeName, const char* areaName, const char* outName,
                                           int16_t format, int16_t encoding, float density, float frictionAngle,
                                           float soilDepth, float cohesion, int16_t verbose) {
  return runOperation([&] {
    runio::TextRunIO files({runio::inputText(slopeName), runio::inputText(areaName)}, format);
    return runs::qOverT(files, outName, encoding, runs::SoilInputs::numbers(density, frictionAngle, soilDepth, cohesion), true,
                        verbose);
  });
}
