/*
 * Adds shared options to a subcommand, each bound to a variable of the caller that is filled in
 * when the command line is parsed. The variables must therefore outlive the call. Named choices
 * are turned into codes by a CLI11 transformer, which fails the parse for an unknown name. The
 * default_str texts are for the help alone; the real default is the value the bound variable
 * starts with, so the two must be kept equal.
 */
#include "cli/common_options.h"

#include <CLI/CLI.hpp>

#include "cli/number_options.h"
#include "options/output_options.h"
#include "options/progress_lines.h"

namespace ops_cli {

// The extern declaration in the header gives this const map external linkage; without it the map
// would be private to this source file.
const std::map<std::string, int> kFormats = {{"arcinfo", FORMAT_ARCINFO}, {"surfer", FORMAT_SURFER}};

void addInput(CLI::App* app, std::string& target, const std::string& name, const std::string& help) {
  app->add_option(name, target, help)->required()->type_name("");
}

void addOutput(CLI::App* app, std::optional<std::string>& output, const std::string& what, bool required,
               const std::string& absent) {
  // The text in `absent` is added to the help just for an optional output, where leaving it out
  // has a meaning: out() then returns null.
  CLI::Option* o = app->add_option("-o,--output", output, required ? what : what + absent);
  o->type_name("FILE");
  if (required) o->required();
}

void addFormat(CLI::App* app, int& format, const std::string& name, const std::string& help) {
  app->add_option(name, format, help)
      ->type_name("arcinfo|surfer")
      ->transform(CLI::CheckedTransformer(kFormats, CLI::ignore_case).description(""))
      ->default_str("arcinfo");
}

void addOutputFormat(CLI::App* app, RasterArgs& r, const std::string& help) {
  options::addOutputFormatOption(app, r.outputFormat, help, "arcinfo|surfer|DRIVER");
  r.ownOutputFormat = true;
  // The last argument stops addRasterOptions from adding --output-format again, since CLI11 throws
  // on a duplicate name. The flag set above tells GridFiles that arcinfo or surfer given here does
  // not by itself rule out a text-only run.
  addRasterOptions(app, r, true, false);
}

void addEncoding(CLI::App* app, int& encoding, const std::string& help) {
  static const std::map<std::string, int> kEncodings = {
      {"radians", 0}, {"tangent", 1},        {"sine", 2},        {"cosine", 3},
      {"degrees", 4}, {"scaled-tangent", 5}, {"scaled-sine", 6}, {"scaled-cosine", 7}};
  app->add_option("--encoding", encoding, help)
      ->type_name("radians|tangent|sine|cosine|degrees|scaled-tangent|scaled-sine|scaled-cosine")
      ->transform(CLI::CheckedTransformer(kEncodings, CLI::ignore_case).description(""))
      ->default_str("radians");
}

void addVerbose(CLI::App* app, CommonArgs& a, bool sinkLevels, long long lo, long long hi) {
  CLI::Option* q = app->add_flag("-q,--quiet", a.quiet, "no progress messages (verbose 0)");
  addWhole(app, "-v,--verbose", a.level,
           sinkLevels ? "verbose, also the sink checks' report level: 0 quiet, 1 progress messages (default), 2 "
                        "and 3 more detail; -1 to -4 as 0 to 3, with the sinks counted"
                      : "verbose: 0 quiet, any other value progress messages (default 1)",
           "N", lo, hi)
      ->excludes(q);
  options::addProgressFlag(app, a.progress);
}

void addFill(CLI::App* app, FillMethod& fill) {
  static const std::map<std::string, FillMethod> kMethods = {{"raise", FillMethod::Raise},
                                                             {"priority-flood", FillMethod::PriorityFlood}};
  // Unlike the format and encoding names, these are matched with their case: "Raise" is refused.
  app->add_option("--fill", fill,
                  "depression fill: raise (the default: sinks climb by the increment, cost grows with depth / "
                  "increment) or priority-flood (O(n log n) at any depth; each cell lies at most one increment above "
                  "its lowest neighbour, so filled areas end lower and flatter than with raise)")
      ->type_name("raise|priority-flood")
      ->transform(CLI::CheckedTransformer(kMethods).description(""))
      ->default_str("raise");
}

std::optional<std::string> sinkStepName(const std::optional<std::string>& sinkOutput, bool keepSinks) {
  if (keepSinks) return std::string("!");
  // rfind from position 0 tests the first character alone: "!fill.asc" becomes "./!fill.asc",
  // while "fill!.asc" and an empty name pass unchanged. keepSinks was tested first, so it wins
  // over a given file name.
  if (sinkOutput && sinkOutput->rfind('!', 0) == 0) return "./" + *sinkOutput;
  return sinkOutput;
}

void addIncrement(CLI::App* app, double& increment) {
  addDecimal(app, "--increment", increment,
             "fill increment, grid z units: a sink is raised to its lowest neighbour plus this (> 0)", "Z")
      ->default_str("0.01");
}

}  // namespace ops_cli
