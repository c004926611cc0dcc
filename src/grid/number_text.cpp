#include "grid/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace numtext {

char* formatG(char* out, double v, int precision) {
  if (std::isnan(v)) {
    // glibc spells NaNs by their sign bit.
    const char* t = std::signbit(v) ? "-nan" : "nan";
    std::size_t n = std::strlen(t);
    std::memcpy(out, t, n);
    return out + n;
  }
  // std::to_chars with an explicit precision is specified as printf's %.<p>g.
  auto r = std::to_chars(out, out + kMaxChars, v, std::chars_format::general, precision);
  return r.ptr;
}

char* formatInt(char* out, long long v) { return std::to_chars(out, out + kMaxChars, v).ptr; }

bool parseDouble(const char* first, const char* last, double& value) {
  if (first == last) return false;
  const char* p = first;
  bool plus = false;
  if (*p == '+') {  // from_chars takes no plus sign
    plus = true;
    ++p;
    if (p == last || *p == '-' || *p == '+') return false;
  }
  double v = 0.0;
  auto r = std::from_chars(p, last, v, std::chars_format::general);
  if (r.ptr != last) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // Overflow and underflow: take strtod's rounding (to +-inf, to 0 or a subnormal).
    std::string copy(p, last);
    v = std::strtod(copy.c_str(), nullptr);
  } else if (r.ec != std::errc()) {
    return false;
  }
  (void)plus;
  value = v;
  return true;
}

}  // namespace numtext
