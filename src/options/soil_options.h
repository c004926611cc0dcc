#pragma once
// Soil property options of the command-line programs (terrastab-ops, terrastab-mpi):
// each takes a decimal number, used for every cell, or the name of a grid (a text
// grid or any raster the raster layer reads) of the elevation or slope grid's
// cells, whose nodata cells give nodata. A number outside the property's physical
// domain is a usage error, found while the arguments are parsed (so by every rank
// of an MPI job alike, before any work); one that is possible but likely a unit
// mistake is questioned by a warning.
#include <optional>
#include <string>
#include <vector>

#include "stability/soil_domain.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace options {

struct SoilArg {
  double number = 0.0;
  std::optional<std::string> file;  // a grid of per-cell values instead of the number
  std::string question;             // a number given that is likely a unit mistake: why
};

// An option taking a number or a grid name into `target`; `unit` names the values.
// A number outside the property's domain is a usage error naming the option, the
// value and the domain; an implausible one leaves its question in the target.
CLI::Option* addSoilOption(CLI::App* app, const std::string& name, SoilArg& target, const std::string& help,
                           const std::string& unit, stability::SoilProperty property);

// The --no-warnings flag that silences the questions.
CLI::Option* addNoWarnings(CLI::App* app, bool& noWarnings);

// The --invalid-as-nodata flag: cells of the input grids outside their physical
// domain become nodata (counted) instead of stopping the run.
CLI::Option* addInvalidAsNodata(CLI::App* app, bool& invalidAsNodata);

// Where the soil options of a q/T run or a pipeline put what they are given.
struct SoilTargets {
  SoilArg& density;
  SoilArg& frictionAngle;
  SoilArg& soilDepth;  // with the cohesive model
  SoilArg& cohesion;   // with the cohesive model
  SoilArg& transmissivity;
  std::optional<std::string>& rainfallOutput;
  bool& noWarnings;
  bool& invalidAsNodata;
};

// --density and --friction-angle (required), with `cohesive` --soil-depth and
// --cohesion (required), --transmissivity with --rainfall-output (each needs the
// other), --no-warnings and --invalid-as-nodata.
void addSoilOptions(CLI::App* app, const SoilTargets& t, bool cohesive);

// Prints the questions of the given arguments as warnings of `program` (not with
// --no-warnings).
void warnImplausibleSoil(const std::vector<const SoilArg*>& args, bool noWarnings, const char* program);

}  // namespace options
