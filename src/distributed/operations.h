#pragma once
// The operations of terrastab-mpi. Each runs on every rank of the job, works on its
// rank's stripe, and returns the same exit status on every rank: 0, 2 (an output
// name without a format, found before any work), 10 (the elevation used for the
// area held sinks), or the magnitude of the failing step's status.
#include <optional>
#include <string>

#include <vector>

#include "distributed/job.h"
#include "distributed/steps.h"
#include "model/probability_run.h"
#include "model/stability_classes.h"
#include "raster/raster_writer.h"
#include "terrain/relief.h"

namespace distributed {

struct Options {
  std::string input, second;
  std::string output;  // empty: standard output
  std::optional<std::string> sinkOutput, slopeOutput, areaOutput, directionOutput;
  bool keepSinks = false;
  int encoding = 0;
  // Soil properties and the fill increment are single-precision arguments of the
  // operations these reproduce; they are rounded to float and widened again, the
  // cells of a soil grid too (the transmissivity is used as given). A property
  // given as a grid (of the first input's cells) names it in `grid`.
  struct SoilValue {
    double number = 0.0;
    std::optional<std::string> grid;
  };
  SoilValue density, frictionAngle, soilDepth, cohesion, transmissivity;
  // With a transmissivity: the critical rainfall T * q/T in mm/day.
  std::optional<std::string> rainfallOutput;
  // Soil grid cells outside their property's domain taken as nodata (else refused).
  bool invalidAsNodata = false;
  // No questions of numbers or cells that are possible but likely a mistake.
  bool noWarnings = false;
  double increment = 0.01;
  bool noDivide = false, checkSinks = false;
  int verbose = 1;
  InputChoice reading;
  OutputChoice outputs;
  // The probability of failure: its model, method and the names of its outputs
  // beside -o (the run's own name pointers are set from these on each rank).
  runs::ProbabilityRun probability;
  std::optional<std::string> saturationOutput, wetnessOutput, reliabilityOutput;
  std::vector<std::string> quantileOutputs;
  std::vector<std::string> quantileTexts;  // the percentages as written, for the bands' descriptions
  std::vector<std::string> modelGrids;     // the names of the model's grid inputs (ProbabilityInput::input)

  // classes: the class raster's categories (code k entry k).
  std::vector<raster::Category> classCategories;

  // The soil grids a q/T run reads, in the order of its fields.
  std::vector<const SoilValue*> soilGrids(bool cohesive) const;

  // The terrain layers: hillshade and aspect (their own subcommands, and beside a
  // pipeline's outputs), the wetness index (ditto).
  std::optional<std::string> hillshadeOutput, aspectOutput, wetnessIndexOutput;
  HillshadeOptions light;
  double aspectFlat = kAspectFlatValue;
};

int runSlope(const Job& job, const Options& o);
int runCurvature(const Job& job, const Options& o);
int runRemoveSinks(const Job& job, const Options& o);
int runArea(const Job& job, const Options& o);
int runQoverT(const Job& job, const Options& o, bool cohesive);
int runPipeline(const Job& job, const Options& o, bool cohesive);
int runFlowDistance(const Job& job, const Options& o);
int runHillshade(const Job& job, const Options& o);
int runAspect(const Job& job, const Options& o);
// From an elevation grid (the pipeline's fill, slope and area first) or, with
// `second`, from slope (in o.encoding) and area grids.
int runWetnessIndex(const Job& job, const Options& o);
// From an elevation grid (the pipeline's fill, slope and area first) or, with
// `second`, from slope and area grids; each rank computes the cells of its own rows
// with their global row numbers, so the result is the single-process one.
int runProbability(const Job& job, const Options& o);
// The seven stability classes of a log10(q/T) grid as a Byte GeoTIFF (-o) with the
// categories of the options, and the summary of every rank's cells in `summary`
// (the same on every rank).
int runClasses(const Job& job, const Options& o, model::ClassSummary& summary);

}  // namespace distributed
