#pragma once
// The header parts of the grid text formats, shared by readGrid, writeGrid and the
// listings. Readers work on a whole file in memory and never trust it: every
// count, keyword and number is checked, and a fault is reported with its line.
#include <cstddef>
#include <string>

#include "grid/text_file.h"

class Grid;

namespace gridformat {

struct Header {
  long long ncols = 0;
  long long nrows = 0;
  double xllcorner = 0.0;
  double yllcorner = 0.0;
  double cellsize = 1.0;
  double xcellsize = 1.0;
  double ycellsize = 1.0;
  double nodata = -9999.0;
};

// Whitespace-separated tokens over a buffer, with the line of any position.
class Tokens {
 public:
  Tokens(const char* begin, const char* end);
  // The next token, or false at the end of the buffer.
  bool next(const char*& first, const char*& last);
  bool peek(const char*& first, const char*& last);
  const char* position() const { return cur_; }
  void setPosition(const char* p) { cur_ = p; }
  const char* end() const { return end_; }
  long long lineOf(const char* p) const;

 private:
  const char* begin_;
  const char* cur_;
  const char* end_;
};

inline bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A token as it may be shown in a message: at most 40 characters, unprintable
// bytes shown as '?'.
std::string printable(const char* first, const char* last);

// Parse the header of each format; false with a message (without the file name)
// on any fault.
bool parseArcInfoHeader(Tokens& t, Header& h, std::string& error);
bool parseSurferHeader(Tokens& t, Header& h, std::string& error);

void putArcInfoHeader(textfile::Sink& out, const Grid& g);
// Writes the Surfer header; the z range is found (and reported on standard error
// when reportRange) when zmin and zmax are both 0.
void putSurferHeader(textfile::Sink& out, const Grid& g, int field, double zmin, double zmax, bool reportRange);
// The Surfer header with this z range, whatever it is.
void putSurferHeaderRange(textfile::Sink& out, const Grid& g, double zmin, double zmax);
void putIndexHeader(textfile::Sink& out, const Grid& g);

}  // namespace gridformat
