#pragma once
// The subcommands of terrastab-ops, registered family by family. Each family binds
// its own options into an options object the registry keeps alive for the parse
// and the run; the action of the parsed subcommand runs once.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/within_memory.h"
#include "options/given_parameters.h"
#include "raster/output_meaning.h"

namespace CLI {
class App;
}

namespace ops_cli {

class Subcommands {
 public:
  explicit Subcommands(CLI::App& app) : app_(app) {}

  // A subcommand whose action returns the exit status; `example` opens its footer.
  CLI::App* add(const std::string& name, const std::string& description, const std::string& example,
                std::function<int()> action);

  // An options object of a family, alive as long as the registry. Its raster
  // options see the provenance of the run (filled before the action runs).
  template <class Options>
  Options& options() {
    auto held = std::make_shared<Options>();
    Options& ref = *held;
    if constexpr (requires { ref.raster.provenance; }) ref.raster.provenance = &provenance_;
    options_.push_back(std::move(held));
    return ref;
  }

  // The global --memory options, which the families' actions read.
  MemoryArgs& memory() { return memory_; }
  // The name of the parsed subcommand (empty when none was parsed).
  std::string parsedName() const;

  // Keeps the text given to every option, for the provenance; call once all
  // subcommands are added, before parsing.
  void recordGivenText();

  // The exit status of the parsed subcommand's action (kUsageError when none was
  // parsed); a failed allocation is reported as the operations report it.
  int runParsed();

 private:
  CLI::App& app_;
  std::vector<std::pair<CLI::App*, std::function<int()>>> actions_;
  std::vector<std::shared_ptr<void>> options_;
  options::GivenText given_;
  raster::Provenance provenance_;
  MemoryArgs memory_;
};

// The families, in the order their subcommands are listed.
void addTerrainCommands(Subcommands& commands);    // slope, curvature, hillshade, aspect
void addSinkCommands(Subcommands& commands);       // check-sinks, remove-sinks, remove-sinks2
void addFlowCommands(Subcommands& commands);       // area, flow-distance
void addStabilityCommands(Subcommands& commands);  // qovert, qovert-cohesive, pipeline, pipeline-cohesive
void addProbabilityCommand(Subcommands& commands);  // probability
void addGridCommands(Subcommands& commands);       // random-classes, arithmetic, conversions
void addMapCommand(Subcommands& commands);         // map
void addClassesCommand(Subcommands& commands);     // classes
void addValidateCommand(Subcommands& commands);    // validate
void addCalibrateCommand(Subcommands& commands);   // calibrate

}  // namespace ops_cli
