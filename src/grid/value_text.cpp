#include "grid/value_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <memory>
#include <vector>

#include "grid/huge_pages.h"
#include "grid/number_text.h"
#include "grid/parallel.h"

namespace valuetext {

namespace {

// The white space of the grid formats: ' ', '\t', '\n', '\v', '\f', '\r'.
constexpr std::array<bool, 256> kSpaceTable = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) t[c] = true;
  return t;
}();

inline bool isSpace(char c) { return kSpaceTable[static_cast<unsigned char>(c)]; }

// Text per range when reading: small files stay on the calling thread.
constexpr std::size_t kMinRangeBytes = std::size_t{1} << 20;
// Values per band when writing.
constexpr std::size_t kBandValues = std::size_t{1} << 15;

constexpr double kExactPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common token: an optional minus, digits with an optional fraction of at
// least one digit, an optional exponent, and then white space or the end of the
// text. When its digits form an integer w <= 2^53 and its power of ten p has
// |p| <= 22, both are exact doubles and w * 10^p (w / 10^-p) is a single
// correctly rounded operation: the value std::from_chars gives. Returns the end
// of the token, or nullptr for anything else (left to the general parser).
inline const char* parseCommon(const char* p, const char* end, double& value) {
  const bool negative = p < end && *p == '-';
  p += negative ? 1 : 0;
  std::uint64_t w = 0;
  const char* const digits = p;
  while (p < end && static_cast<unsigned char>(*p - '0') < 10) w = w * 10 + static_cast<unsigned char>(*p++ - '0');
  int count = static_cast<int>(p - digits);
  int power = 0;
  if (p < end && *p == '.') {
    const char* const fraction = ++p;
    while (p < end && static_cast<unsigned char>(*p - '0') < 10) w = w * 10 + static_cast<unsigned char>(*p++ - '0');
    if (p == fraction) return nullptr;
    power = -static_cast<int>(p - fraction);
    count += static_cast<int>(p - fraction);
  }
  if (count == 0 || count > 19) return nullptr;  // 19 digits cannot overflow w
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool down = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    const char* const exponent = p;
    int e = 0;
    while (p < end && static_cast<unsigned char>(*p - '0') < 10 && p - exponent < 4) e = e * 10 + (*p++ - '0');
    if (p == exponent || (p < end && static_cast<unsigned char>(*p - '0') < 10)) return nullptr;
    power += down ? -e : e;
  }
  if (p < end && !isSpace(*p)) return nullptr;
  if (w > (std::uint64_t{1} << 53) || power < -22 || power > 22) return nullptr;
  const double x = static_cast<double>(w);
  const double v = power < 0 ? x / kExactPowers[-power] : x * kExactPowers[power];
  value = negative ? -v : v;
  return p;
}

// Any other token [p, q): std::from_chars, then the rare forms (a plus sign, values
// beyond the double range, inf and nan) of numtext::parseDouble.
bool parseOther(const char* p, const char* q, double& value) {
  const auto r = std::from_chars(p, q, value, std::chars_format::general);
  if (r.ec == std::errc() && r.ptr == q) return true;
  return numtext::parseDouble(p, q, value);
}

inline const char* skipSpace(const char* p, const char* end) {
  while (p < end && isSpace(*p)) ++p;
  return p;
}

inline const char* tokenEnd(const char* p, const char* end) {
  while (p < end && !isSpace(*p)) ++p;
  return p;
}

// One byte range of the block: it begins at the block's start or at white space
// and ends at white space or the block's end, so no token straddles two ranges.
struct Range {
  const char* begin;
  const char* end;
  std::size_t tokens = 0;  // tokens that begin in the range
  std::size_t first = 0;   // global index of its first token
  Fault fault;             // its first token that is not a number
};

std::size_t countTokens(const char* p, const char* end) {
  std::size_t n = 0;
  bool previousSpace = true;
  for (; p < end; ++p) {
    const bool space = isSpace(*p);
    n += previousSpace && !space ? 1 : 0;
    previousSpace = space;
  }
  return n;
}

// Parses the tokens of r whose global index is below count; stops at the first
// that is not a number.
void parseRange(Range& r, double* dst, std::size_t count) {
  double scratch = 0.0;
  const char* p = r.begin;
  const char* const end = r.end;
  const std::size_t stop = std::min(count, r.first + r.tokens);
  for (std::size_t k = r.first; k < stop; ++k) {
    p = skipSpace(p, end);
    double& value = dst != nullptr ? dst[k] : scratch;
    if (const char* q = parseCommon(p, end, value)) {
      p = q;
      continue;
    }
    const char* q = tokenEnd(p, end);
    if (!parseOther(p, q, value)) {
      r.fault.kind = Fault::Kind::NotANumber;
      r.fault.index = k;
      r.fault.first = p;
      r.fault.last = q;
      return;
    }
    p = q;
  }
}

}  // namespace

