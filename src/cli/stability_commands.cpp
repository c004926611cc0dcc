// terrastab-ops stability subcommands: qovert, qovert-cohesive and the two pipelines.
#include <CLI/CLI.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/common_options.h"
#include "cli/exit_status.h"
#include "ops/utility_runs.h"
#include "stability/stability_runs.h"
#include "terrain/terrain_runs.h"
#include "cli/number_options.h"
#include "cli/output_warnings.h"
#include "options/soil_options.h"
#include "cli/subcommands.h"
#include "options/relief_options.h"

namespace ops_cli {

namespace {

using options::addSoilOption;
using options::SoilArg;

struct StabilityArgs : CommonArgs {
  std::string second;
  int encoding = 0;
  SoilArg density, frictionAngle, soilDepth, cohesion, transmissivity;
  std::optional<std::string> rainfallOutput;
  double increment = 0.01;
  FillMethod fill = FillMethod::Raise;
  std::optional<std::string> sinkOutput, slopeOutput, areaOutput;
  bool keepSinks = false;
  bool noWarnings = false;
  bool invalidAsNodata = false;
  std::optional<std::string> hillshadeOutput, aspectOutput, wetnessIndexOutput;
  HillshadeOptions light;
  double aspectFlat = kAspectFlatValue;
};

// The soil numbers that are likely a unit mistake, said before the run.
void questionSoil(const StabilityArgs& a) {
  options::warnImplausibleSoil({&a.density, &a.frictionAngle, &a.soilDepth, &a.cohesion, &a.transmissivity}, a.noWarnings,
                              "terrastab-ops");
}

void addSoil(CLI::App* app, StabilityArgs& a, bool cohesive) {
  options::addSoilOptions(app,
                          {a.density, a.frictionAngle, a.soilDepth, a.cohesion, a.transmissivity, a.rainfallOutput,
                           a.noWarnings, a.invalidAsNodata},
                          cohesive);
}

// The soil of a run: numbers rounded to single precision as the operations take
// them (the transmissivity is not theirs: used as given), grid names appended to
// the inputs.
runs::SoilInputs soilInputs(const StabilityArgs& a, bool cohesive, std::vector<std::string>& inputs) {
  runs::SoilInputs soil;
  soil.invalidAsNodata = a.invalidAsNodata;
  auto take = [&inputs](const SoilArg& arg, runs::SoilInput& in, bool rounded) {
    in.value = rounded ? static_cast<double>(f32(arg.number)) : arg.number;
    if (arg.file) {
      in.input = static_cast<int>(inputs.size());
      inputs.push_back(*arg.file);
    }
  };
  take(a.density, soil.density, true);
  take(a.frictionAngle, soil.frictionAngle, true);
  if (cohesive) {
    take(a.soilDepth, soil.soilDepth, true);
    take(a.cohesion, soil.cohesion, true);
  }
  if (a.rainfallOutput) {
    take(a.transmissivity, soil.transmissivity, false);
    soil.rainfallOut = a.rainfallOutput->c_str();
  }
  return soil;
}

// What the outputs of a q/T run or a pipeline hold.
void describeOutputs(GridFiles& files, const StabilityArgs& a) {
  using raster::OutputKind;
  files.describe(a.output, raster::outputMeaning(OutputKind::QOverT));
  files.describe(a.rainfallOutput, raster::outputMeaning(OutputKind::CriticalRainfall));
  files.describe(a.sinkOutput, raster::outputMeaning(OutputKind::FilledElevation));
  files.describe(a.slopeOutput, raster::slopeMeaning(0));
  files.describe(a.areaOutput, raster::outputMeaning(OutputKind::SpecificArea));
  files.describe(a.hillshadeOutput, raster::outputMeaning(OutputKind::Hillshade));
  files.describe(a.aspectOutput, raster::outputMeaning(OutputKind::Aspect));
  files.describe(a.wetnessIndexOutput, raster::outputMeaning(OutputKind::WetnessIndex));
}

// A q/T run through GridFiles, whatever the files.
int runWithSoil(StabilityArgs& a, bool cohesive, std::vector<std::string> inputs,
                std::vector<std::optional<std::string>> outputs,
                const std::function<GridStatus(GridFiles&, const runs::SoilInputs&)>& run,
                const std::function<int(const GridFiles&, int)>& after = {}) {
  const runs::SoilInputs soil = soilInputs(a, cohesive, inputs);
  outputs.push_back(a.rainfallOutput);
  GridFiles files(a.raster, a.format, inputs, outputs);
  describeOutputs(files, a);
  const int status = *runWithFiles(files, a.verbose(), [&](GridFiles& f) { return run(f, soil); }, true);
  return after ? after(files, status) : status;
}

// The pipelines' sink step runs unless --keep-sinks; intermediate grids are
// written only when named.
std::optional<std::string> pipelineSink(const StabilityArgs& a) { return sinkStepName(a.sinkOutput, a.keepSinks); }

// The terrain layers of the pipelines: hillshade and aspect of the sink-free
// elevation, the wetness index of the run's slope and area.
void addLayerOutputs(CLI::App* p, StabilityArgs& a) {
  CLI::Option* shade =
      p->add_option("--hillshade-output", a.hillshadeOutput,
                    "hillshade of the sink-free elevation, 1 to 255 (as terrastab-ops hillshade; not written when "
                    "absent)")
          ->type_name("FILE");
  options::addHillshadeOptions(p, a.light);
  for (const char* name : {"--azimuth", "--altitude", "--z-factor", "--multidirectional"})
    p->get_option(name)->needs(shade);
  CLI::Option* aspect =
      p->add_option("--aspect-output", a.aspectOutput,
                    "aspect of the sink-free elevation, degrees clockwise from north (as terrastab-ops aspect; not "
                    "written when absent)")
          ->type_name("FILE");
  options::addAspectFlatOption(p, a.aspectFlat, "--aspect-flat-value");
  p->get_option("--aspect-flat-value")->needs(aspect);
  p->add_option("--wetness-index-output", a.wetnessIndexOutput,
                "topographic wetness index ln(a / tan(slope)) of the run's area and slope (as terrastab-ops "
                "wetness-index; not written when absent)")
      ->type_name("FILE");
}

void addPipeline(CLI::App* p, StabilityArgs& a, bool cohesive) {
  addInput(p, a.input, "DEM", "elevation grid");
  addOutput(p, a.output, "log10(q/T) grid");
  CLI::Option* sink =
      p->add_option("--sink-output", a.sinkOutput, "sink-free elevation grid (not written when absent)")
          ->type_name("FILE");
  p->add_flag("--keep-sinks", a.keepSinks, "skip the sink removal (the elevation is used as it is)")->excludes(sink);
  p->add_option("--slope-output", a.slopeOutput, "slope grid, radians (not written when absent)")->type_name("FILE");
  p->add_option("--area-output", a.areaOutput, "specific catchment area grid (not written when absent)")
      ->type_name("FILE");
  addLayerOutputs(p, a);
  addFormat(p, a.format);
  addIncrement(p, a.increment);
  addFill(p, a.fill);
  addSoil(p, a, cohesive);
  addVerbose(p, a, true);
  addRasterOptions(p, a.raster, true);
  addNodataOption(p, a.raster);
}

void addQOverT(CLI::App* sub, StabilityArgs& a, bool cohesive) {
  addInput(sub, a.input, "SLOPE", "slope grid");
  addInput(sub, a.second, "AREA", "specific catchment area grid, with the slope grid's header");
  addOutput(sub, a.output, "log10(q/T) grid");
  addFormat(sub, a.format);
  addEncoding(sub, a.encoding,
              "how the slope grid's values are read: radians, tangent, sine, cosine, degrees, or one of the scaled "
              "forms (codes 0 to 7)");
  addSoil(sub, a, cohesive);
  addVerbose(sub, a);
  addRasterOptions(sub, a.raster, true);
  addNodataOption(sub, a.raster);
}

// Either q/T subcommand, on the run's files whatever they are (a text run reads and
// writes what the operation itself would), so that the slope grid's cell size is
// questioned as the model's scale.
int runQOverT(StabilityArgs& a, bool cohesive) {
  questionSoil(a);
  auto run = [&](GridFiles& f, const runs::SoilInputs& soil) {
    f.questionModelScale(a.noWarnings);
    return runs::qOverT(f, a.out(), i16(a.encoding), soil, cohesive, i16(a.verbose()));
  };
  return runWithSoil(a, cohesive, {a.input, a.second}, {a.output}, run);
}

// Either pipeline. A run of the raster layer (a raster file, the priority flood or
// soil grids) warns as the operation's own run does when its filled grid went to a
// text file and reads back with sinks.
// Why a pipeline's options cannot keep to a budget, or nothing.
std::optional<std::string> pipelineMemoryRefusal(const StabilityArgs& a) {
  if (a.fill != FillMethod::PriorityFlood && !a.keepSinks)
    return "the raise fill climbs pass after pass over the whole grid: use --fill priority-flood";
  for (const SoilArg* soil : {&a.density, &a.frictionAngle, &a.soilDepth, &a.cohesion})
    if (soil->file) return *soil->file + ": soil properties as grids are read whole: give them as numbers";
  if (a.rainfallOutput) return "--rainfall-output: the critical rainfall is computed on the grids held whole";
  if (a.hillshadeOutput || a.aspectOutput || a.wetnessIndexOutput)
    return "the terrain layers are computed on the grids held whole: make them with their own subcommands from "
           "--sink-output, --slope-output and --area-output";
  return std::nullopt;
}

// A pipeline within a memory budget.
int runPipelineWithinMemory(StabilityArgs& a, bool cohesive, const MemoryArgs& memory) {
  if (const std::optional<std::string> why = pipelineMemoryRefusal(a)) return refuseUnderMemory(*why);
  questionSoil(a);
  GridFiles files(a.raster, a.format, {a.input}, {a.sinkOutput, a.slopeOutput, a.areaOutput, a.output});
  describeOutputs(files, a);
  MemoryJob job;
  job.kind = MemoryJob::Kind::Pipeline;
  job.input = a.input;
  job.filled = a.sinkOutput;
  job.slope = a.slopeOutput;
  job.area = a.areaOutput;
  job.qovert = a.output;
  job.keepSinks = a.keepSinks;
  // The area step's sink check finds none in a fill's result.
  job.checkSinks = a.keepSinks;
  // The pipelines take their increment and soil numbers as floats.
  job.increment = static_cast<double>(f32(a.increment));
  job.cohesive = cohesive;
  std::vector<std::string> noGrids;  // refused above
  const runs::SoilInputs soil = soilInputs(a, cohesive, noGrids);
  job.soil.density = model::SoilProperty::number(soil.density.value);
  job.soil.frictionAngle = model::SoilProperty::number(soil.frictionAngle.value);
  job.soil.soilDepth = model::SoilProperty::number(soil.soilDepth.value);
  job.soil.cohesion = model::SoilProperty::number(soil.cohesion.value);
  return runWithinMemory(memory, files, job, a.verbose());
}

int runPipeline(StabilityArgs& a, bool cohesive) {
  questionSoil(a);
  const std::optional<std::string> sink = pipelineSink(a);
  const double increment = static_cast<double>(f32(a.increment));
  runs::LayerOutputs layers;
  layers.hillshade = optionalName(a.hillshadeOutput);
  layers.light = a.light;
  layers.aspect = optionalName(a.aspectOutput);
  layers.aspectFlat = a.aspectFlat;
  layers.wetness = optionalName(a.wetnessIndexOutput);
  auto run = [&](GridFiles& f, const runs::SoilInputs& soil) {
    f.measureFirstLargest();
    f.questionModelScale(a.noWarnings);
    return runs::pipeline(f, optionalName(sink), optionalName(a.slopeOutput), optionalName(a.areaOutput), a.out(),
                          a.increment, soil, cohesive, i16(a.verbose()), a.fill, layers);
  };
  // Exit statuses: 0, or 10 when the filled elevation still held sinks (all written).
  auto warned = [&](const GridFiles& f, int exitStatus) {
    const std::optional<int> text = a.sinkOutput ? f.textFormatOf(*a.sinkOutput) : std::nullopt;
    if (text && (exitStatus == 0 || exitStatus == 10))
      warnAfterFillWritten(f.firstLargest(), *text, increment, optionalName(sink));
    return exitStatus;
  };
  // Text files too go through the recipe on the run's files, so that the outputs
  // are put in place together (the exported operation writes each as it goes).
  return runWithSoil(a, cohesive, {a.input},
                     {a.sinkOutput, a.slopeOutput, a.areaOutput, a.hillshadeOutput, a.aspectOutput,
                      a.wetnessIndexOutput, a.output},
                     run, warned);
}

}  // namespace

void addStabilityCommands(Subcommands& commands) {
  StabilityArgs& a = commands.options<StabilityArgs>();
  const MemoryArgs& memory = commands.memory();
  CLI::App* sub = commands.add(
      "qovert", "cohesionless log10(q/T) from slope and area grids (do_QoverT)",
      "terrastab-ops qovert slope.asc area.asc --density 1700 --friction-angle 35 -o qovert.asc",
      [&a] { return runQOverT(a, false); });
  addQOverT(sub, a, false);

  sub = commands.add("qovert-cohesive", "cohesive log10(q/T) from slope and area grids (do_Tarvex)",
                     "terrastab-ops qovert-cohesive slope.asc area.asc --density 1700 --friction-angle 35 "
                     "--soil-depth 1 --cohesion 2000 -o qovert.asc",
                     [&a] { return runQOverT(a, true); });
  addQOverT(sub, a, true);

  sub = commands.add("pipeline",
                     "elevation grid to cohesionless log10(q/T): sinks, slope, area, q/T (do_Velkor)",
                     "terrastab-ops pipeline dem.asc --density 1700 --friction-angle 35 --area-output area.asc "
                     "-o qovert.asc\n\nThe sink removal (first method) runs at most 100 passes. Exit status 10: "
                     "the filled elevation still held sinks\n(every grid is written all the same).",
                     [&a, &memory] { return memory.given() ? runPipelineWithinMemory(a, false, memory) : runPipeline(a, false); });
  addPipeline(sub, a, false);
  sub = commands.add("pipeline-cohesive",
                     "elevation grid to cohesive log10(q/T): sinks, slope, area, q/T (do_VelkorCF)",
                     "terrastab-ops pipeline-cohesive dem.asc --density 1700 --friction-angle 35 --soil-depth 1 "
                     "--cohesion 2000 -o qovert.asc\n\nThe sink removal (first method) runs at most 100 passes. "
                     "Exit status 10: the filled elevation still held sinks\n(every grid is written all the same).",
                     [&a, &memory] { return memory.given() ? runPipelineWithinMemory(a, true, memory) : runPipeline(a, true); });
  addPipeline(sub, a, true);
}

}  // namespace ops_cli
