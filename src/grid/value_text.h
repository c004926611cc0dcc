#pragma once
// The block of cell values of a grid file, read and written on several threads.
//
// Reading cuts the text into byte ranges that begin and end at white space, counts
// the numbers of each range, and parses every range into its place in the field.
// Writing formats bands of rows into buffers of their own and writes the buffers
// in row order. Either way the text, the values and the first fault found are the
// same as one pass from the first byte to the last would give, whatever the
// number of threads.
#include <cstddef>

#include "grid/text_file.h"

namespace valuetext {

// The first fault of a block of values, in file order.
struct Fault {
  enum class Kind { None, NotANumber, TooFew, TooMany };
  Kind kind = Kind::None;
  std::size_t index = 0;        // NotANumber: the 0-based index of the value
  std::size_t found = 0;        // TooFew: the number of values the block holds
  const char* first = nullptr;  // NotANumber, TooMany: the offending token
  const char* last = nullptr;
};

// Reads exactly `count` whitespace-separated numbers from [begin, end) into dst
// (or only checks them when dst is null). Fault::Kind::None when the block holds
// exactly that many numbers; otherwise the first of: a token that is not a number
// among the first `count`, too few tokens, text after the last value.
Fault parse(const char* begin, const char* end, double* dst, std::size_t count);

// Writes nrows rows of ncols values of the row-major block v, each value as "%.8g"
// followed by a tab and each row followed by a line end.
void putRows(textfile::Sink& out, const double* v, int ncols, int nrows);

}  // namespace valuetext
