#include "cli/ops_cli.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>
#include <string>

#include "cli/exit_status.h"
#include "cli/number_options.h"
#include "cli/subcommands.h"
#include "cli/within_memory.h"
#include "grid/parallel.h"
#include "options/usage_error.h"

namespace {

const char* const kMainFooter =
    "Exit status: 0 on success; 2 for a usage error; check-sinks: 1 when the grid has sinks; area, pipeline,\n"
    "pipeline-cohesive: 10 when every grid was written but the elevation used for the area still held sinks;\n"
    "otherwise the magnitude of the operation's failing status (22 a grid cannot be opened, 23 a grid file is\n"
    "malformed, 7 a second grid's header differs, 21 an output cannot be written, 9 a bad argument, 6 a bad\n"
    "format code, 11 not enough memory).\n"
    "\n"
    "Example (the whole chain from an elevation grid, then a map of the result):\n"
    "  terrastab-ops pipeline-cohesive dem.asc --density 1700 --friction-angle 35 --soil-depth 1 \\\n"
    "      --cohesion 2000 -o qovert.asc\n"
    "  terrastab-ops map qovert.asc --relief dem.asc -o qovert.png\n"
    "\n"
    "Run terrastab-ops SUBCOMMAND --help for the options of one subcommand.";

}  // namespace

int runOps(int argc, const char* const* argv) {
  using namespace ops_cli;
  CLI::App app("Every terrastab operation from the shell: the operation's own results, messages on standard\n"
               "error and statuses; grids without -o are listed on standard output.",
               "terrastab-ops");
  app.require_subcommand(1);
  app.footer(kMainFooter);
  long long threads = 0;
  addWhole(&app, "--threads", threads,
           "threads for reading, writing and the whole-grid loops (default: as many as the machine has); "
           "the results are the same for any number",
           "N", 1, 1024);
  Subcommands commands(app);
  addMemoryOptions(&app, commands.memory());
  addTerrainCommands(commands);
  addSinkCommands(commands);
  addFlowCommands(commands);
  addStabilityCommands(commands);
  addProbabilityCommand(commands);
  addGridCommands(commands);
  addMapCommand(commands);
  addClassesCommand(commands);
  addValidateCommand(commands);
  addCalibrateCommand(commands);
  commands.recordGivenText();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const bool help = dynamic_cast<const CLI::CallForHelp*>(&e) != nullptr ||
                      dynamic_cast<const CLI::CallForAllHelp*>(&e) != nullptr ||
                      dynamic_cast<const CLI::CallForVersion*>(&e) != nullptr || e.get_exit_code() == 0;
    if (help) return app.exit(e) == 0 ? 0 : kUsageError;
    std::fputs(options::usageErrorText(e, app, "terrastab-ops").c_str(), stderr);
    return kUsageError;
  }
  if (threads > 0) parallel::setThreadCount(static_cast<unsigned>(threads));
  if (commands.memory().given())
    if (const std::optional<std::string> why = memoryRefusal(commands.parsedName())) return refuseUnderMemory(*why);
  return commands.runParsed();
}
