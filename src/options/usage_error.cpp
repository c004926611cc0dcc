#include "options/usage_error.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <sstream>
#include <vector>

namespace options {

namespace {

// The words after the parser's "... not expected: ".
std::vector<std::string> extraArguments(const std::string& what) {
  std::vector<std::string> words;
  const std::size_t colon = what.find(": ");
  if (colon == std::string::npos) return words;
  std::istringstream in(what.substr(colon + 2));
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace

std::string usageErrorText(const CLI::ParseError& e, const CLI::App& app, const std::string& program) {
  std::string command = program;
  for (const CLI::App* sub : app.get_subcommands())
    if (sub->parsed()) command += " " + sub->get_name();
  const std::string help = "Run " + command + " --help for its options.\n";
  if (dynamic_cast<const CLI::ExtrasError*>(&e) == nullptr) return std::string(e.what()) + "\n" + help;
  std::string options, arguments;
  for (const std::string& w : extraArguments(e.what())) {
    // A negative number is a value, not an option.
    const bool option = w.size() > 1 && w[0] == '-' && !(std::isdigit(static_cast<unsigned char>(w[1])) || w[1] == '.');
    std::string& list = option ? options : arguments;
    list += (list.empty() ? "" : ", ") + w;
  }
  if (!options.empty()) return "unknown option " + options + " of " + command + "\n" + help;
  return "unexpected argument " + arguments + " for " + command + "\n" + help;
}

}  // namespace options
