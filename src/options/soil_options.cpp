/*
 * Declares the soil options, each taking either a number or a grid name, and the flags that go
 * with them. A validator judges the text and a callback stores it in the SoilArg, leaving a
 * question there when a number is possible but doubtful. The questions are printed by a separate
 * call, which therefore has to follow the parsing. Targets are held by reference and must outlive
 * the parsing too.
 */
#include "options/soil_options.h"

#include <CLI/CLI.hpp>

#include <cstdio>

#include "options/number_options.h"
#include "raster/text_grid.h"

namespace options {

CLI::Option* addSoilOption(CLI::App* app, const std::string& name, SoilArg& target, const std::string& help,
                           const std::string& unit, stability::SoilProperty property) {
  CLI::Option* o = app->add_option_function<std::string>(
      name,
      [&target, name, property](const std::string& text) {
        // Text that reads as a decimal number is one; anything else names a grid.
        target.question.clear();
        // A number drops any grid name set before. In the other branch `number` carries no
        // meaning, so readers must look at `file` first.
        if (parseDecimal(text, target.number)) {
          target.file.reset();
          const std::string why = stability::implausible(property, target.number);
          if (!why.empty()) target.question = name + " " + text + ": " + why;
        } else {
          target.file = text;
        }
      },
      help + "; a number, or a grid of per-cell values with the elevation grid's cells (nodata cells give "
             "nodata)");
  o->type_name(unit + "|GRID");
  // Text that is no number must name a file (or a name only GDAL reaches), so that a
  // mistyped number stays a usage error.
  o->check(CLI::Validator(
      [property](std::string& text) {
        // Parsed into a local because the validator only judges; the target is filled by the
        // callback above.
        double v = 0.0;
        if (parseDecimal(text, v)) {
          const std::string why = stability::outsideDomain(property, v);
          return why.empty() ? why : text + ": " + why;
        }
        // Reached only by text that is no number, so a grid file named 12 is taken as the number
        // 12.
        if (raster::classifyGridFile(text) != raster::GridSource::Missing) return std::string();
        return text + " is neither a decimal number nor a grid file";
      },
      "", "NUMBER|GRID"));
  return o;
}

CLI::Option* addNoWarnings(CLI::App* app, bool& noWarnings) {
  return app->add_flag("--no-warnings", noWarnings,
                       "say nothing of soil numbers that are possible but likely a unit mistake (a density of 1.8, a "
                       "friction angle of 0.6)");
}

CLI::Option* addInvalidAsNodata(CLI::App* app, bool& invalidAsNodata) {
  return app->add_flag("--invalid-as-nodata", invalidAsNodata,
                       "cells of the input grids outside their physical domain (a negative depth, a friction angle "
                       "of 90) become nodata, counted on standard error, instead of stopping the run");
}

// Without `cohesive`, the depth and cohesion options are not declared and their targets stay
// untouched, so the caller must not expect values there.
void addSoilOptions(CLI::App* app, const SoilTargets& t, bool cohesive) {
  using stability::SoilProperty;
  addSoilOption(app, "--density", t.density, "soil bulk density, kg/m3 (water: 1000)", "KG_PER_M3",
                SoilProperty::Density)
      ->required();
  addSoilOption(app, "--friction-angle", t.frictionAngle, "soil friction angle, degrees", "DEGREES",
                SoilProperty::FrictionAngle)
      ->required();
  if (cohesive) {
    addSoilOption(app, "--soil-depth", t.soilDepth, "soil depth, metres (the grids' length unit)", "M",
                  SoilProperty::SoilDepth)
        ->required();
    addSoilOption(app, "--cohesion", t.cohesion, "soil cohesion, N/m2", "N_PER_M2", SoilProperty::Cohesion)
        ->required();
  }
  // Optional by itself, unlike the options above; the handle is kept for the pairing at the end.
  CLI::Option* transmissivity =
      addSoilOption(app, "--transmissivity", t.transmissivity, "soil transmissivity for --rainfall-output, m2/day (> 0)",
                    "M2_PER_DAY", SoilProperty::Transmissivity);
  addNoWarnings(app, t.noWarnings);
  addInvalidAsNodata(app, t.invalidAsNodata);
  CLI::Option* rainfall = app->add_option("--rainfall-output", t.rainfallOutput,
                                          "critical rainfall grid, mm/day: T * q/T; 0 where the slope fails even "
                                          "when dry, +inf where it holds even when saturated")
                              ->type_name("FILE");
  // Tied both ways, once both options exist: a transmissivity has no use without the rainfall
  // output, and that output cannot be computed without it. Giving just one is a usage error.
  transmissivity->needs(rainfall);
  rainfall->needs(transmissivity);
}

// Grid arguments print nothing, since their question is cleared when they are stored.
void warnImplausibleSoil(const std::vector<const SoilArg*>& args, bool noWarnings, const char* program) {
  if (noWarnings) return;
  for (const SoilArg* a : args)
    if (!a->question.empty()) std::fprintf(stderr, "%s: warning: %s\n", program, a->question.c_str());
}

}  // namespace options
