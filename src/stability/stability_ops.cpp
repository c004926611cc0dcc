// The stability operations: q/T from slope and area grids, and the pipelines that
// start from a bare elevation grid (sink removal, slope, specific catchment area,
// q/T) in one call. do_QoverT, do_Velkor and do_VelkorCF (and do_Tarvex, in
// src/ops) run them on text grid files.
#include <iterator>
#include <string>

#include "grid/grid.h"
#include "grid/run_scope.h"
#include "grid/run_steps.h"
#include "grid/text_run_io.h"
#include "ops/message.h"
#include "ops/operation.h"
#include "stability/qovert.h"
#include "stability/rainfall.h"
#include "stability/soil_domain.h"
#include "stability/soil_grids.h"
#include "stability/stability_runs.h"
#include "terrain/area.h"
#include "terrain/cell_size.h"
#include "terrain/elevation_input.h"
#include "terrain/sinks.h"
#include "terrain/slope.h"

namespace runs {

namespace {


// The soil grids of a run, read into fields of their own after the grids the run
// has already read (their cells must be those of the first input), and the
// properties the model takes.
struct SoilFields {
  // Properties read from grids point into the run's Grid, so they are usable only while that grid
  // lives.
  model::SoilProperties properties;
  // Set only when the run asks for the critical rainfall; otherwise it stays the default number
  // 0.0, which modelAndWrite does not read.
  model::SoilProperty transmissivity;
};

// Goes through a table of the five properties in a fixed order. A number is stored as it is; a
// grid gets a new field at the end of `grid`, so the field indexes the callers pass on for slope,
// area and q/T keep their meaning. The first failure ends the run's reading and leaves the later
// properties at their defaults.
GridStatus readSoil(RunIO& f, Grid& grid, const SoilInputs& soil, bool cohesive, int verbose, SoilFields& out) {
  struct Item {
    const SoilInput& in;
    // A reference into `out`, so storing the target in the loop fills the caller's SoilFields
    // directly.
    model::SoilProperty& target;
    const char* announce;
    const char* error;
    // False for transmissivity alone, which stays in double precision.
    bool rounded;
    stability::SoilProperty property;
  };
  using stability::SoilProperty;
  const Item items[] = {
      {soil.density, out.properties.density, "Reading density grid ...\n", "Error reading density grid!", true,
       SoilProperty::Density},
      {soil.frictionAngle, out.properties.frictionAngle, "Reading friction angle grid ...\n",
       "Error reading friction angle grid!", true, SoilProperty::FrictionAngle},
      {soil.soilDepth, out.properties.soilDepth, "Reading soil depth grid ...\n", "Error reading soil depth grid!",
       true, SoilProperty::SoilDepth},
      {soil.cohesion, out.properties.cohesion, "Reading cohesion grid ...\n", "Error reading cohesion grid!", true,
       SoilProperty::Cohesion},
      {soil.transmissivity, out.transmissivity, "Reading transmissivity grid ...\n",
       "Error reading transmissivity grid!", false, SoilProperty::Transmissivity},
  };
  for (std::size_t k = 0; k < std::size(items); ++k) {
    const Item& item = items[k];
    // The choice goes by position in the table: 0 and 1 are read for both models, 2 and 3 for the
    // cohesive one, 4 for the critical rainfall. Reordering `items` means changing this line too.
    // A grid given for an unused property is not read, so an error in it cannot stop the run.
    const bool used = (k < 2) || (k < 4 && cohesive) || (k == 4 && soil.rainfallOut != nullptr);
    if (!used) continue;
    if (!item.in.isGrid()) {
      // Numbers skip the domain check below, which covers grids only.
      item.target = model::SoilProperty::number(item.in.value);
      continue;
    }
    // Fields are added one at a time, so the new one is the last: with slope, area and q/T in
    // fields 0 to 2, the first soil grid lands in field 3.
    GridStatus s = addFieldsStep(grid, 1, verbose);
    const int field = grid.nfields() - 1;
    // The read runs only if the field was added; a failure of either returns its own status.
    if (s != GRID_OK ||
        (s = f.read(grid, field, static_cast<std::size_t>(item.in.input), item.announce, item.error, verbose)) !=
            GRID_OK)
      return s;
    const std::string& name = f.inputName(static_cast<std::size_t>(item.in.input));
    // The domain is checked on the values as read, before any rounding. With invalidAsNodata the
    // cells outside become nodata here, and the rounding and the model then pass over them as
    // missing.
    if ((s = settleOutsideDomain(grid, field, item.property, name.c_str(), soil.invalidAsNodata)) != GRID_OK) {
      printMessage(item.error, verbose);
      return s;
    }
    if (item.rounded) model::roundToSingle(grid, field);
    item.target = model::SoilProperty::field(grid, field);
  }
  return GRID_OK;
}

// log10(q/T) into qField, then the critical rainfall when asked for, each written.
GridStatus modelAndWrite(RunIO& f, Grid& grid, int slopeField, int areaField, int qField, int encoding,
                         const SoilInputs& soil, const SoilFields& fields, bool cohesive, const char* out,
                         int verbose) {
  // Fills qField first, since the critical rainfall is computed from it.
  steps::run(steps::kQoverT, [&] {
    model::computeQoverTWithSoil(grid, slopeField, areaField, qField, encoding, fields.properties, cohesive, verbose);
  });
  f.announce("Writing q/T grid ...\n", verbose);
  GridStatus s = f.write(grid, qField, out, "Error writing q/T grid!", verbose);
  // Without a rainfall output the status of the q/T write is the result of the run.
  if (s != GRID_OK || soil.rainfallOut == nullptr) return s;
  // The rainfall field is added only once q/T is written, so a failure from here on leaves the q/T
  // grid already handed to the output.
  if ((s = addFieldsStep(grid, 1, verbose)) != GRID_OK) return s;
  const int rainField = grid.nfields() - 1;
  printMessage("Computing critical rainfall ...\n", verbose);
  // readSoil sets the transmissivity under the same condition, a rainfallOut that is not null, so
  // it is filled whenever this step is reached.
  steps::run(steps::kRainfall, [&] { model::computeCriticalRainfall(grid, qField, rainField, fields.transmissivity); });
  f.announce("Writing critical rainfall grid ...\n", verbose);
  return f.write(grid, rainField, soil.rainfallOut, "Error writing critical rainfall grid!", verbose);
}

}  // namespace

// Field 0 holds the slope, 1 the area and 2 the result; soil grids follow from field 3. The area
// is read before the soil, and each step returns at the first failure, so nothing is written
// unless all inputs were read.
GridStatus qOverT(RunIO& f, const char* out, int encoding, const SoilInputs& soil, bool cohesive, int verbose) {
  Grid grid;
  GridStatus s = f.read(grid, 0, 0, "Reading slope grid ...\n", "Error reading slope grid!", verbose);
  if (s != GRID_OK || (s = addFieldsStep(grid, 2, verbose)) != GRID_OK) return s;
  if ((s = f.read(grid, 1, 1, "Reading area grid ...\n", "Error reading area grid!", verbose)) != GRID_OK) return s;
  SoilFields fields;
  if ((s = readSoil(f, grid, soil, cohesive, verbose, fields)) != GRID_OK) return s;
  return modelAndWrite(f, grid, 0, 1, 2, encoding, soil, fields, cohesive, out, verbose);
}

// Runs the elevation chain, then the layers, then the model, on one grid: field 1 is the elevation
// the layers are made from, 2 the slope, 3 the area and 4 q/T.
GridStatus pipeline(RunIO& f, const char* sinkOut, const char* slopeOut, const char* areaOut, const char* out,
                    double increment, const SoilInputs& soil, bool cohesive, int verbose, FillMethod fill,
                    const LayerOutputs& layers) {
  // The pipeline operations take their increment as a float, whichever fill runs:
  // rounded here, once for every front end, so that a number given to any of them
  // fills the same cells.
  increment = static_cast<double>(static_cast<float>(increment));
  // layersRefusal gives null when the layers can be made. Asking before the first read means a
  // refused request costs no computation and leaves no output behind.
  if (const char* refusal = layersRefusal(layers)) {
    printMessage((std::string("Error: hillshade: ") + refusal + "\n").c_str(), verbose);
    return GRID_BAD_ARGUMENT;
  }
  Grid grid;
  SoilFields fields;
  ChainExtras extras;
  // The soil is read from within the chain, into the chain's own grid. The lambda holds `fields`
  // and `soil` by reference, and modelAndWrite below relies on `fields` having been filled by it.
  extras.beforeOutputs = [&](Grid& g) { return readSoil(f, g, soil, cohesive, verbose, fields); };
  int sinkResult = 0;
  GridStatus s = elevationChain(f, grid, sinkOut, slopeOut, areaOut, increment, fill, verbose, extras, sinkResult);
  if (s != GRID_OK) return s;
  // The layers of the elevation the slope and the area were computed from.
  if ((s = writeLayers(f, grid, 1, 2, 3, layers, verbose)) != GRID_OK) return s;
  // The encoding is fixed at 0 here, as the pipelines take none from their callers.
  if ((s = modelAndWrite(f, grid, 2, 3, 4, 0, soil, fields, cohesive, out, verbose)) != GRID_OK) return s;
  // The sink result becomes the status only after the writes, so a run whose elevation still held
  // sinks delivers its grids all the same.
  return chainStatus(sinkResult, verbose);
}

}  // namespace runs

