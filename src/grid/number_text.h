#pragma once
// Number text of the grid files: exactly what C's printf writes for "%.<p>g", with
// the same inf/nan spellings as glibc, and a strict parser for number tokens.
#include <cstddef>

namespace numtext {

// Longest text formatG can produce ("-1.2345678901234567e-308" fits easily).
constexpr std::size_t kMaxChars = 32;

// Writes v as printf("%.<precision>g") would, without a terminator; returns the end.
// out must have room for kMaxChars bytes: the bytes after the returned end may be
// overwritten as scratch.
char* formatG(char* out, double v, int precision);
// Writes a decimal integer; returns the end.
char* formatInt(char* out, long long v);

// Parses the whole of [first, last) as a decimal number with optional sign,
// fraction and exponent, or as inf/infinity/nan (any case, optional sign).
// Values beyond the double range become +-inf and tiny ones round to 0 as strtod
// does. Returns false when the text is not entirely such a number.
bool parseDouble(const char* first, const char* last, double& value);

}  // namespace numtext
