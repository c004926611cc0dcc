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

// The parser's refusal of a name outside a fixed set, "OPTION: Check X value in
// {a->0,b->1} OR {0,1} FAILED" or "OPTION: X not in {a,b}", as "OPTION: X is not
// one of: a, b"; empty for any other text.
std::string choiceRefusal(const std::string& what) {
  const std::size_t colon = what.find(": ");
  if (colon == std::string::npos) return "";
  const std::string option = what.substr(0, colon), rest = what.substr(colon + 2);
  std::string value, names;
  static const std::string kCheck = "Check ", kValueIn = " value in {", kNotIn = " not in {";
  if (rest.compare(0, kCheck.size(), kCheck) == 0 && rest.size() > 7 && rest.compare(rest.size() - 7, 7, " FAILED") == 0) {
    const std::size_t in = rest.find(kValueIn, kCheck.size());
    if (in == std::string::npos) return "";
    value = rest.substr(kCheck.size(), in - kCheck.size());
    names = rest.substr(in + kValueIn.size(), rest.find('}', in) - (in + kValueIn.size()));
  } else if (const std::size_t in = rest.rfind(kNotIn); in != std::string::npos && rest.back() == '}') {
    value = rest.substr(0, in);
    names = rest.substr(in + kNotIn.size(), rest.size() - 1 - (in + kNotIn.size()));
  } else {
    return "";
  }
  std::string listed;
  std::istringstream items(names);
  for (std::string item; std::getline(items, item, ',');)
    listed += (listed.empty() ? "" : ", ") + item.substr(0, item.find("->"));
  return option + ": " + value + " is not one of: " + listed;
}

}  // namespace

std::string usageErrorText(const CLI::ParseError& e, const CLI::App& app, const std::string& program) {
  std::string command = program;
  for (const CLI::App* sub : app.get_subcommands())
    if (sub->parsed()) command += " " + sub->get_name();
  const std::string help = "Run " + command + " --help for its options.\n";
  if (dynamic_cast<const CLI::ExtrasError*>(&e) == nullptr) {
    const std::string choice = choiceRefusal(e.what());
    return (choice.empty() ? std::string(e.what()) : choice) + "\n" + help;
  }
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
