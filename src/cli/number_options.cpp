/*
 * Turns the text of number options into double and long long values and refuses text that is not a
 * number from end to end. The two option makers register a string option, so CLI11 converts
 * nothing itself. Its validator runs first and ends the parse with a message; only then does the
 * callback store the value, so the callback can ignore the parser's result. The target is held by
 * reference and must outlive the parse.
 */
#include "cli/number_options.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cstring>

#include "grid/number_text.h"

namespace ops_cli {

bool parseDecimal(const std::string& text, double& value) {
  // The character set keeps out inf, nan, hexadecimal and spaces before parseDouble sees them.
  if (text.empty() || std::strspn(text.c_str(), "0123456789+-.eE") != text.size()) return false;
  return numtext::parseDouble(text.data(), text.data() + text.size(), value);
}

bool parseWhole(const std::string& text, long long& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, value);
  // from_chars stops at the first character it cannot use, so end == last refuses 12x.
  return first != last && ec == std::errc() && end == last;
}

CLI::Option* addDecimal(CLI::App* app, const std::string& name, double& target, const std::string& help,
                        const std::string& unit) {
  CLI::Option* o = app->add_option_function<std::string>(
      name, [&target](const std::string& text) { parseDecimal(text, target); }, help);
  o->type_name(unit)->check(CLI::Validator(
      [](std::string& text) {
        double v = 0.0;
        return parseDecimal(text, v) ? std::string() : "not a decimal number: " + text;
      },
      "", "DECIMAL"));
  return o;
}

CLI::Option* addWhole(CLI::App* app, const std::string& name, long long& target, const std::string& help,
                      const std::string& unit, long long lo, long long hi) {
  CLI::Option* o = app->add_option_function<std::string>(
      name, [&target](const std::string& text) { parseWhole(text, target); }, help);
  o->type_name(unit)->check(CLI::Validator(
      [lo, hi](std::string& text) {
        long long v = 0;
        if (!parseWhole(text, v)) return "not a whole number: " + text;
        // Both limits are themselves accepted.
        if (v < lo || v > hi) return text + " is outside " + std::to_string(lo) + " to " + std::to_string(hi);
        return std::string();
      },
      "", "WHOLE"));
  return o;
}

}  // namespace ops_cli
