/*
 * Declares the command-line options of the hillshade and aspect layers on a CLI11 app, bound to
 * the caller's variables. Range limits are attached as validators, so a bad value is reported
 * while the arguments are parsed. The bound variables must outlive that parsing.
 */
#include "options/relief_options.h"

#include <CLI/CLI.hpp>

#include "options/number_options.h"

namespace options {

namespace {

// A decimal option whose value must satisfy `ok`; otherwise a usage error saying `rule`.
CLI::Option* addRuledDecimal(CLI::App* app, const std::string& name, double& target, const std::string& help,
                             const std::string& unit, bool (*ok)(double), const std::string& rule) {
  // `ok` is a plain function pointer, so the lambdas passed for it cannot capture anything. The
  // rule and the name are copied into the validator, which runs long after this call has returned.
  return addDecimal(app, name, target, help, unit)
      ->check(CLI::Validator(
          [ok, rule, name](std::string& text) {
            double v = 0.0;
            // Text that is no number passes, as the rule speaks of numbers only. With --altitude
            // 95 the result is "--altitude 95: the altitude must be 0 to 90 degrees".
            if (!parseDecimal(text, v) || ok(v)) return std::string();
            return name + " " + text + ": " + rule;
          },
          "", ""));
}

}  // namespace

void addHillshadeOptions(CLI::App* app, HillshadeOptions& o) {
  // Kept so that --multidirectional, which brings its own four directions, can exclude it below.
  CLI::Option* azimuth =
      addDecimal(app, "--azimuth", o.azimuth, "direction the light comes from, degrees clockwise from north (315)",
                 "DEGREES");
  addRuledDecimal(
      app, "--altitude", o.altitude, "height of the light above the horizon, degrees, 0 to 90 (45)", "DEGREES",
      [](double v) { return v >= 0.0 && v <= 90.0; }, "the altitude must be 0 to 90 degrees");
  addRuledDecimal(
      app, "--z-factor", o.zFactor, "vertical exaggeration: the elevations are multiplied by it (1)", "FACTOR",
      [](double v) { return v > 0.0; }, "the z factor must be above 0");
  app->add_flag("--multidirectional", o.multidirectional,
                "light from 225, 270, 315 and 360 degrees, each weighted by the aspect (as gdaldem "
                "-multidirectional)")
      ->excludes(azimuth);
}

void addAspectFlatOption(CLI::App* app, double& flatValue, const std::string& name) {
  addDecimal(app, name, flatValue,
             "aspect given to a flat cell (both gradients 0): -1 unless told; 0 as gdaldem -zero_for_flat", "VALUE");
}

}  // namespace options