extern "C" TERRASTAB_API int16_t do_QoverT(const char* slopeName, const char* areaName, const char* qtName,
                                           int16_t format, int16_t encoding, float density, float frictionAngle,
                                           int16_t verbose) {
  return runOperation([&] {
    // The order of the names sets the input numbers: 0 is read as slope and 1 as area by
    // runs::qOverT.
    runio::TextRunIO files({runio::inputText(slopeName), runio::inputText(areaName)}, format);
    // Depth and cohesion stay 0 and unused with cohesive false, and no rainfall output is set, so
    // q/T is the only grid written.
    return runs::qOverT(files, qtName, encoding, runs::SoilInputs::numbers(density, frictionAngle), false, verbose);
  });
}

extern "C" TERRASTAB_API int16_t do_Velkor(const char* demName, const char* sinkName, const char* slopeName,
                                           const char* areaName, const char* qtName, int16_t format, float increment,
                                           float density, float frictionAngle, int16_t verbose) {
  return runOperation([&] {
    runio::TextRunIO files({runio::inputText(demName)}, format);
    // Widening the float increment is exact, so the rounding in runs::pipeline leaves it
    // unchanged. The fill method and the layers keep their defaults: FillMethod::Raise and an
    // empty LayerOutputs.
    return runs::pipeline(files, sinkName, slopeName, areaName, qtName, static_cast<double>(increment),
                          runs::SoilInputs::numbers(density, frictionAngle), false, verbose);
  });
}

extern "C" TERRASTAB_API int16_t do_VelkorCF(const char* demName, const char* sinkName, const char* slopeName,
                                             const char* areaName, const char* qtName, int16_t format,
                                             float increment, float density, float frictionAngle, float soilDepth,
                                             float cohesion, int16_t verbose) {
  return runOperation([&] {
    runio::TextRunIO files({runio::inputText(demName)}, format);
    // Differs from do_Velkor only in passing depth and cohesion and setting cohesive to true,
    // which makes readSoil take them and the model use them.
    return runs::pipeline(files, sinkName, slopeName, areaName, qtName, static_cast<double>(increment),
                          runs::SoilInputs::numbers(density, frictionAngle, soilDepth, cohesion), true, verbose);
  });
}
