#pragma once
// Number options of the command-line programs (terrastab-ops, terrastab-mpi).
// Numbers are plain decimal text (no hexadecimal, no inf or nan), read as the grid
// files' numbers are, so "1e3" and "0.5" mean what they say everywhere.
#include <string>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace options {

// True when `text` is a decimal number; its value in `value`.
bool parseDecimal(const std::string& text, double& value);
// True when `text` is a whole number (an optional leading '+') that fits a long long.
bool parseWhole(const std::string& text, long long& value);

// An option that takes a decimal number into `target`; `unit` names its value in the help.
CLI::Option* addDecimal(CLI::App* app, const std::string& name, double& target, const std::string& help,
                        const std::string& unit);
// As addDecimal, for a single-precision argument of the operations: the value is
// rounded to float and widened again, as it reaches the computation.
CLI::Option* addSingle(CLI::App* app, const std::string& name, double& target, const std::string& help,
                       const std::string& unit);
// An option that takes a whole number from `lo` to `hi` into `target`.
CLI::Option* addWhole(CLI::App* app, const std::string& name, long long& target, const std::string& help,
                      const std::string& unit, long long lo, long long hi);

// What a negative maximum number of passes is told, after the option's name and the
// value given. The sink routines read a negative maximum as "no limit": the second
// method's outlets stay sinks in every pass, so its passes would never end, and one
// rule for every fill keeps a command line from meaning "endless" in one place only.
inline constexpr const char* kMaxPassesRule = "the maximum number of passes must be 0 or more";
// --max-passes: a whole number from 0 to `hi` into `target`; a negative value is a
// usage error that says kMaxPassesRule.
CLI::Option* addMaxPasses(CLI::App* app, long long& target, const std::string& help, long long hi);

}  // namespace options
