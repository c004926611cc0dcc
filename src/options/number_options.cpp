/*
 * Parses decimal and whole numbers from text and builds CLI11 options on top of the two parsers.
 * In each option the validator parses the text first and refuses it with a message; the callback
 * then parses it again and stores the value. Targets are captured by reference, so they must
 * outlive the parse.
 */
#include "options/number_options.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cstring>

#include "grid/number_text.h"

namespace options {

bool parseDecimal(const std::string& text, double& value) {
  // The character set keeps out "inf", "nan", "0x10" and blanks before the parser sees them; the
  // order of signs, digits and exponent is left to parseDouble.
  if (text.empty() || std::strspn(text.c_str(), "0123456789+-.eE") != text.size()) return false;
  return numtext::parseDouble(text.data(), text.data() + text.size(), value);
}

bool parseWhole(const std::string& text, long long& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars accepts a leading '-' but not a '+', so the plus is stepped over here.
  if (first != last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, value);
  // Refuses an empty text or a lone "+" (first == last), a number too large for long long (ec),
  // and trailing characters. For "12x" the result is false although value already holds 12, so
  // callers must not use value after a failure.
  return first != last && ec == std::errc() && end == last;
}

namespace {

// A decimal option whose value goes to `set`.
template <typename Set>
CLI::Option* addNumber(CLI::App* app, const std::string& name, const std::string& help, const std::string& unit,
                       Set set) {
  CLI::Option* o = app->add_option_function<std::string>(
      name,
      [set](const std::string& text) {
        double v = 0.0;
        if (parseDecimal(text, v)) set(v);
      },
      help);
  o->type_name(unit)->check(CLI::Validator(
      [](std::string& text) {
        double v = 0.0;
        return parseDecimal(text, v) ? std::string() : "not a decimal number: " + text;
      },
      "", "DECIMAL"));
  return o;
}

}  // namespace

CLI::Option* addDecimal(CLI::App* app, const std::string& name, double& target, const std::string& help,
                        const std::string& unit) {
  return addNumber(app, name, help, unit, [&target](double v) { target = v; });
}

CLI::Option* addSingle(CLI::App* app, const std::string& name, double& target, const std::string& help,
                       const std::string& unit) {
  // Rounding to float changes most decimals: 0.1 is stored as about 0.100000001490116, while 0.5
  // stays exact.
  return addNumber(app, name, help, unit, [&target](double v) { target = static_cast<double>(static_cast<float>(v)); });
}

CLI::Option* addWhole(CLI::App* app, const std::string& name, long long& target, const std::string& help,
                      const std::string& unit, long long lo, long long hi) {
  CLI::Option* o = app->add_option_function<std::string>(
      name, [&target](const std::string& text) { parseWhole(text, target); }, help);
  o->type_name(unit)->check(CLI::Validator(
      [lo, hi](std::string& text) {
        long long v = 0;
        if (!parseWhole(text, v)) return "not a whole number: " + text;
        // Both bounds are accepted values.
        if (v < lo || v > hi) return text + " is outside " + std::to_string(lo) + " to " + std::to_string(hi);
        return std::string();
      },
      "", "WHOLE"));
  return o;
}

CLI::Option* addMaxPasses(CLI::App* app, long long& target, const std::string& help, long long hi) {
  CLI::Option* o = app->add_option_function<std::string>(
      "--max-passes", [&target](const std::string& text) { parseWhole(text, target); }, help);
  o->type_name("N")->check(CLI::Validator(
      [hi](std::string& text) {
        long long v = 0;
        if (!parseWhole(text, v)) return "not a whole number: " + text;
        // Tested before the upper bound so that -1 is answered with the rule about passes and not
        // with a plain range message.
        if (v < 0) return text + ": " + kMaxPassesRule;
        if (v > hi) return text + " is outside 0 to " + std::to_string(hi);
        return std::string();
      },
      "", "WHOLE"));
  return o;
}

}  // namespace options
