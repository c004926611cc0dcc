#pragma once
// Free text of the command-line programs (a map's title): UTF-8, as the fonts and
// the pictures' text take it. Other bytes are a usage error before any work,
// not a picture that later "cannot be written".
#include <string>

namespace CLI {
class Option;
}  // namespace CLI

namespace options {

// True when `text` is well-formed UTF-8: no stray continuation bytes, no
// truncated or overlong sequences, no surrogates, nothing above U+10FFFF.
bool validUtf8(const std::string& text);

// Refuses a value of `option` that is not valid UTF-8 ("--title: not valid UTF-8 text").
CLI::Option* requireUtf8(CLI::Option* option);

}  // namespace options
