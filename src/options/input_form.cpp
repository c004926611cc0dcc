/*
 * Declares both input forms on one subcommand and, after parsing, names the first mix that is not
 * allowed. CLI11 enforces the ties between single options; the choice between the forms is left to
 * inputFormMisfit, which is why DEM is not marked as required.
 */
#include "options/input_form.h"

#include <CLI/CLI.hpp>

namespace options {

void addInputFormOptions(CLI::App* app, const InputFormArgs& a, const char* keepSinksText) {
  app->add_option("DEM", a.dem, "elevation grid (or give --slope and --area)")->type_name("");
  CLI::Option* slope = app->add_option("--slope", a.slope, "slope grid, in place of an elevation grid")->type_name("FILE");
  CLI::Option* area =
      app->add_option("--area", a.area, "specific catchment area grid, with the slope grid's cells")->type_name("FILE");
  // Needed in both directions, since needs works one way. It also lets inputFormMisfit judge the
  // slope form by --slope alone.
  slope->needs(area);
  area->needs(slope);
  CLI::Option* sink =
      app->add_option("--sink-output", a.sinkOutput, "from a DEM: sink-free elevation grid (not written when absent)")
          ->type_name("FILE");
  app->add_flag("--keep-sinks", a.keepSinks, keepSinksText)->excludes(sink);
  app->add_option("--slope-output", a.slopeOutput, "from a DEM: slope grid, radians (not written when absent)")
      ->type_name("FILE");
  app->add_option("--area-output", a.areaOutput, "from a DEM: specific catchment area grid (not written when absent)")
      ->type_name("FILE");
}

std::string inputFormMisfit(const CLI::App* app, bool demGiven, bool slopeGiven) {
  const bool fromElevation = !slopeGiven;
  // Unequal in two cases: no form given (true, false) and both given (false, true).
  if (fromElevation != demGiven)
    return fromElevation ? "give an elevation grid (DEM) or --slope and --area"
                         : "give an elevation grid (DEM) or --slope and --area, not both";
  // CLI11's count throws for an option the app does not have, so the subcommand must also declare
  // --increment, --fill and --encoding, which addInputFormOptions does not.
  for (const char* name : {"--sink-output", "--keep-sinks", "--slope-output", "--area-output", "--increment", "--fill"})
    if (!fromElevation && app->count(name) > 0) return std::string(name) + " goes with an elevation grid, not --slope";
  if (fromElevation && app->count("--encoding") > 0) return "--encoding goes with --slope, not an elevation grid";
  return {};
}

}  // namespace options
