/*
 * Maps an option's text to an integer through a table of names. The check and the setter go
 * through the same lookUp, so a text that passes the check is one the setter will find. The target
 * is captured by reference and written during parsing, so it must outlive the parse.
 */
#include "options/choice_option.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace options {

namespace {

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

const int* lookUp(const std::map<std::string, int>& names, const std::string& text) {
  // The text is lowered but the keys are not, so a key has to be in lower case: a key "Surfer"
  // would not be found.
  const auto it = names.find(lowered(text));
  return it == names.end() ? nullptr : &it->second;
}

}  // namespace

CLI::Option* addChoice(CLI::App* app, const std::string& name, int& target, const std::map<std::string, int>& names,
                       const std::string& help, const std::string& typeName) {
  CLI::Option* o = app->add_option_function<std::string>(
      name,
      [&target, names](const std::string& text) {
        if (const int* v = lookUp(names, text)) target = *v;
      },
      help);
  o->type_name(typeName)->check(CLI::Validator(
      [names, typeName](std::string& text) {
        if (lookUp(names, text) != nullptr) return std::string();
        std::string known = typeName;
        // "a|b|c" becomes "a b c", is split at the spaces and comes out as "a, b, c".
        std::replace(known.begin(), known.end(), '|', ' ');
        std::string listed;
        std::istringstream words(known);
        for (std::string w; words >> w;) listed += (listed.empty() ? "" : ", ") + w;
        return text + " is not one of: " + listed;
      },
      "", "NAME"));
  return o;
}

}  // namespace options
