/*
 * Checks that an option's text is well-formed UTF-8 and offers that check as a CLI11 validator.
 * The bytes are decoded one character at a time, and the first malformed one rejects the text;
 * empty text passes.
 */
#include "options/text_option.h"

#include <CLI/CLI.hpp>

namespace options {

bool validUtf8(const std::string& text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t k = 0;
  while (k < n) {
    const unsigned char c = s[k];
    std::size_t length = 0;
    unsigned long code = 0, least = 0;
    if (c < 0x80) {
      ++k;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      // `least` is the smallest code that needs this length.
      length = 2, code = c & 0x1F, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3, code = c & 0x0F, least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4, code = c & 0x07, least = 0x10000;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused before its bytes are read.
    if (n - k < length) return false;
    for (std::size_t j = 1; j < length; ++j) {
      if ((s[k + j] & 0xC0) != 0x80) return false;
      code = (code << 6) | (s[k + j] & 0x3F);
    }
    // Refuses overlong forms, codes past the Unicode range and surrogates: C0 80 decodes to 0,
    // below 0x80, while E2 82 AC gives 0x20AC and passes.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    k += length;
  }
  return true;
}

CLI::Option* requireUtf8(CLI::Option* option) {
  return option->check(CLI::Validator(
      [](std::string& text) { return validUtf8(text) ? std::string() : std::string("not valid UTF-8 text"); }, "",
      "UTF8"));
}

}  // namespace options
