// terrastab-ops probability: the probability of failure of every cell from what is
// known of its soil and of the recharge, by Monte Carlo sampling or the first-order
// second-moment method (model/probability_run.h).
#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/common_options.h"
#include "cli/exit_status.h"
#include "cli/number_options.h"
#include "cli/subcommands.h"
#include "model/probability_run.h"
#include "options/input_form.h"
#include "options/probability_options.h"

namespace ops_cli {

namespace {

// The values the options write into. An unset slope means that the run starts from an elevation
// grid in input; a set one means that slope and area are the inputs. app is kept so that
// runProbability can ask which options were given.
struct ProbabilityArgs : CommonArgs {
  options::ProbabilityArgs model;
  std::optional<std::string> slope, area;
  int encoding = 0;
  double increment = 0.01;
  FillMethod fill = FillMethod::Raise;
  std::optional<std::string> sinkOutput, slopeOutput, areaOutput;
  bool keepSinks = false;
  bool noWarnings = false;
  CLI::App* app = nullptr;
};

// Each option is bound to a member of a by reference, so a must stay where it is until the
// subcommand has run.
void addProbabilityCommandOptions(CLI::App* p, ProbabilityArgs& a) {
  options::addInputFormOptions(p, {a.input, a.slope, a.area, a.sinkOutput, a.keepSinks, a.slopeOutput, a.areaOutput},
                               "from a DEM: skip the sink removal");
  addEncoding(p, a.encoding, "with --slope: how the slope grid's values are read (codes 0 to 7)");
  addOutput(p, a.output, "probability of failure grid");
  options::addProbabilityOptions(p, a.model);
  addFormat(p, a.format);
  addIncrement(p, a.increment);
  addFill(p, a.fill);
  addVerbose(p, a, true);
  addRasterOptions(p, a.raster, true);
  addNodataOption(p, a.raster);
  p->add_flag("--no-warnings", a.noWarnings,
              "say nothing of inputs that are possible but likely a mistake (cells of hundreds of metres, degrees)");
}

int usage(const std::string& message) {
  std::fprintf(stderr, "terrastab-ops probability: %s\n", message.c_str());
  return kUsageError;
}

// Checks first, then builds: the input form, the probability options and finally the assembled run
// are each examined, and an objection from any of them returns kUsageError before GridFiles is
// created. The run, the input list and the output list must describe the same files, since the run
// refers to its inputs by number.
int runProbability(ProbabilityArgs& a) {
  const CLI::App* p = a.app;
  const bool fromElevation = !a.slope.has_value();
  if (const std::string misfit = options::inputFormMisfit(p, !a.input.empty(), a.slope.has_value()); !misfit.empty())
    return usage(misfit);
  if (const std::string misfit = options::probabilityMisfit(p, a.model); !misfit.empty()) return usage(misfit);
  const std::vector<std::string> quantileNames = options::quantileNames(a.model);
  // The outputs' record of the run: the options of the other input form and of the
  // other method do not apply; the Monte Carlo draws and seed do, given or not.
  if (raster::Provenance* made = a.raster.provenance) {
    // An option of the unused input form has no effect on the result, so it is taken out of the
    // record.
    made->drop(fromElevation ? std::vector<std::string>{"encoding"}
                             : std::vector<std::string>{"increment", "fill", "keep-sinks"});
    if (a.model.method == runs::ProbabilityMethod::MonteCarlo) {
      // count is 0 when the option was left out. Only then is the value in force added, so the
      // record names the samples and the seed a repeat of the run would need.
      if (p->count("--samples") == 0) made->parameters.push_back({"samples", std::to_string(a.model.samples), false});
      if (p->count("--seed") == 0) made->parameters.push_back({"seed", std::to_string(a.model.seed), false});
    }
  }

  runs::ProbabilityRun run;
  std::vector<std::string> inputs;
  if (fromElevation) {
    inputs.push_back(a.input);
  } else {
    // The order is fixed by how the run numbers its inputs: slope is 0 and area is 1, while an
    // elevation grid alone is 0. Reading *a.area relies on the input form check above having
    // refused a slope without an area.
    inputs.push_back(*a.slope);
    inputs.push_back(*a.area);
  }
  // The count passed is 1 or 2, the number of terrain inputs already listed. GridFiles is given
  // the list later, as this call leaves it.
  options::fillProbabilityRun(a.model, run, static_cast<int>(inputs.size()), inputs);
  // Held in a local of its own because run.terrain is built from it and is used until the end of
  // the function.
  const std::optional<std::string> sink = sinkStepName(a.sinkOutput, a.keepSinks);
  run.terrain = {fromElevation, a.encoding, optionalName(sink), optionalName(a.slopeOutput),
                 optionalName(a.areaOutput), static_cast<double>(f32(a.increment)), a.fill};
  run.failureOut = a.out();
  run.saturationOut = optionalName(a.model.saturationOutput);
  run.wetnessOut = optionalName(a.model.wetnessOutput);
  // The loop variable has to be a reference: the pointers kept in the run point into
  // quantileNames, which therefore must not change or go away before the run ends. A copy would
  // leave them dangling.
  for (const std::string& n : quantileNames) run.quantileOuts.push_back(n.c_str());
  run.reliabilityOut = optionalName(a.model.reliabilityOutput);
  // Asked only once all fields of the run are filled in.
  if (const std::string refused = runs::probabilityRefusal(run); !refused.empty()) return usage(refused);

  std::vector<std::optional<std::string>> outputs = {a.output, a.model.saturationOutput, a.model.wetnessOutput,
                                                     a.model.reliabilityOutput};
  for (const std::string& n : quantileNames) outputs.emplace_back(n);
  // The sink, slope and area grids are made only on the way from an elevation, so they are no
  // outputs of a run from slope and area grids.
  if (fromElevation) outputs.insert(outputs.end(), {a.sinkOutput, a.slopeOutput, a.areaOutput});
  GridFiles files(a.raster, a.format, inputs, outputs);
  // What each raster output holds, for a GIS to show beside its band.
  using raster::OutputKind;
  files.describe(a.output, raster::outputMeaning(OutputKind::ProbabilityOfFailure));
  files.describe(a.model.saturationOutput, raster::outputMeaning(OutputKind::ProbabilityOfSaturation));
  files.describe(a.model.wetnessOutput, raster::outputMeaning(OutputKind::MeanWetness));
  files.describe(a.model.reliabilityOutput, raster::outputMeaning(OutputKind::ReliabilityIndex));
  // Names and texts are paired by position, so both lists must keep the same order and length:
  // name k is described by quantile text k.
  for (std::size_t k = 0; k < quantileNames.size(); ++k)
    files.describe(quantileNames[k], raster::quantileMeaning(a.model.quantileTexts[k]));
  files.describe(a.sinkOutput, raster::outputMeaning(OutputKind::FilledElevation));
  files.describe(a.slopeOutput, raster::slopeMeaning(0));
  files.describe(a.areaOutput, raster::outputMeaning(OutputKind::SpecificArea));
  return *runWithFiles(
      files, a.verbose(),
      [&](GridFiles& f) {
        // The question is asked inside the run, just before the computation, and is told whether
        // --no-warnings was given.
        f.questionModelScale(a.noWarnings);
        return runs::probability(f, run, a.verbose());
      },
      true);
}

}  // namespace

// The arguments live in commands rather than on this stack frame, since both the options and the
// callback keep a reference to them after this function returns. The callback reads a.app, which
// is set by the same statement that registers it, well before it can run.
void addProbabilityCommand(Subcommands& commands) {
  ProbabilityArgs& a = commands.options<ProbabilityArgs>();
  a.app = commands.add(
      "probability",
      "probability of failure per cell from distributions of the soil inputs and the recharge (Monte Carlo or FOSM)",
      "terrastab-ops probability dem.asc --density 1700 --friction-angle uniform:30:40 --soil-depth "
      "uniform:0.5:2\n      --cohesion triangular:500:2000:5000 --transmissivity uniform:2:20 --recharge "
      "uniform:10:150 -o pfail.tif\n\n"
      "A cell fails when the recharge reaches its critical rainfall T * (q/T) (the cohesive model with --soil-depth\n"
      "and --cohesion, else the cohesionless one). From an elevation grid the pipelines' steps run first (exit\n"
      "status 10: the filled elevation still held sinks, every grid written).\n" +
          std::string(options::kDistributionForms),
      [&a] { return runProbability(a); });
  addProbabilityCommandOptions(a.app, a);
}

}  // namespace ops_cli
