/*
 * Builds the whole command line, parses it once and runs the subcommand it names. The add
 * functions register their options and callbacks with one Subcommands object, which has to live
 * through both the parse and the run because the options write into storage it holds. Settings
 * that hold for the whole process, the thread count and the memory limit, are dealt with between
 * the parse and the run, so a run refused under --memory never starts its subcommand.
 */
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

namespace ops_cli {

// The options write straight into m, so m must outlive the parse. The other options here need
// --memory and are a usage error without it.
void addMemoryOptions(CLI::App* app, MemoryArgs& m) {
  CLI::Option* memory = addWhole(app, "--memory", m.mib,
           "run the fills, the area and the pipelines within MIB mebibytes, a stripe of rows at a time, their "
           "state in scratch files between the phases (rasters only; the same bytes as without)",
           "MIB", 1, 1LL << 40);
  app->add_option("--temporary-folder", m.folder,
                  "where --memory keeps its scratch files (default: the folder of the first output)")
      ->type_name("DIR")
      ->needs(memory);
  // The rows of the stripes themselves, for the tests: stripes of 2 or 3 rows put
  // borders everywhere in a small grid.
  addWhole(app, "--stripe-rows", m.stripeRows, "", "N", 2, 1LL << 30)->group("")->needs(memory);
  // The empty group keeps an option out of the help text while it can still be given.
  app->add_flag("--stripe-sweeps", m.sweeps, "")->group("")->needs(memory);
}

}  // namespace ops_cli

int runOps(int argc, const char* const* argv) {
  using namespace ops_cli;
  CLI::App app("Every terrastab operation from the shell: the operation's own results, messages on standard\n"
               "error and statuses; grids without -o are listed on standard output.",
               "terrastab-ops");
  app.require_subcommand(1);
  app.footer(kMainFooter);
  // 0 means not given, since the option itself accepts only 1 to 1024.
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
    // CLI11 reports a request for help by throwing as well, so these exceptions and others with
    // exit code 0 are told apart from real usage errors.
    const bool help = dynamic_cast<const CLI::CallForHelp*>(&e) != nullptr ||
                      dynamic_cast<const CLI::CallForAllHelp*>(&e) != nullptr ||
                      dynamic_cast<const CLI::CallForVersion*>(&e) != nullptr || e.get_exit_code() == 0;
    // exit prints the help text and returns the code, which is folded into the two values 0 and
    // kUsageError.
    if (help) return app.exit(e) == 0 ? 0 : kUsageError;
    std::fputs(options::usageErrorText(e, app, "terrastab-ops").c_str(), stderr);
    return kUsageError;
  }
  // Set before runParsed so that the subcommand's reads, loops and writes find the count in place;
  // without the option the default stays.
  if (threads > 0) parallel::setThreadCount(static_cast<unsigned>(threads));
  if (commands.memory().given())
    if (const std::optional<std::string> why = memoryRefusal(commands.parsedName())) return refuseUnderMemory(*why);
  return commands.runParsed();
}
