#pragma once
// The parameters of a run as the user gave them, for the outputs to say how they
// were made (raster/output_meaning.h). CLI11 keeps an option's values after its
// transforms ("degrees" becomes 4, "priority-flood" an enum's number); a recorder
// put first among each option's validators keeps the text as typed.
//
//   options::GivenText given;
//   options::recordGivenText(app, given);          // after the options, before parsing
//   app.parse(argc, argv);
//   provenance.parameters = options::givenParameters(*subcommand, given);
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "raster/output_meaning.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace options {

// The texts given to each option, in order.
struct GivenText {
  std::map<const CLI::Option*, std::vector<std::string>> texts;
};

// Records the texts given to every option of `app` and of its subcommands into
// `given`, which must outlive the parse.
void recordGivenText(CLI::App& app, GivenText& given);

// The parameters of the parsed subcommand `app`: each option given (its texts as
// typed, joined by a space; a flag as "true") or with a default shown in its help
// (that default), named by its long name without dashes (or the positional's
// name: "DEM"). Left out: help, the report level, the outputs' names and formats
// (the file is the output), and the options that change no cell (--no-warnings,
// --no-aux, --threads).
std::vector<raster::Parameter> givenParameters(const CLI::App& app, const GivenText& given);

}  // namespace options
