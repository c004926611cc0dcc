#pragma once
// What an output grid holds and how it was made, as the file says it: the band's
// description and unit, and items of the dataset's metadata naming the program,
// its version, the subcommand (or function) and its parameters. Every front end
// that writes rasters (terrastab-ops, terrastab-mpi, the Python package) takes the
// description and unit of an output from the one table here, so a slope is called
// and measured alike whoever wrote it.
//
// The metadata items (GDAL's default domain of the dataset):
//   TERRASTAB_PROGRAM              terrastab-ops, terrastab-mpi or terrastab (Python)
//   TERRASTAB_VERSION              the project's version
//   TERRASTAB_COMMAND              the subcommand (or Python function) that wrote it
//   TERRASTAB_OUTPUT               the output's kind, the table's key ("slope", ...)
//   TERRASTAB_PARAMETER_<NAME>     one item per parameter: the option's name upper
//                                  case, '-' as '_' (TERRASTAB_PARAMETER_FRICTION_ANGLE),
//                                  the value as given (a number, or a grid's file name)
//   TERRASTAB_DEFAULTS             the names of the parameters that took their default
//                                  (as the option is written: "fill increment"), absent
//                                  when every parameter was given
// Band statistics and the cells they leave out: band_statistics.h.
#include <string>
#include <utility>
#include <vector>

namespace raster {

enum class OutputKind {
  FilledElevation,
  Slope,  // the unit and description follow the encoding: slopeMeaning()
  Curvature,
  SpecificArea,
  ContributingArea,  // the area not divided by the cell size
  FlowDirection,
  FlowDistance,
  QOverT,
  CriticalRainfall,
  StabilityClass,
  RandomClass,
  ProbabilityOfFailure,
  ProbabilityOfSaturation,
  MeanWetness,
  ReliabilityIndex,
  RainfallQuantile,  // quantileMeaning() adds the percentage
  CellArithmetic,    // arithmeticMeaning() names the operation
  Converted,
  Hillshade,
  Aspect,
  WetnessIndex,
};

struct OutputMeaning {
  std::string kind;         // the table's key, written as TERRASTAB_OUTPUT
  std::string description;  // the band's description
  std::string unit;         // the band's unit type; empty: none (a class code)
  bool empty() const { return kind.empty(); }
};

// One row of the table.
OutputMeaning outputMeaning(OutputKind kind);
// A slope in the encoding of the operations (0 radians, 1 tangent, 2 sine, 3 cosine,
// 4 degrees, 5 to 7 the tangent, sine or cosine times 57.2957795131).
OutputMeaning slopeMeaning(int encoding);
// A quantile of the critical rainfall; `percent` as the user wrote it ("5", "97.5").
OutputMeaning quantileMeaning(const std::string& percent);
// FIRST op SECOND, cell by cell; op one of + - * /.
OutputMeaning arithmeticMeaning(char op);

// Every row of the table, for the documentation and the tests.
std::vector<std::pair<OutputKind, OutputMeaning>> outputTable();

// A parameter of a run: its name as the option is written, without dashes
// ("friction-angle"; a positional's own name, "DEM"), its value as given, and
// whether it was given or is the default.
struct Parameter {
  std::string name, value;
  bool given = true;
};

// How an output was made.
struct Provenance {
  std::string program;  // "terrastab-ops", "terrastab-mpi", "terrastab" (the Python package)
  std::string command;  // the subcommand or function
  std::vector<Parameter> parameters;
  // Leaves out the parameters of these names (options that do not apply to the run).
  void drop(const std::vector<std::string>& names);
};

// The project's version, as built.
std::string terrastabVersion();

// The metadata key of a parameter: TERRASTAB_PARAMETER_ and the name upper case,
// every character other than a letter or digit as '_'.
std::string parameterKey(const std::string& name);

// The dataset's metadata items of an output of this meaning made so (empty when
// the provenance names no program).
std::vector<std::pair<std::string, std::string>> provenanceItems(const Provenance& made, const OutputMeaning& meaning);

}  // namespace raster