Fault parse(const char* begin, const char* end, double* dst, std::size_t count) {
  const std::size_t bytes = static_cast<std::size_t>(end - begin);
  const std::size_t wanted = std::max<std::size_t>(
      1, std::min<std::size_t>(std::size_t{parallel::threadCount()} * 4, bytes / kMinRangeBytes));
  std::vector<Range> ranges;
  ranges.reserve(wanted);
  const char* start = begin;
  for (std::size_t k = 1; k <= wanted; ++k) {
    const char* stop = k == wanted ? end : std::max(start, begin + bytes / wanted * k);
    while (stop < end && !isSpace(*stop)) ++stop;  // never inside a token
    ranges.push_back(Range{start, stop, 0, 0, Fault{}});
    start = stop;
  }

  parallel::forEach(ranges.size(), [&](std::size_t k) { ranges[k].tokens = countTokens(ranges[k].begin, ranges[k].end); });
  std::size_t total = 0;
  for (Range& r : ranges) {
    r.first = total;
    total += r.tokens;
  }
  parallel::forEach(ranges.size(), [&](std::size_t k) { parseRange(ranges[k], dst, count); });

  for (const Range& r : ranges)
    if (r.fault.kind != Fault::Kind::None) return r.fault;
  Fault f;
  if (total < count) {
    f.kind = Fault::Kind::TooFew;
    f.found = total;
  } else if (total > count) {
    // The token at index count, the first one too many.
    const Range& r = *std::find_if(ranges.begin(), ranges.end(),
                                   [&](const Range& x) { return count < x.first + x.tokens; });
    const char* p = r.begin;
    for (std::size_t k = r.first;; ++k) {
      p = skipSpace(p, r.end);
      const char* q = tokenEnd(p, r.end);
      if (k == count) {
        f.kind = Fault::Kind::TooMany;
        f.first = p;
        f.last = q;
        break;
      }
      p = q;
    }
  }
  return f;
}

void putRows(textfile::Sink& out, const double* v, int ncols, int nrows) {
  if (nrows <= 0) return;
  if (ncols <= 0) {  // rows without values are bare line ends
    for (int r = 0; r < nrows; ++r) out.put("\n", 1);
    return;
  }
  const std::size_t cells = static_cast<std::size_t>(ncols) * static_cast<std::size_t>(nrows);
  const std::size_t bands = (cells + kBandValues - 1) / kBandValues;
  // Each value takes at most kMaxChars + 1 bytes (with its tab) and adds at most
  // one line end; formatG may use scratch space up to kMaxChars past its start.
  const std::size_t capacity = kBandValues * (numtext::kMaxChars + 2) + numtext::kMaxChars;
  // Bands go in batches, each formatted into one of two sets of buffers while the
  // batch before it, in the other set, is written out.
  const std::size_t perBatch = std::min<std::size_t>(bands, std::size_t{parallel::threadCount()} * 2);
  const hugepages::Scratch buffers(2 * perBatch * capacity);
  char* const buffer = buffers.data();
  std::vector<std::size_t> lengths(2 * perBatch);

  const std::size_t width = static_cast<std::size_t>(ncols);
  auto format = [&](std::size_t band, std::size_t slot) {
    const std::size_t first = band * kBandValues;
    const std::size_t last = std::min(cells, first + kBandValues);
    char* const start = buffer + slot * capacity;
    char* p = start;
    std::size_t column = first % width;
    for (std::size_t k = first; k < last; ++k) {
      p = numtext::formatG(p, v[k], 8);
      *p++ = '\t';
      if (++column == width) {
        *p++ = '\n';
        column = 0;
      }
    }
    lengths[slot] = static_cast<std::size_t>(p - start);
  };
  std::size_t previous = 0;  // bands of the batch before, waiting to be written
  for (std::size_t batch = 0, band = 0; previous > 0 || band < bands; ++batch) {
    const std::size_t set = (batch % 2) * perBatch, other = perBatch - set;
    const std::size_t n = std::min(perBatch, bands - band);
    const std::size_t waiting = previous;
    // Task 0 writes the batch before, when there is one (the Sink is only ever
    // used by that task); the others format this batch. A grid of one band runs
    // on the calling thread alone.
    const std::size_t writer = waiting > 0 ? 1 : 0;
    parallel::forEach(n + writer, [&](std::size_t k) {
      if (k >= writer) {
        format(band + k - writer, set + k - writer);
        return;
      }
      for (std::size_t j = 0; j < waiting && out.ok(); ++j)
        out.put(buffer + (other + j) * capacity, lengths[other + j]);
    });
    band += n;
    previous = n;
    if (!out.ok()) break;  // the write failed: the rest would go nowhere
  }
}

}  // namespace valuetext
