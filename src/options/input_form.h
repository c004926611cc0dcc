#pragma once
// The two input forms of the subcommands that take either an elevation grid (run
// through the pipelines' terrain steps) or slope and area grids (--slope, --area):
// what a command line that mixes them is told, the same in both programs.
#include <optional>
#include <string>

namespace CLI {
class App;
}  // namespace CLI

namespace options {

// Where the two forms' options land.
struct InputFormArgs {
  std::string& dem;                         // the elevation grid (positional DEM)
  std::optional<std::string>& slope;        // --slope
  std::optional<std::string>& area;         // --area
  std::optional<std::string>& sinkOutput;   // the elevation form's outputs and --keep-sinks
  bool& keepSinks;
  std::optional<std::string>& slopeOutput;
  std::optional<std::string>& areaOutput;
};

// Declares DEM, --slope and --area (each needing the other), and the elevation
// form's --sink-output, --keep-sinks (`keepSinksText`, as the program's fill step
// calls it), --slope-output and --area-output.
void addInputFormOptions(CLI::App* app, const InputFormArgs& args, const char* keepSinksText);

// Empty when the parsed command line `app` gives exactly one form and no option of
// the other (the elevation form's sink, slope and area outputs, --keep-sinks,
// --increment, --fill; the slope form's --encoding); else the usage error's text.
std::string inputFormMisfit(const CLI::App* app, bool demGiven, bool slopeGiven);

}  // namespace options
