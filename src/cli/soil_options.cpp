#include "cli/soil_options.h"

#include <CLI/CLI.hpp>

#include "cli/number_options.h"

namespace ops_cli {

CLI::Option* addSoilOption(CLI::App* app, const std::string& name, SoilArg& target, const std::string& help,
                           const std::string& unit) {
  CLI::Option* o = app->add_option_function<std::string>(
      name,
      [&target](const std::string& text) {
        // Text that reads as a decimal number is one; anything else names a grid.
        if (parseDecimal(text, target.number))
          target.file.reset();
        else
          target.file = text;
      },
      help + "; a number, or a grid of per-cell values with the elevation grid's cells (nodata cells give "
             "nodata)");
  o->type_name(unit + "|GRID");
  return o;
}

}  // namespace ops_cli
