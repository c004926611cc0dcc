/*
 * Runs the operations on grids that are reached through GridFiles. Each operation reads its inputs
 * into numbered fields of one Grid, computes from field to field and writes the fields that were
 * asked for; slope and curvature can instead work on a stripe of rows at a time. The first status
 * other than GRID_OK ends a run, so grids written before it remain. Arguments and inputs are
 * checked before the first output. A run that finished although sinks were left returns
 * kSinksFound.
 */
#include "cli/raster_runs.h"

#include <algorithm>

#include "grid/grid.h"
#include "model/rainfall.h"
#include "model/soil_grids.h"
#include "ops/message.h"
#include "stability/qovert.h"
#include "terrain/area.h"
#include "terrain/cell_size.h"
#include "terrain/elevation_input.h"
#include "terrain/flow.h"
#include "terrain/priority_flood.h"
#include "terrain/sinks.h"
#include "terrain/slope.h"

namespace ops_cli::runs {

namespace {

// New fields go after the existing ones, which is what fixes the field numbers used below. The
// first failure stops the loop, and the fields added until then stay.
GridStatus addFields(Grid& grid, int count, int verbose) {
  for (int k = 0; k < count; ++k) {
    const GridStatus s = grid.addField(-1);
    if (s != GRID_OK) {
      printMessage("Insufficient memory!\n", verbose);
      return s;
    }
  }
  return GRID_OK;
}

// The elevation grid, refused as the operations refuse it when it holds an
// infinite value.
GridStatus readElevation(GridFiles& f, Grid& grid, int verbose, const char* announce = "Reading elevation grid ...\n",
                         const char* errorText = "Error reading elevation grid!") {
  GridStatus s = f.read(grid, 0, 0, announce, errorText, verbose);
  // The error text is printed here only for an infinite elevation; for a failed read it was
  // already handed to f.read.
  if (s == GRID_OK && (s = refuseInfiniteElevations(grid, 0, f.inputName(0).c_str())) != GRID_OK)
    printMessage(errorText, verbose);
  return s;
}

// One grid computed from the elevations by `compute(grid, verbose)`, field 0 into
// field 1, on each cell's 3 x 3 neighbourhood: from a raster to a raster a stripe
// of rows at a time, otherwise on the whole grid.
template <typename Compute>
GridStatus derive(GridFiles& f, const char* out, int verbose, const char* computing, const char* writing,
                  const char* writeError, Compute compute) {
  const char* announce = "Reading elevation grid ...\n";
  const char* readError = "Error reading elevation grid!";
  // An empty result means that the grid was not done in stripes, and the whole-grid path below
  // takes over. Any status that is present, a failure included, is final.
  const auto streamed = f.streamNeighbourhood(
      out, {announce, readError, computing, writing, writeError},
      [&](Grid& window, int firstRow, int rows) {
        // firstRow tells the check where the stripe lies in the whole grid. The elevations of a
        // stripe must pass before anything is computed from them.
        const GridStatus s = refuseInfiniteElevations(window, 0, f.inputName(0).c_str(), 1, rows, firstRow);
        // The stripes get 0 as the verbose value, whatever the caller asked for, because compute
        // is called once for each of them.
        if (s == GRID_OK) compute(window, 0);
        return s;
      },
      verbose);
  if (streamed) return *streamed;
  // The same field layout as in a stripe: elevation in 0, result in 1.
  Grid grid;
  GridStatus s = readElevation(f, grid, verbose, announce, readError);
  if (s != GRID_OK || (s = addFields(grid, 1, verbose)) != GRID_OK) return s;
  compute(grid, verbose);
  printMessage(writing, verbose);
  return f.write(grid, 1, out, writeError, verbose);
}

// Positive, unlike a failure: the outputs were written, but the elevation used for the area still
// held sinks.
constexpr GridStatus kSinksFound = 10;

}  // namespace

GridStatus slope(GridFiles& f, const char* out, int encoding, int verbose) {
  return derive(f, out, verbose, kComputingSlope, "Writing slope grid ...\n", "Error writing slope grid!",
                [&](Grid& g, int v) { computeSlope(g, 0, 1, encoding, v); });
}

GridStatus curvature(GridFiles& f, const char* out, int verbose) {
  return derive(f, out, verbose, kComputingCurvature, "Writing curvature grid ...\n",
                "Error writing curvature grid!", [&](Grid& g, int v) { computeCurvature(g, 0, 1, v); });
}

GridStatus checkSinks(GridFiles& f, int verbose) {
  Grid grid;
  const GridStatus s = readElevation(f, grid, verbose);
  if (s != GRID_OK) return s;
  const int result = checkForSinks(grid, 0, verbose);
  // The result of the check is returned as the status, with a ceiling: 40000 would come back as
  // 32767.
  return static_cast<GridStatus>(std::min(result, 32767));
}

namespace {
// The first method's sink step on `field` by the chosen fill. The priority flood
// needs no refusal of an absorbed increment: it then takes the next double up.
GridStatus sinkStep(Grid& grid, int field, double increment, int maxPasses, int verbose, FillMethod fill) {
  // The raising fill has no status to pass on, so this branch reports GRID_OK even if maxPasses
  // ran out. The flood does not use maxPasses.
  if (fill == FillMethod::Raise) {
    checkThenRemoveSinks(grid, field, increment, maxPasses, verbose);
    return GRID_OK;
  }
  const GridStatus s = checkThenFloodFill(grid, field, increment, verbose);
  // Only the lack of memory gets its message here; any other status is returned without one.
  if (s == GRID_NO_MEMORY) printMessage("Insufficient memory!\n", verbose);
  return s;
}

// Shared by both sink methods. The arguments are checked before the grid is read, so a bad
// increment costs no reading. The check against the elevations themselves has to wait for the read
// and applies to the raising fill only. The fill matters for the first method alone; the second
// keeps the default.
GridStatus removeWith(GridFiles& f, const char* out, double increment, int maxPasses, int verbose, SinkMethod method,
                      FillMethod fill = FillMethod::Raise) {
  GridStatus s = refuseEndlessFillArguments(method, increment, maxPasses, verbose);
  if (s != GRID_OK) return s;
  Grid grid;
  if ((s = readElevation(f, grid, verbose)) != GRID_OK ||
      (fill == FillMethod::Raise && (s = refuseEndlessFillGrid(method, grid, 0, increment, verbose)) != GRID_OK))
    return s;
  // The argument is 0 here and not the -1 of addFields: the sink step below starts on field 1 with
  // no copyField in between. Field 0 keeps the elevations as read.
  if ((s = grid.addField(0)) != GRID_OK) {
    printMessage("Insufficient memory!\n", verbose);
    return s;
  }
  if (method == SinkMethod::First) {
    if ((s = sinkStep(grid, 1, increment, maxPasses, verbose, fill)) != GRID_OK) return s;
  } else {
    checkThenRemoveSinks2(grid, 1, increment, maxPasses, verbose);
  }
  printMessage("Writing elevation grid ...\n", verbose);
  return f.write(grid, 1, out, "Error writing sink removed grid!", verbose);
}
}  // namespace

GridStatus removeSinks(GridFiles& f, const char* out, double increment, int maxPasses, int verbose,
                       FillMethod fill) {
  return removeWith(f, out, increment, maxPasses, verbose, SinkMethod::First, fill);
}

GridStatus removeSinks2(GridFiles& f, const char* out, double increment, int maxPasses, int verbose) {
  return removeWith(f, out, increment, maxPasses, verbose, SinkMethod::Second);
}

GridStatus area(GridFiles& f, const char* out, int noDivide, int checkSinks, int verbose) {
  Grid grid;
  GridStatus s = readElevation(f, grid, verbose, "Reading sink removed grid ...\n", "Error reading sink removed grid!");
  if (s != GRID_OK) return s;
  // The contributing area depends on the cell size, so an unusable one ends the run before a field
  // is added.
  if ((s = refuseUnusableCellSize(grid, f.inputName(0).c_str())) != GRID_OK) {
    printMessage("Error reading sink removed grid!", verbose);
    return s;
  }
  if ((s = addFields(grid, 1, verbose)) != GRID_OK) return s;
  // The starting value is the one that means no sinks under the reading further down: 0 when
  // verbose is negative, 1 otherwise.
  int sinkResult = verbose < 0 ? 0 : 1;
  if ((s = computeContributingArea(grid, 0, 1, noDivide, checkSinks, &sinkResult, verbose)) != GRID_OK) {
    if (s == GRID_NO_MEMORY) printMessage("Insufficient memory!\n", verbose);
    return s;
  }
  printMessage("Writing area grid ...\n", verbose);
  if ((s = f.write(grid, 1, out, "Error writing area grid!", verbose)) != GRID_OK) return s;
  // Without the check sinkResult says nothing about the grid, so it is not looked at.
  if (checkSinks == 0) return GRID_OK;
  // The meaning of sinkResult turns over with verbose: from 0 up, a result of 0 means sinks; below
  // 0, any other value does. A result of 0 is therefore status 10 at verbose 1 and GRID_OK at
  // verbose -1.
  const bool sinks = verbose >= 0 ? sinkResult == 0 : sinkResult != 0;
  return sinks ? kSinksFound : GRID_OK;
}

// Works in four fields: 0 the elevation as read, 1 the filled elevation, 2 the flow directions, 3
// the distances. Each step reads the field before it, so the order cannot change. The raising fill
// uses the second sink method here, where the pipeline uses the first.
GridStatus flowDistance(GridFiles& f, const char* sinkOut, const char* directionOut, const char* distanceOut,
                        double increment, int maxPasses, int verbose, FillMethod fill) {
  const bool raise = fill == FillMethod::Raise;
  // The endless-fill checks concern only the raising fill; the flood skips both of them.
  GridStatus s = raise ? refuseEndlessFillArguments(SinkMethod::Second, increment, maxPasses, verbose) : GRID_OK;
  if (s != GRID_OK) return s;
  Grid grid;
  if ((s = readElevation(f, grid, verbose)) != GRID_OK ||
      (raise && (s = refuseEndlessFillGrid(SinkMethod::Second, grid, 0, increment, verbose)) != GRID_OK))
    return s;
  if ((s = addFields(grid, 3, verbose)) != GRID_OK) return s;
  // addFields does not carry the elevations over, so they are copied before the fill changes them.
  grid.copyField(1, 0);
  if (raise) checkThenRemoveSinks2(grid, 1, increment, maxPasses, verbose);
  else if ((s = sinkStep(grid, 1, increment, maxPasses, verbose, fill)) != GRID_OK) return s;
  if ((s = f.writeIfNamed(grid, 1, sinkOut, "Writing sink removed grid ...\n", "Error writing sink removed grid!",
                          verbose)) != GRID_OK)
    return s;
  computeFlowDirections(grid, 1, 2, verbose);
  // The filled grid and the directions are optional outputs, written as soon as they exist. A
  // later failure leaves them in place.
  if ((s = f.writeIfNamed(grid, 2, directionOut, "Writing flow direction grid ...\n",
                          "Error writing flow direction grid!", verbose)) != GRID_OK)
    return s;
  // Gives every cell a defined value first, so a cell that gets no distance is written as nodata.
  grid.fill(grid.nodata, 3);
  computeDistances(grid, 2, 3, verbose);
  printMessage("Writing distance to outlet grid grid ...\n", verbose);
  return f.write(grid, 3, distanceOut, "Error writing distance to outlet grid!", verbose);
}

namespace {

// The soil grids of a run, read into fields of their own after the grids the run
// has already read (their cells must be those of the first input), and the
// properties the model takes.
struct SoilFields {
  // The transmissivity is kept apart from the properties because q/T is computed without it; only
  // the critical rainfall takes it.
  model::SoilProperties properties;
  model::SoilProperty transmissivity;
};

// Handles the five soil inputs through one table. A plain number is stored as it is and costs no
// field; a grid gets a new field at the end. After the five fields of the pipeline, a density
// grid, a friction angle number and a cohesion grid would take field 5, none and field 6.
GridStatus readSoil(GridFiles& f, Grid& grid, const SoilInputs& soil, bool cohesive, int verbose, SoilFields& out) {
  struct Item {
    const SoilInput& in;
    model::SoilProperty& target;
    const char* announce;
    const char* error;
    // Whether the values of a grid are rounded to single precision after reading. It does not
    // touch inputs given as numbers.
    bool rounded;
  };
  const Item items[] = {
      {soil.density, out.properties.density, "Reading density grid ...\n", "Error reading density grid!", true},
      {soil.frictionAngle, out.properties.frictionAngle, "Reading friction angle grid ...\n",
       "Error reading friction angle grid!", true},
      {soil.soilDepth, out.properties.soilDepth, "Reading soil depth grid ...\n", "Error reading soil depth grid!",
       true},
      {soil.cohesion, out.properties.cohesion, "Reading cohesion grid ...\n", "Error reading cohesion grid!", true},
      {soil.transmissivity, out.transmissivity, "Reading transmissivity grid ...\n",
       "Error reading transmissivity grid!", false},
  };
  for (std::size_t k = 0; k < std::size(items); ++k) {
    const Item& item = items[k];
    // Depends on the order of the table: density and friction angle are used in each run, soil
    // depth and cohesion only by the cohesive model, transmissivity only when a rainfall grid is
    // wanted. An input that is not used is not read, and its property keeps its default.
    const bool used = (k < 2) || (k < 4 && cohesive) || (k == 4 && soil.rainfallOut != nullptr);
    if (!used) continue;
    if (!item.in.isGrid()) {
      item.target = model::SoilProperty::number(item.in.value);
      continue;
    }
    GridStatus s = addFields(grid, 1, verbose);
    // The field just added is the last one, whatever number of soil grids came before.
    const int field = grid.nfields() - 1;
    if (s != GRID_OK ||
        (s = f.read(grid, field, static_cast<std::size_t>(item.in.input), item.announce, item.error, verbose)) !=
            GRID_OK)
      return s;
    if (item.rounded) model::roundToSingle(grid, field);
    item.target = model::SoilProperty::field(grid, field);
  }
  return GRID_OK;
}

// log10(q/T) into qField, then the critical rainfall when asked for, each written.
GridStatus modelAndWrite(GridFiles& f, Grid& grid, int slopeField, int areaField, int qField, int encoding,
                         const SoilInputs& soil, const SoilFields& fields, bool cohesive, const char* out,
                         int verbose) {
  // Shared by qOverT and pipeline, which keep slope, area and q/T in different fields and so pass
  // the numbers in.
  model::computeQoverTWithSoil(grid, slopeField, areaField, qField, encoding, fields.properties, cohesive, verbose);
  printMessage("Writing q/T grid ...\n", verbose);
  GridStatus s = f.write(grid, qField, out, "Error writing q/T grid!", verbose);
  // The q/T grid is already written at this point, so a failure in the rainfall part leaves it
  // behind.
  if (s != GRID_OK || soil.rainfallOut == nullptr) return s;
  if ((s = addFields(grid, 1, verbose)) != GRID_OK) return s;
  // Comes after any soil grid fields, so its number is looked up and not fixed.
  const int rainField = grid.nfields() - 1;
  printMessage("Computing critical rainfall ...\n", verbose);
  // Works on the q/T field still in memory, not on the written grid, so the rounding of a text
  // format does not reach the rainfall.
  model::computeCriticalRainfall(grid, qField, rainField, fields.transmissivity);
  printMessage("Writing critical rainfall grid ...\n", verbose);
  return f.write(grid, rainField, soil.rainfallOut, "Error writing critical rainfall grid!", verbose);
}

}  // namespace

// Inputs 0 and 1 are slope and area and go into the fields of the same numbers; q/T takes field 2,
// and soil grids start at 3. The soil is read before anything is written.
GridStatus qOverT(GridFiles& f, const char* out, int encoding, const SoilInputs& soil, bool cohesive, int verbose) {
  Grid grid;
  GridStatus s = f.read(grid, 0, 0, "Reading slope grid ...\n", "Error reading slope grid!", verbose);
  if (s != GRID_OK || (s = addFields(grid, 2, verbose)) != GRID_OK) return s;
  if ((s = f.read(grid, 1, 1, "Reading area grid ...\n", "Error reading area grid!", verbose)) != GRID_OK) return s;
  SoilFields fields;
  if ((s = readSoil(f, grid, soil, cohesive, verbose, fields)) != GRID_OK) return s;
  return modelAndWrite(f, grid, 0, 1, 2, encoding, soil, fields, cohesive, out, verbose);
}

// The whole chain in one Grid: field 0 the elevation as read, 1 the filled elevation, 2 slope, 3
// area, 4 q/T, then the soil grids. Intermediate grids are written only when named, and the later
// steps use the fields in memory in any case.
GridStatus pipeline(GridFiles& f, const char* sinkOut, const char* slopeOut, const char* areaOut, const char* out,
                    double increment, const SoilInputs& soil, bool cohesive, int verbose, FillMethod fill) {
  constexpr int kPipelinePasses = 100;
  // A sinkOut that begins with ! is a marker to leave the sinks alone and not a file name, so it
  // is replaced by null where the filled grid would be written.
  const bool skipSinks = sinkOut != nullptr && sinkOut[0] == '!';
  if (!skipSinks) {
    const GridStatus refused = refuseEndlessFillArguments(SinkMethod::First, increment, kPipelinePasses, verbose);
    if (refused != GRID_OK) return refused;
  }
  Grid grid;
  GridStatus s = readElevation(f, grid, verbose);
  if (s != GRID_OK) return s;
  // Checked here and not at the area step, since by then the filled grid and the slope grid could
  // already be written.
  if ((s = refuseUnusableCellSize(grid, f.inputName(0).c_str())) != GRID_OK) {
    printMessage("Error reading elevation grid!", verbose);
    return s;
  }
  if (!skipSinks && fill == FillMethod::Raise &&
      (s = refuseEndlessFillGrid(SinkMethod::First, grid, 0, increment, verbose)) != GRID_OK)
    return s;
  if ((s = addFields(grid, 4, verbose)) != GRID_OK) return s;
  // The soil grids before any output, so that a grid of other cells stops the run
  // with nothing written.
  SoilFields fields;
  if ((s = readSoil(f, grid, soil, cohesive, verbose, fields)) != GRID_OK) return s;
  // Copied even when the fill is skipped, because slope and area read field 1 either way.
  grid.copyField(1, 0);
  if (!skipSinks && (s = sinkStep(grid, 1, increment, kPipelinePasses, verbose, fill)) != GRID_OK) return s;
  if ((s = f.writeIfNamed(grid, 1, skipSinks ? nullptr : sinkOut, "Writing sink removed grid ...\n",
                          "Error writing sink removed grid!", verbose)) != GRID_OK)
    return s;
  // Encoding 0 here has to match the encoding 0 given to modelAndWrite below, which reads this
  // slope field back.
  computeSlope(grid, 1, 2, 0, verbose);
  if ((s = f.writeIfNamed(grid, 2, slopeOut, "Writing slope grid ...\n", "Error writing slope grid!", verbose)) !=
      GRID_OK)
    return s;
  int sinkResult = 0;
  if ((s = computeContributingArea(grid, 1, 3, 0, 1, &sinkResult, verbose)) != GRID_OK) {
    if (s == GRID_NO_MEMORY) printMessage("Insufficient memory!\n", verbose);
    return s;
  }
  if ((s = f.writeIfNamed(grid, 3, areaOut, "Writing area grid ...\n", "Error writing area grid!", verbose)) !=
      GRID_OK)
    return s;
  // Runs although sinks may remain: they change the final status, not the grids that are written.
  if ((s = modelAndWrite(f, grid, 2, 3, 4, 0, soil, fields, cohesive, out, verbose)) != GRID_OK) return s;
  // Read the same way as in area, with the meaning depending on the sign of verbose.
  const bool sinksRemain = verbose >= 0 ? sinkResult == 0 : sinkResult != 0;
  return sinksRemain ? kSinksFound : GRID_OK;
}

GridStatus randomClasses(GridFiles& f, const char* out, int count, int classes, int verbose) {
  // Refused before any reading or drawing; 1 is the smallest number accepted.
  if (classes < 1) {
    printMessage("Error: the number of classes must be 1 or more!", verbose);
    return GRID_BAD_ARGUMENT;
  }
  Grid grid;
  const int32_t word = grid.timeStamp() ^ 123459876;
  // Keeps the combined word away from three values by moving the time stamp on by one. A stamp of
  // 123459876 gives the word 0; as 123459877 it gives 1. This has to come before the random fill.
  if (word == 0 || word == 2147483647 || word == -2147483647) grid.setTimeStamp(grid.timeStamp() + 1);
  GridStatus s = f.read(grid, 0, 0, "Reading input grid ...\n", "Error reading input grid!", verbose);
  if (s != GRID_OK || (s = addFields(grid, 1, verbose)) != GRID_OK) return s;
  printMessage("Initializing output grid ...\n", verbose);
  // Cells that get no class must come out as nodata, so the field is filled before the draw.
  grid.fill(grid.nodata, 1);
  printMessage("Randomizing output grid ...\n", verbose);
  // No more cells are asked for than the input has valid ones: a count of 500 on a grid with 120
  // valid cells becomes 120.
  grid.ranFillMasked(std::min<int>(count, grid.countValid(0)), classes, 1, 0, 1);
  printMessage("Writing output grid ...\n", verbose);
  return f.write(grid, 1, out, "Error writing output grid!", verbose);
}

// Fields 0 and 1 hold the operands and 2 the result. Any op other than +, - and * divides, both in
// the message and in the loop.
GridStatus arithmetic(GridFiles& f, const char* out, char op, int verbose) {
  Grid grid;
  GridStatus s = f.read(grid, 0, 0, "Reading first input grid...\n", "Error reading first input grid!", verbose);
  if (s != GRID_OK || (s = addFields(grid, 2, verbose)) != GRID_OK) return s;
  if ((s = f.read(grid, 1, 1, "Reading second input grid ...\n", "Error reading second input grid!", verbose)) !=
      GRID_OK)
    return s;
  const char* message = op == '+' ? "Adding grids ...\n"
                        : op == '-' ? "Subtracting grids ...\n"
                        : op == '*' ? "Multiplying grids ...\n"
                                    : "Dividing grids ...\n";
  printMessage(message, verbose);
  const double nd = grid.nodata;
  // Taken only after the fields have been added and both grids read; nothing adds a field while
  // the pointers are in use.
  const double* a = grid.data(0);
  const double* b = grid.data(1);
  double* r = grid.data(2);
  const std::size_t n = grid.cellCount();
  for (std::size_t k = 0; k < n; ++k) {
    // One nodata operand is enough to make the result nodata. With a nodata value of -9999, -9999
    // + 5 gives -9999 and not -9994.
    if (!validValue(a[k], nd) || !validValue(b[k], nd)) {
      r[k] = nd;
      continue;
    }
    switch (op) {
      case '+': r[k] = a[k] + b[k]; break;
      case '-': r[k] = a[k] - b[k]; break;
      case '*': r[k] = a[k] * b[k]; break;
      // A divisor of 0 does not stop the loop: in IEEE arithmetic 5 / 0 is infinite and 0 / 0 is
      // NaN, and the result is stored as it is.
      default: r[k] = a[k] / b[k]; break;
    }
  }
  printMessage("Writing output grid ...\n", verbose);
  return f.write(grid, 2, out, "Error writing output grid!", verbose);
}

GridStatus convert(GridFiles& f, const char* out, int verbose) {
  Grid grid;
  const GridStatus s = f.read(grid, 0, 0, "Reading input grid ...\n", "Error reading input grid!", verbose);
  if (s != GRID_OK) return s;
  // Field 0 goes out as it was read, with no computation between; any change of format comes from
  // how f reads and writes.
  return f.write(grid, 0, out, "Error writing output grid!", verbose);
}

}  // namespace ops_cli::runs
