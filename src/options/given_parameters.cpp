/*
 * Keeps the text typed for the options while CLI11 validates it, and afterwards turns it, together
 * with the shown defaults, into a list of parameters. Texts are filed under the option's address,
 * so givenParameters must get the same app objects that recordGivenText went through, not rebuilt
 * ones.
 */
#include "options/given_parameters.h"

#include <CLI/CLI.hpp>

#include <set>

namespace options {

namespace {

void recordOptions(CLI::App& app, GivenText& given) {
  for (CLI::Option* option : app.get_options()) {
    // A transform is put before the option's other validators: it sees the text
    // as typed and leaves it as it is.
    option->transform(CLI::Validator(
        [&given, option](std::string& text) {
          // Reached once per value, so an option with several values collects them in order. The
          // empty string returned tells CLI11 that the text is accepted.
          given.texts[option].push_back(text);
          return std::string();
        },
        ""));
  }
  // With an empty filter CLI11 returns the declared subcommands. The call without arguments would
  // return the parsed ones, and nothing is parsed yet.
  for (CLI::App* sub : app.get_subcommands({})) recordOptions(*sub, given);
}

std::string nameOf(const CLI::Option& option) {
  if (!option.get_lnames().empty()) return option.get_lnames().front();
  if (!option.get_snames().empty()) return option.get_snames().front();
  return option.get_name();
}

bool leftOut(const std::string& name) {
  static const std::set<std::string> kLeftOut = {"help",      "verbose",  "quiet",  "progress",         "no-warnings", "no-aux",
                                                 "threads",   "format",   "from",          "to",          "float32",
                                                 "cog",       "output-format", "summary"};
  if (kLeftOut.count(name) > 0) return true;
  const std::string suffix = "-output";
  // Something must stand before the suffix: "slope-output" is left out, a bare "-output" is not.
  // "output-format" does not end this way and needs its place in the set.
  return name == "output" || (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0);
}

}  // namespace

void recordGivenText(CLI::App& app, GivenText& given) { recordOptions(app, given); }

std::vector<raster::Parameter> givenParameters(const CLI::App& app, const GivenText& given) {
  std::vector<raster::Parameter> parameters;
  for (const CLI::Option* option : app.get_options()) {
    const std::string name = nameOf(*option);
    if (name.empty() || leftOut(name)) continue;
    std::string value;
    const bool givenHere = option->count() > 0;
    if (givenHere) {
      if (option->get_type_size() == 0) {
        value = "true";  // a flag
      } else if (const auto texts = given.texts.find(option); texts != given.texts.end()) {
        for (const std::string& text : texts->second) value += (value.empty() ? "" : " ") + text;
      }
    } else {
      value = option->get_default_str();
      // Neither given nor shown with a default: there is no value to report.
      if (value.empty()) continue;
    }
    parameters.push_back({name, value, givenHere});
  }
  return parameters;
}

}  // namespace options
