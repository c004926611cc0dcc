#pragma once
// The options of the probability of failure that terrastab-ops and terrastab-mpi
// share: the model's inputs as numbers, distributions or grid names, --method,
// --samples, --seed, --quantiles and the quantile outputs' pattern, and the checks
// of options that do not fit the method.
#include <optional>
#include <string>
#include <vector>

#include "model/distribution.h"
#include "model/probability_run.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace options {

// A model input as given: a number or a distribution, or a grid's name.
struct ModelArg {
  model::Distribution distribution = model::Distribution::number(0.0);
  std::optional<std::string> file;
  bool given = false;
};

// The text forms of a distribution, for a subcommand's help.
inline constexpr const char* kDistributionForms =
    "Distributions: uniform:MIN:MAX, triangular:MIN:MODE:MAX, normal:MEAN:SD, lognormal:MEAN:SD (the mean and\n"
    "standard deviation of the value itself), and for --recharge gumbel:LOCATION:SCALE (annual maxima: an annual\n"
    "probability). Normal, lognormal and Gumbel are truncated to the value's physical range.";

// The probability options of one subcommand, bound by addProbabilityOptions.
struct ProbabilityArgs {
  ModelArg inputs[model::kParameterCount];
  runs::ProbabilityMethod method = runs::ProbabilityMethod::MonteCarlo;
  long long samples = 1000;
  long long seed = 0;
  std::vector<double> quantiles;
  std::vector<std::string> quantileTexts;  // as written, for the output names
  std::optional<std::string> saturationOutput, wetnessOutput, quantileOutput, reliabilityOutput;
  bool invalidAsNodata = false;  // grid cells outside their input's domain taken as nodata
};

// The model's inputs (--density, --friction-angle, --soil-depth, --cohesion,
// --transmissivity, --recharge), the method's options and its outputs other than -o,
// --invalid-as-nodata.
void addProbabilityOptions(CLI::App* app, ProbabilityArgs& a);

// Why the parsed options do not fit together (an option or output of the other
// method, --quantiles without --quantile-output or the reverse, a pattern without {}
// for several quantiles), as a usage error says it; empty when they do.
std::string probabilityMisfit(const CLI::App* app, const ProbabilityArgs& a);

// The output names of the quantiles: {} in the pattern becomes each percentage as
// written; empty without --quantile-output.
std::vector<std::string> quantileNames(const ProbabilityArgs& a);

// The run's model and method from the options, grid inputs numbered from
// `nextInput` on and their names appended to `gridNames`; the outputs other than
// the failure's are left for the caller (their names must outlive the run).
void fillProbabilityRun(const ProbabilityArgs& a, runs::ProbabilityRun& run, int nextInput,
                        std::vector<std::string>& gridNames);

}  // namespace options
