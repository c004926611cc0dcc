#pragma once
// The message of a usage error of a command-line program in the project's words:
// the option parser's refusals of unknown options and stray arguments name what was
// not understood, a name outside an option's set of names is refused with the names
// it may take, and each points to the subcommand's --help.
#include <string>

namespace CLI {
class App;
class ParseError;
}  // namespace CLI

namespace options {

// The lines to print for `e` (not a request for help), thrown while `app`
// (named `program`) parsed its arguments.
std::string usageErrorText(const CLI::ParseError& e, const CLI::App& app, const std::string& program);

}  // namespace options
