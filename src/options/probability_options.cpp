/*
 * Declares the options of the probability run and carries their values into a
 * runs::ProbabilityRun. Parsing fills ProbabilityArgs, with each option's own text checked by its
 * validator. probabilityMisfit then checks what depends on several options together, and must come
 * before quantileNames and fillProbabilityRun, which take the combination as valid. Texts that are
 * not distributions are kept as file names and turned into numbered inputs at the end.
 */
#include "options/probability_options.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <map>

#include "options/soil_options.h"
#include "options/number_options.h"
#include "raster/text_grid.h"

namespace options {

namespace {

// Declares one soil or recharge input that may be a number, a distribution or a grid file. The
// text is parsed in the validator, to refuse it, and again in the callback, to store it; both use
// p, since the parser is told which parameter the text is for.
CLI::Option* addModelOption(CLI::App* app, const std::string& name, model::Parameter p, ModelArg& target,
                            const std::string& help, const std::string& unit) {
  CLI::Option* o = app->add_option_function<std::string>(
      name,
      [&target, p](const std::string& text) {
        const model::ParseResult r = model::parseDistribution(text, p);
        target.given = true;
        if (r.status == model::ParseStatus::Ok) {
          target.distribution = r.distribution;
          // File and distribution exclude each other. fillProbabilityRun looks at file first, so a
          // leftover name would win over the distribution.
          target.file.reset();
        } else {
          // Malformed text does not get this far, because the validator has refused it; what
          // remains names an existing grid file.
          target.file = text;
        }
      },
      help + "; a number, a distribution (below) or a grid of per-cell values with the first grid's cells (nodata "
             "cells give nodata)");
  o->type_name(unit + "|DISTRIBUTION|GRID");
  // A malformed distribution says what is wrong; text that is neither a number nor
  // a distribution must name a file, so that a mistyped form stays a usage error.
  o->check(CLI::Validator(
      [p](std::string& text) {
        const model::ParseResult r = model::parseDistribution(text, p);
        if (r.status == model::ParseStatus::Ok) return std::string();
        // Reported before the file test, so that a mistyped distribution gets the parser's message
        // and not a remark about a missing grid.
        if (r.status == model::ParseStatus::Malformed) return r.message;
        if (raster::classifyGridFile(text) != raster::GridSource::Missing) return std::string();
        return text + " is neither a number, a distribution nor a grid file";
      },
      "", "VALUE"));
  return o;
}

// The comma-separated items of `text`.
std::vector<std::string> items(const std::string& text) {
  // Empty items are kept: "5,,50" gives "5", "" and "50", and an empty text gives one empty item.
  // The validator of --quantiles can thus refuse a stray comma, as parseDecimal fails on an empty
  // item. Blanks are not trimmed either, so "5, 50" is refused.
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

}  // namespace

void addProbabilityOptions(CLI::App* p, ProbabilityArgs& a) {
  // The transformer replaces the typed name by its enum value. Unlike the names of addChoice,
  // these are compared with regard to case.
  static const std::map<std::string, runs::ProbabilityMethod> kMethods = {
      {"monte-carlo", runs::ProbabilityMethod::MonteCarlo}, {"fosm", runs::ProbabilityMethod::Fosm}};
  p->add_option("--method", a.method,
                "monte-carlo (the default: --samples draws per cell, the recharge integrated exactly per draw) or "
                "fosm (first-order second-moment reliability index, a fast screen)")
      ->type_name("monte-carlo|fosm")
      ->transform(CLI::CheckedTransformer(kMethods).description(""))
      ->default_str("monte-carlo");
  // The upper bound is 2 to the power 32, 4294967296, which needs the 64-bit shift: a 32-bit int
  // could not hold it.
  addWhole(p, "--samples", a.samples, "Monte Carlo: samples per cell (default 1000)", "N", 1,
           static_cast<long long>(std::int64_t{1} << 32));
  addWhole(p, "--seed", a.seed,
           "Monte Carlo: seed of the random numbers (default 0); each number is keyed by the seed, the cell's place "
           "in the whole grid, the input and the sample, so the results are the same for any --threads",
           "S", 0, INT64_MAX);
  p->add_option_function<std::string>(
       "--quantiles",
       [&a](const std::string& text) {
         // quantiles and quantileTexts are filled from the same items and stay parallel: the
         // number at an index is the value of the text at that index, which quantileNames puts
         // into the file name.
         a.quantiles.clear();
         a.quantileTexts = items(text);
         for (const std::string& item : a.quantileTexts) {
           double v = 0.0;
           parseDecimal(item, v);  // checked by the validator
           a.quantiles.push_back(v);
         }
       },
       "Monte Carlo: percentages of the sampled critical rainfall (mm/day) to write, comma-separated, from 0 to 100 "
       "(with --quantile-output)")
      ->type_name("P,P,...")
      ->check(CLI::Validator(
          [](std::string& text) {
            for (const std::string& item : items(text)) {
              double v = 0.0;
              // Written as a negated range so that a value that compares false with everything
              // would be refused too. 0 and 100 are accepted.
              if (!parseDecimal(item, v) || !(v >= 0.0 && v <= 100.0))
                return "'" + item + "' is not a percentage from 0 to 100";
            }
            return std::string();
          },
          "", "PERCENTAGES"));
  p->add_option("--saturation-output", a.saturationOutput, "Monte Carlo: probability of saturation grid")
      ->type_name("FILE");
  p->add_option("--wetness-output", a.wetnessOutput, "Monte Carlo: mean relative wetness grid")->type_name("FILE");
  p->add_option("--quantile-output", a.quantileOutput,
                "Monte Carlo: the grids of --quantiles, critical rainfall in mm/day: {} in PATTERN becomes each "
                "percentage as written (q{}.tif: q5.tif, q50.tif, ...); a plain name for one quantile")
      ->type_name("PATTERN");
  p->add_option("--reliability-output", a.reliabilityOutput, "fosm: reliability index (beta) grid")
      ->type_name("FILE");

  using model::Parameter;
  // The positions 0 to 5 must agree with the numbering of model::Parameter, because
  // fillProbabilityRun finds an input by casting the enum to an index.
  auto& in = a.inputs;
  addModelOption(p, "--density", Parameter::Density, in[0], "soil bulk density, kg/m3", "KG_PER_M3")->required();
  addModelOption(p, "--friction-angle", Parameter::FrictionAngle, in[1], "soil friction angle, degrees", "DEGREES")
      ->required();
  CLI::Option* depth = addModelOption(p, "--soil-depth", Parameter::SoilDepth, in[2],
                                      "soil depth, metres (with --cohesion: the cohesive model)", "M");
  CLI::Option* cohesion = addModelOption(p, "--cohesion", Parameter::Cohesion, in[3],
                                         "soil cohesion, N/m2 (with --soil-depth: the cohesive model)", "N_PER_M2");
  // Depth and cohesion come together or not at all, which lets fillProbabilityRun tell the
  // cohesive model from --cohesion alone.
  depth->needs(cohesion);
  cohesion->needs(depth);
  addModelOption(p, "--transmissivity", Parameter::Transmissivity, in[4], "soil transmissivity, m2/day (> 0)",
                 "M2_PER_DAY")
      ->required();
  addModelOption(p, "--recharge", Parameter::Recharge, in[5], "steady recharge, mm/day", "MM_PER_DAY")->required();
  addInvalidAsNodata(p, a.invalidAsNodata);
}

std::string probabilityMisfit(const CLI::App* p, const ProbabilityArgs& a) {
  const bool fosm = a.method == runs::ProbabilityMethod::Fosm;
  const char* const monteCarloOnly[] = {"--samples", "--seed", "--quantiles", "--saturation-output",
                                        "--wetness-output", "--quantile-output"};
  for (const char* name : monteCarloOnly)
    if (fosm && p->count(name) > 0) return std::string(name) + " is an option of --method monte-carlo, not fosm";
  if (!fosm && a.reliabilityOutput) return "--reliability-output is an output of --method fosm";
  // True when exactly one of the two is present. After this test a quantile output implies at
  // least one quantile, which the pattern test below builds on.
  if (a.quantiles.empty() != !a.quantileOutput.has_value())
    return a.quantileOutput ? "--quantile-output needs --quantiles" : "--quantiles needs --quantile-output";
  // Without {} every quantile would get the same file name; a single quantile may use a plain
  // name.
  if (a.quantileOutput && a.quantileOutput->find("{}") == std::string::npos && a.quantiles.size() > 1)
    return "--quantile-output: with more than one quantile the pattern needs {} (the percentage)";
  return {};
}

// Gives one file name per quantile, in the order typed, or none without --quantile-output. The
// percentage goes in as written, so "05" gives q05.tif and not q5.tif.
std::vector<std::string> quantileNames(const ProbabilityArgs& a) {
  std::vector<std::string> names;
  if (!a.quantileOutput) return names;
  const std::string& pattern = *a.quantileOutput;
  // For "q{}.tif" the position is 1: "q" + "50" + the rest from position 3 gives "q50.tif". Just
  // the first {} is replaced.
  const std::size_t at = pattern.find("{}");
  for (const std::string& t : a.quantileTexts)
    names.push_back(at == std::string::npos ? pattern : pattern.substr(0, at) + t + pattern.substr(at + 2));
  return names;
}

// Copies the arguments into run and numbers the grid inputs from nextInput on. The names are
// appended to gridNames in the same order, so the caller must open them in that order from that
// number. With nextInput 2 and grids for density and recharge, density becomes input 2 and
// recharge input 3. nextInput is a copy; the caller learns how many grids were added from the
// growth of gridNames.
void fillProbabilityRun(const ProbabilityArgs& a, runs::ProbabilityRun& run, int nextInput,
                        std::vector<std::string>& gridNames) {
  run.cohesive = a.inputs[static_cast<int>(model::Parameter::Cohesion)].given;
  for (int k = 0; k < model::kParameterCount; ++k) {
    const auto p = static_cast<model::Parameter>(k);
    // Without cohesion these two inputs of run are left as they were and take no input number.
    if (!run.cohesive && (p == model::Parameter::SoilDepth || p == model::Parameter::Cohesion)) continue;
    const ModelArg& m = a.inputs[k];
    if (m.file) {
      run.inputs[k] = runs::ProbabilityInput::grid(nextInput++);
      gridNames.push_back(*m.file);
    } else {
      run.inputs[k] = runs::ProbabilityInput::of(m.distribution);
    }
  }
  run.method = a.method;
  // The option ranges (samples from 1, seed from 0) keep negative values out, which would turn
  // into huge numbers in the unsigned type.
  run.monteCarlo.samples = static_cast<std::uint64_t>(a.samples);
  run.monteCarlo.seed = static_cast<std::uint64_t>(a.seed);
  run.monteCarlo.quantiles = a.quantiles;
  run.invalidAsNodata = a.invalidAsNodata;
}

}  // namespace options
