#pragma once
// The two input forms of the subcommands that take either an elevation grid (run
// through the pipelines' terrain steps) or slope and area grids (--slope, --area):
// what a command line that mixes them is told, the same in both programs.
#include <string>

namespace CLI {
class App;
}  // namespace CLI

namespace options {

// Empty when the parsed command line `app` gives exactly one form and no option of
// the other (the elevation form's sink, slope and area outputs, --keep-sinks,
// --increment, --fill; the slope form's --encoding); else the usage error's text.
std::string inputFormMisfit(const CLI::App* app, bool demGiven, bool slopeGiven);

}  // namespace options
