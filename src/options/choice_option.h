#pragma once
// An option that takes one of a few names (any case) of the command-line programs,
// refused in the project's words ("--format: surfer is not one of: arcinfo") rather
// than the option parser's.
#include <map>
#include <string>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace options {

// `name` takes one of the keys of `names` (compared without regard to case) and
// puts its value into `target`; `typeName` ("a|b|c") shows the choices in the help
// and in the refusal of any other name (a key left out of it is accepted but not
// offered: a program may name a choice only to say why it does not have it).
CLI::Option* addChoice(CLI::App* app, const std::string& name, int& target, const std::map<std::string, int>& names,
                       const std::string& help, const std::string& typeName);

}  // namespace options
