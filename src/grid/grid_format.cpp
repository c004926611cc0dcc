/*
 * Turns the text at the start of a grid file into a checked Header, and writes such headers from a
 * Grid. The parsers pull tokens from a Tokens cursor through numberToken and countToken, which
 * store a message with the line number at the first fault; the caller gets false and stops. After
 * success the cursor stands just past the header, so the same Tokens can go on to the cell values.
 * The writers send text and numbers to a Sink in order, and the Surfer reader and writer use
 * inverse formulas for the cell size, so a change to one needs the same change to the other.
 */
#include "grid/grid_format.h"
#include "grid/run_scope.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <tuple>

#include "grid/grid.h"
#include "grid/number_text.h"

namespace gridformat {

// begin_ stays at the true start of the buffer while cur_ may skip the mark; the mark holds no
// newline, so line numbers are unaffected.
Tokens::Tokens(const char* begin, const char* end) : begin_(begin), cur_(begin), end_(end) {
  // A UTF-8 byte-order mark is not part of the first keyword.
  if (end_ - cur_ >= 3 && std::memcmp(cur_, "\xEF\xBB\xBF", 3) == 0) cur_ += 3;
}

// Moves the cursor over the whitespace but not over the token, so position() then gives the
// token's start and a repeated peek returns the same token. At the end of the buffer `first` and
// `last` keep their old values, which callers use as a default.
bool Tokens::peek(const char*& first, const char*& last) {
  const char* p = cur_;
  while (p < end_ && isSpace(*p)) ++p;
  if (p == end_) {
    cur_ = p;
    return false;
  }
  const char* q = p;
  while (q < end_ && !isSpace(*q)) ++q;
  cur_ = p;
  first = p;
  last = q;
  return true;
}

bool Tokens::next(const char*& first, const char*& last) {
  if (!peek(first, last)) return false;
  cur_ = last;
  return true;
}

// Counts the newlines before `p` from the start of the buffer, so the cost grows with the
// position; here it is called just for messages. In "a\nb" the position of b gives 1 + 1 = 2.
long long Tokens::lineOf(const char* p) const {
  if (p > end_) p = end_;
  return 1 + std::count(begin_, p, '\n');
}

std::string printable(const char* first, const char* last) {
  std::string s;
  for (const char* p = first; p < last && s.size() < 40; ++p)
    s.push_back((*p >= 0x20 && *p < 0x7f) ? *p : '?');
  // The dots come on top of the 40 characters, so a shortened token takes 43.
  if (last - first > 40) s += "...";
  return s;
}

namespace {

std::string onLine(const Tokens& t, const char* p) {
  return " on line " + std::to_string(t.lineOf(p));
}

// `word` must be in lower case, since only the token is folded. The folding covers A to Z alone
// and does not depend on the locale.
bool lowerEquals(const char* first, const char* last, const char* word) {
  std::size_t n = std::strlen(word);
  if (static_cast<std::size_t>(last - first) != n) return false;
  for (std::size_t k = 0; k < n; ++k) {
    char c = first[k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[k]) return false;
  }
  return true;
}

// Reads the number after a keyword (or at a fixed place of a header).
bool numberToken(Tokens& t, const char* what, double& v, std::string& error) {
  const char *a, *b;
  if (!t.next(a, b)) {
    error = std::string("the header ends before the value of ") + what + onLine(t, t.end());
    return false;
  }
  if (!numtext::parseDouble(a, b, v)) {
    error = "the value of " + std::string(what) + " '" + printable(a, b) + "' is not a number" + onLine(t, a);
    return false;
  }
  return true;
}

// Reads a count as a double and accepts it when it is whole and lies between `minimum` and the
// largest int, the type in which a Grid keeps its size. `n` is left alone on failure.
bool countToken(Tokens& t, const char* what, long long minimum, long long& n, std::string& error) {
  const char* at = t.position();
  double v = 0.0;
  if (!numberToken(t, what, v, error)) return false;
  // Written as a negated acceptance so that a NaN, for which each comparison is false, is refused
  // too.
  if (!(v >= static_cast<double>(minimum) && v <= std::numeric_limits<int>::max() && v == std::floor(v))) {
    const char *a, *b;
    // numberToken has already moved past the token, so a copy of the cursor goes back to fetch its
    // text for the message and `t` stays where it is.
    Tokens back = t;
    back.setPosition(at);
    back.next(a, b);
    error = std::string(what) + " '" + printable(a, b) + "' is not a whole number from " + std::to_string(minimum) +
            " to " + std::to_string(std::numeric_limits<int>::max()) + onLine(t, a);
    return false;
  }
  n = static_cast<long long>(v);
  return true;
}

// The values index `seen`, and the first two also index `countAt`, so kNcols and kNrows must stay
// 0 and 1 and kKeyCount must stay last.
enum Key { kNcols, kNrows, kXll, kYll, kCellsize, kNodata, kKeyCount };

}  // namespace

// Accepts the keywords in any order and each at most once; nodata_value may be missing and is then
// -9999. `h` is written only after every check has passed, so a fault leaves it unchanged.
bool parseArcInfoHeader(Tokens& t, Header& h, std::string& error) {
  bool seen[kKeyCount] = {};
  bool xCentre = false, yCentre = false;
  double xll = 0.0, yll = 0.0, nodata = -9999.0, cellsize = 0.0;
  long long ncols = 0, nrows = 0;
  const char* countAt[2] = {t.end(), t.end()};  // the ncols and nrows keywords, for a message
  for (;;) {
    const bool required = seen[kNcols] && seen[kNrows] && seen[kXll] && seen[kYll] && seen[kCellsize];
    const char *a, *b;
    // Only a peek: the token that ends the header may be the first cell value, which has to stay
    // unread for the caller.
    if (!t.peek(a, b)) {
      if (required) break;  // a header with no values: an empty grid must be 0 x n
      const char* missing = !seen[kNcols] ? "ncols" : !seen[kNrows] ? "nrows" : !seen[kXll] ? "xllcorner" :
                            !seen[kYll] ? "yllcorner" : "cellsize";
      error = std::string("the header has no ") + missing + " line" + onLine(t, t.end());
      return false;
    }
    int key = -1;
    bool centre = false;
    if (lowerEquals(a, b, "ncols")) key = kNcols;
    else if (lowerEquals(a, b, "nrows")) key = kNrows;
    else if (lowerEquals(a, b, "xllcorner")) key = kXll;
    else if (lowerEquals(a, b, "xllcenter")) key = kXll, centre = true;
    else if (lowerEquals(a, b, "yllcorner")) key = kYll;
    else if (lowerEquals(a, b, "yllcenter")) key = kYll, centre = true;
    else if (lowerEquals(a, b, "cellsize")) key = kCellsize;
    else if (lowerEquals(a, b, "nodata_value")) key = kNodata;
    if (key < 0) {
      double probe;
      // A number ends the header only once the five required keywords have been seen; before that
      // it is reported as an unknown keyword.
      if (required && numtext::parseDouble(a, b, probe)) break;  // the first value
      error = "unknown header keyword '" + printable(a, b) + "'" + onLine(t, a);
      return false;
    }
    if (seen[key]) {
      error = "header keyword '" + printable(a, b) + "' appears twice" + onLine(t, a);
      return false;
    }
    seen[key] = true;
    if (key == kNcols || key == kNrows) countAt[key] = a;
    t.next(a, b);
    // Keeps the keyword as the file spells it, so a message names xllcenter rather than xllcorner
    // when that was used.
    std::string kw(a, b);
    bool ok = true;
    switch (key) {
      case kNcols: ok = countToken(t, "ncols", 0, ncols, error); break;
      case kNrows: ok = countToken(t, "nrows", 0, nrows, error); break;
      case kXll: ok = numberToken(t, kw.c_str(), xll, error); xCentre = centre; break;
      case kYll: ok = numberToken(t, kw.c_str(), yll, error); yCentre = centre; break;
      case kNodata: ok = numberToken(t, kw.c_str(), nodata, error); break;
      case kCellsize: {
        const char* at = t.position();
        ok = numberToken(t, "cellsize", cellsize, error);
        if (ok && !(std::isfinite(cellsize) && cellsize > 0.0)) {
          Tokens back = t;
          back.setPosition(at);
          back.next(a, b);
          error = "cellsize '" + printable(a, b) + "' is not a finite number greater than 0" + onLine(t, a);
          ok = false;
        }
        break;
      }
      default: break;
    }
    if (!ok) return false;
  }
  // A grid without cells has 0 columns and 0 rows. A lone zero count would let a
  // few bytes announce billions of empty rows (or columns) for every loop, and for
  // the file written from the grid, to go through.
  if ((ncols == 0) != (nrows == 0)) {
    const bool noColumns = ncols == 0;
    error = std::string(noColumns ? "ncols 0 with nrows " : "nrows 0 with ncols ") +
            std::to_string(noColumns ? nrows : ncols) + ": a grid without cells must have 0 columns and 0 rows" +
            onLine(t, countAt[noColumns ? kNcols : kNrows]);
    return false;
  }
  h.ncols = ncols;
  h.nrows = nrows;
  h.cellsize = h.xcellsize = h.ycellsize = cellsize;
  // A centre-registered header names the centre of the lower-left cell.
  h.xllcorner = xCentre ? xll - cellsize / 2.0 : xll;
  // Done after the loop because cellsize may come later than the centre line. With yllcenter 5 and
  // cellsize 10 the corner is 5 - 10 / 2 = 0.
  h.yllcorner = yCentre ? yll - cellsize / 2.0 : yll;
  h.nodata = nodata;
  return true;
}

// The header has a fixed order and no keywords: DSAA, the two counts, then the x, y and z ranges.
// The z values must be numbers but are not kept.
bool parseSurferHeader(Tokens& t, Header& h, std::string& error) {
  const char *a, *b;
  if (!t.next(a, b) || !(b - a == 4 && std::memcmp(a, "DSAA", 4) == 0)) {
    error = "it is not a Surfer ASCII grid (no DSAA at its start)" + onLine(t, t.position());
    return false;
  }
  long long ncols = 0, nrows = 0;
  double xmin, xmax, ymin, ymax, zmin, zmax;
  const char *xAt = t.end(), *yAt = t.end();  // where the x and y ranges start, for a message
  // The minimum of 1 keeps the divisions by the counts below away from zero.
  if (!countToken(t, "the column count", 1, ncols, error) || !countToken(t, "the row count", 1, nrows, error))
    return false;
  t.peek(xAt, b);
  if (!numberToken(t, "x minimum", xmin, error) || !numberToken(t, "x maximum", xmax, error)) return false;
  t.peek(yAt, b);
  if (!numberToken(t, "y minimum", ymin, error) || !numberToken(t, "y maximum", ymax, error) ||
      !numberToken(t, "z minimum", zmin, error) || !numberToken(t, "z maximum", zmax, error))
    return false;
  h.ncols = ncols;
  h.nrows = nrows;
  h.xllcorner = xmin;
  h.yllcorner = ymin;
  // The inverse of the writer's "max = n * size + min - 1".
  h.xcellsize = (xmax - xmin + 1.0) / static_cast<double>(ncols);
  // For 10 rows with y from 0 to 99 this is (99 - 0 + 1) / 10 = 10.
  h.ycellsize = (ymax - ymin + 1.0) / static_cast<double>(nrows);
  h.cellsize = (h.xcellsize + h.ycellsize) / 2.0;
  h.nodata = SURFER_BLANK;
  // As in an ArcInfo header, a cell size must be a finite number greater than 0;
  // a reversed or non-finite range gives none, and two huge ones no finite mean.
  for (const auto& [size, what, at] : {std::tuple{h.xcellsize, "the x range gives the cell size ", xAt},
                                       std::tuple{h.ycellsize, "the y range gives the cell size ", yAt},
                                       std::tuple{h.cellsize, "the x and y ranges give the mean cell size ", xAt}}) {
    if (!(std::isfinite(size) && size > 0.0)) {
      // formatG returns the end of the text without a terminator, hence the extra character and
      // the '\0' written there.
      char text[numtext::kMaxChars + 1];
      *numtext::formatG(text, size, 15) = '\0';
      error = what + std::string(text) + ", not a finite number greater than 0" + onLine(t, at);
      return false;
    }
  }
  return true;
}

namespace {
// Reserves room for the longest number, formats straight into the sink's buffer and commits up to
// the end that formatG returns.
void putG(textfile::Sink& out, double v, int precision) {
  char* p = out.reserve(numtext::kMaxChars);
  out.commit(numtext::formatG(p, v, precision));
}
void putInt(textfile::Sink& out, long long v) {
  char* p = out.reserve(numtext::kMaxChars);
  out.commit(numtext::formatInt(p, v));
}
}  // namespace

// The format has one cell size, so `cellsize` is written and differing xcellsize and ycellsize are
// not. The origin goes out as a corner even if it was read as a centre.
void putArcInfoHeader(textfile::Sink& out, const Grid& g) {
  out.put("ncols ");
  putInt(out, g.ncols());
  out.put("\nnrows ");
  putInt(out, g.nrows());
  out.put("\nxllcorner ");
  putG(out, g.xllcorner, 15);
  out.put("\nyllcorner ");
  putG(out, g.yllcorner, 15);
  out.put("\ncellsize ");
  putG(out, g.cellsize, 15);
  out.put("\nNODATA_value ");
  putG(out, g.nodata, 15);
  out.put("\n");
}

void putSurferHeader(textfile::Sink& out, const Grid& g, int field, double zmin, double zmax, bool reportRange) {
  // Zero for both limits is a request to search the field, so a range that really is 0 to 0 has to
  // go through putSurferHeaderRange.
  if (zmin == 0.0 && zmax == 0.0) {
    zmin = g.minValue(field);
    zmax = g.maxValue(field);
    if (reportRange) {
      char a[numtext::kMaxChars + 1], b[numtext::kMaxChars + 1];
      *numtext::formatG(a, zmin, 6) = '\0';
      *numtext::formatG(b, zmax, 6) = '\0';
      runscope::writef("min: %s, max: %s\n", a, b);
    }
  }
  putSurferHeaderRange(out, g, zmin, zmax);
}

void putSurferHeaderRange(textfile::Sink& out, const Grid& g, double zmin, double zmax) {
  // 10 columns of size 10 from corner 0 give 10 * 10 + 0 - 1 = 99, from which parseSurferHeader
  // gets the size 10 back.
  const double xmax = static_cast<double>(g.ncols()) * g.xcellsize + g.xllcorner - 1.0;
  const double ymax = static_cast<double>(g.nrows()) * g.ycellsize + g.yllcorner - 1.0;
  out.put("DSAA\n");
  putInt(out, g.ncols());
  out.put(" ");
  putInt(out, g.nrows());
  out.put("\n");
  putG(out, g.xllcorner, 15);
  out.put(" ");
  putG(out, xmax, 15);
  out.put("\n");
  putG(out, g.yllcorner, 15);
  out.put(" ");
  putG(out, ymax, 15);
  out.put("\n");
  putG(out, zmin, 15);
  out.put(" ");
  putG(out, zmax, 15);
  out.put("\n");
}

// The 3 in the index line matches the three numbered entries that follow, so a new entry must
// raise it. Pixel size and nodata value are each written twice, as pairs.
void putIndexHeader(textfile::Sink& out, const Grid& g) {
  out.put("/** number of entries */\nindex {3,DEM}\n/** pixel size */\n1: float array dem {");
  putG(out, g.cellsize, 15);
  out.put(",");
  putG(out, g.cellsize, 15);
  out.put("}\n/** nodata value */\n2: float array novalues {");
  putG(out, g.nodata, 15);
  out.put(",");
  putG(out, g.nodata, 15);
  out.put("}\n/** grid values */\n3: double matrix dem_values {");
  putInt(out, g.ncols());
  out.put(",");
  putInt(out, g.nrows());
  out.put("}\n");
}

}  // namespace gridformat
