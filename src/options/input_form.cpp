#include "options/input_form.h"

#include <CLI/CLI.hpp>

namespace options {

std::string inputFormMisfit(const CLI::App* app, bool demGiven, bool slopeGiven) {
  const bool fromElevation = !slopeGiven;
  if (fromElevation != demGiven)
    return fromElevation ? "give an elevation grid (DEM) or --slope and --area"
                         : "give an elevation grid (DEM) or --slope and --area, not both";
  for (const char* name : {"--sink-output", "--keep-sinks", "--slope-output", "--area-output", "--increment", "--fill"})
    if (!fromElevation && app->count(name) > 0) return std::string(name) + " goes with an elevation grid, not --slope";
  if (fromElevation && app->count("--encoding") > 0) return "--encoding goes with --slope, not an elevation grid";
  return {};
}

}  // namespace options
