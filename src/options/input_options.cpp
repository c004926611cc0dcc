/*
 * Declares the options that say how input grids are read. The values land in the caller's
 * variables, which are captured by reference and must live until parsing is done. An option that
 * is not given leaves its variable as the caller set it.
 */
#include "options/input_options.h"

#include <CLI/CLI.hpp>

#include <string>

#include "options/number_options.h"

namespace options {

void addInputOptions(CLI::App* app, long long& band, bool& allowGeographic, bool& assumeSameCrs) {
  // The upper bound is 1073741824, so an accepted band still fits a 32-bit int.
  addWhole(app, "--band", band, "band of a raster input read through GDAL (default 1)", "N", 1, 1 << 30);
  app->add_flag("--allow-geographic", allowGeographic,
                "accept a raster in a geographic coordinate system (cell sizes in degrees)");
  app->add_flag("--assume-same-crs", assumeSameCrs,
                "take grids of the same cells in two coordinate systems (WGS 84 and ETRS89 / UTM, say) as one, "
                "with a warning");
}

void addNodataValue(CLI::App* app, std::optional<double>& nodata) {
  // Taken as text rather than as a double so that parseDecimal decides what a number is: "nan" and
  // "0x10" are refused.
  app->add_option_function<std::string>(
         "--nodata",
         [&nodata](const std::string& text) {
           double v = 0.0;
           // The check below runs before this callback, so the parse succeeds here; an empty
           // nodata means the option was not given.
           if (parseDecimal(text, v)) nodata = v;
         },
         "the inputs' nodata value, declared or overriding what the files say: their cells holding it are missing "
         "(a -9999 frame written without its tag, say)")
      ->type_name("VALUE")
      ->check(CLI::Validator(
          [](std::string& text) {
            double v = 0.0;
            return parseDecimal(text, v) ? std::string() : text + " is not a decimal number";
          },
          "", "VALUE"));
}

}  // namespace options
