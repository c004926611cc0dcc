#include "grid/number_text.h"

#include <charconv>
#include <locale.h>
#include <stdlib.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace numtext {

namespace {

// Powers of ten that are exact doubles.
constexpr double kExactPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::uint32_t kPowers[10] = {1,      10,      100,      1000,      10000,
                                       100000, 1000000, 10000000, 100000000, 1000000000};
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Precisions up to this one take the short path below.
constexpr int kShortPrecision = 9;

// a (finite, > 0) rounded to p significant digits, as the digits w (p of them,
// 10^(p-1) <= w < 10^p) and the decimal exponent x of the first one. False when
// the short path cannot be sure of the rounding.
//
// With s = p - 1 - x, t = a * 10^s (or a / 10^-s) is one correctly rounded
// operation on exact operands for |s| <= 22, so it is within half an ulp of the
// exact product: below 1e9 * 2^-53 ~ 1.1e-7. Rounding t to the nearest integer
// therefore gives the exact decimal rounding of a unless the exact fraction lies
// within that distance of one half, which the margin of 1e-6 leaves to the exact
// path (it also takes every exact tie, whose rounding is to even).
bool roundDigits(double a, int p, std::uint32_t& w, int& x) {
  std::uint64_t bits;
  std::memcpy(&bits, &a, sizeof bits);
  const int e2 = static_cast<int>(bits >> 52) - 1023;  // 2^e2 <= a < 2^(e2 + 1)
  if (e2 < -1000 || e2 > 1000) return false;           // subnormal, inf, nan: exact path
  int e10 = (e2 * 78913) >> 18;                        // floor(e2 log10 2): x or x - 1
  const double top = static_cast<double>(kPowers[p]);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int s = p - 1 - e10;
    if (s > 22 || s < -22) return false;
    const double t = s >= 0 ? a * kExactPowers[s] : a / kExactPowers[-s];
    if (t >= top) {  // the first digit lies one decade up
      ++e10;
      continue;
    }
    const auto whole = static_cast<std::uint32_t>(t);
    const double fraction = t - static_cast<double>(whole);
    if (fraction > 0.499999 && fraction < 0.500001) return false;
    w = whole + (fraction > 0.5 ? 1u : 0u);
    x = e10;
    if (w == kPowers[p]) {  // rounded up into the next decade
      w = kPowers[p - 1];
      ++x;
    }
    return true;
  }
  return false;
}

// The short path of formatG: the %g layout of the digits from roundDigits. Writes
// whole 8- and 16-byte blocks and then counts only the characters that belong;
// it never writes past out + 20.
char* formatShort(char* out, double v, int p, std::uint32_t w, int x) {
  // The ten digits of w, zero-padded on the left, then slack for the block copies.
  char d[32];
  std::memcpy(d + 10, "0000000000000000", 16);
  std::memcpy(d + 16, "0000000000000000", 16);
  std::memcpy(d + 0, kDigitPairs + 2 * (w / 100000000u), 2);
  w %= 100000000u;
  std::memcpy(d + 2, kDigitPairs + 2 * (w / 1000000u), 2);
  w %= 1000000u;
  std::memcpy(d + 4, kDigitPairs + 2 * (w / 10000u), 2);
  w %= 10000u;
  std::memcpy(d + 6, kDigitPairs + 2 * (w / 100u), 2);
  std::memcpy(d + 8, kDigitPairs + 2 * (w % 100u), 2);
  const char* digits = d + 10 - p;
  int n = p;  // significant digits once trailing zeros are dropped, as %g drops them
  while (n > 1 && digits[n - 1] == '0') --n;

  *out = '-';
  out += std::signbit(v) ? 1 : 0;
  if (x < -4 || x >= p) {  // d.ddde+XX
    out[0] = digits[0];
    out[1] = '.';
    std::memcpy(out + 2, digits + 1, 8);
    out += n > 1 ? n + 1 : 1;
    unsigned ax = x < 0 ? static_cast<unsigned>(-x) : static_cast<unsigned>(x);
    out[0] = 'e';
    out[1] = x < 0 ? '-' : '+';
    if (ax >= 100) {
      out[2] = static_cast<char>('0' + ax / 100);
      ax %= 100;
      ++out;
    }
    std::memcpy(out + 2, kDigitPairs + 2 * ax, 2);
    return out + 4;
  }
  if (x < 0) {  // 0.000ddd
    std::memcpy(out, "0.000000", 8);
    out += 1 - x;
    std::memcpy(out, digits, 10);
    return out + n;
  }
  std::memcpy(out, digits, 10);
  if (n <= x + 1) return out + x + 1;  // an integer: its zeros are digits
  out[x + 1] = '.';
  std::memcpy(out + x + 2, digits + x + 1, 8);
  return out + n + 1;
}

// The C locale for strtod_l, made once and never changed.
locale_t cLocale() {
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (c == static_cast<locale_t>(0)) throw std::bad_alloc();  // the only way it can fail
  return c;
}

}  // namespace

char* formatG(char* out, double v, int precision) {
  if (std::isnan(v)) {
    // glibc spells NaNs by their sign bit.
    const char* t = std::signbit(v) ? "-nan" : "nan";
    std::size_t n = std::strlen(t);
    std::memcpy(out, t, n);
    return out + n;
  }
  if (v == 0.0) {
    *out = '-';
    out += std::signbit(v) ? 1 : 0;
    *out = '0';
    return out + 1;
  }
  std::uint32_t w = 0;
  int x = 0;
  if (precision >= 1 && precision <= kShortPrecision && roundDigits(std::fabs(v), precision, w, x))
    return formatShort(out, v, precision, w, x);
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
    // Overflow and underflow: take strtod's rounding (to +-inf, to 0 or a subnormal),
    // in the C locale whatever locale the host program chose, where a "," decimal
    // point would read "1.5e400" as 1.
    std::string copy(p, last);
    v = ::strtod_l(copy.c_str(), nullptr, cLocale());
  } else if (r.ec != std::errc()) {
    return false;
  }
  (void)plus;
  value = v;
  return true;
}

}  // namespace numtext
