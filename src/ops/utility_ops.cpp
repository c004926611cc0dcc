// The grid utility operations: a random class grid, cell-by-cell arithmetic of two
// grids, copying a grid between format codes, and the conversions between
// ArcInfo ASCII and Surfer ASCII grids.
#include "ops/utility_ops.h"

#include <algorithm>
#include <cmath>

#include "grid/grid.h"
#include "grid/text_run_io.h"
#include "ops/message.h"
#include "ops/operation.h"
#include "ops/utility_runs.h"

namespace {

// The ArcInfo nodata value that a converted Surfer grid receives.
constexpr double kArcInfoNodata = -9999.0;

constexpr const char* kWriteError = "Error writing output grid!";

// ---- format conversions ----------------------------------------------------------------

// The z range of the valid values: the smallest below 1e101 and the largest above
// -1e101, as a scan of the field column by column would keep them.
struct ZRange {
  double zmin = 1e101;
  double zmax = -1e101;
};

// Copies the rows of field `src` into field `dst` in reverse order: an ArcInfo
// file lists its northernmost row first, a Surfer file its southernmost. With a
// range, also gathers the z range of the copied valid values.
void reverseRows(Grid& grid, int src, int dst, ZRange* range) {
  const int ncols = grid.ncols();
  const int nrows = grid.nrows();
  const double* from = grid.data(src);
  double* to = grid.data(dst);
  const double nd = grid.nodata;
  bool plusZero = false, minusZero = false;
  for (int j = 0; j < nrows; ++j) {
    const double* in = from + grid.index(0, nrows - 1 - j);
    double* row = to + grid.index(0, j);
    std::copy_n(in, ncols, row);
    if (range == nullptr) continue;
    // The rows are scanned in storage order; only the sign of a zero extreme can
    // depend on the order of the scan, and that is settled below.
    for (int i = 0; i < ncols; ++i) {
      const double v = row[i];
      if (!validValue(v, nd)) continue;
      if (v < range->zmin) range->zmin = v;
      if (v > range->zmax) range->zmax = v;
      if (v == 0.0) (std::signbit(v) ? minusZero : plusZero) = true;
    }
  }
  if (range == nullptr || !(plusZero && minusZero) || (range->zmin != 0.0 && range->zmax != 0.0)) return;
  // Both zeros occur and one is an extreme: a column-by-column scan keeps the
  // zero it meets first.
  for (int i = 0; i < ncols; ++i) {
    for (int j = 0; j < nrows; ++j) {
      const double v = to[grid.index(i, j)];
      if (v == 0.0 && validValue(v, nd)) {
        if (range->zmin == 0.0) range->zmin = v;
        if (range->zmax == 0.0) range->zmax = v;
        return;
      }
    }
  }
}

// The shared frame of the two conversions: read field 0 in the input format, give
// it the nodata value of the output format, reverse the rows into field 1 and
// write field 1 in the output format.
GridStatus convertGrid(const char* inName, const char* outName, int inFormat, int outFormat, double newNodata,
                       bool gatherRange, const char* readMessage, const char* writeMessage, int verbose) {
  Grid grid;
  GridStatus s = readStep(grid, inName, 0, inFormat, readMessage, "Error reading input grid!", verbose);
  if (s != GRID_OK) return s;
  printMessage("Changing nodata value ...\n", verbose);
  grid.replaceNodata(newNodata, 1, 0);
  printMessage("Initializing output grid ...\n", verbose);
  if ((s = addFieldsStep(grid, 1, verbose)) != GRID_OK) return s;
  printMessage("Converting grid ...\n", verbose);
  ZRange range;
  reverseRows(grid, 0, 1, gatherRange ? &range : nullptr);
  printMessage(writeMessage, verbose);
  // Without a gathered range the writer finds the range itself (0, 0).
  const double zmin = gatherRange ? range.zmin : 0.0;
  const double zmax = gatherRange ? range.zmax : 0.0;
  return writeOrList(grid, outName, 1, outFormat, kWriteError, verbose, zmin, zmax);
}

}  // namespace

namespace runs {

GridStatus randomClasses(RunIO& f, const char* out, int count, int classes, int verbose,
                         std::optional<std::int32_t> stamp) {
  // Classes are drawn from 1 to `classes`; with fewer than one class the draw
  // would produce values that are no class at all.
  if (classes < 1) {
    printMessage("Error: the number of classes must be 1 or more!", verbose);
    return GRID_BAD_ARGUMENT;
  }
  Grid grid;
  if (stamp) grid.setTimeStamp(*stamp);
  // At three stamps the generator's word is 0 or +-(2^31 - 1), from which it never
  // moves: every draw would be cell (0, 0) and the fill would never end. Such a
  // stamp is moved on by one second.
  const int32_t word = grid.timeStamp() ^ 123459876;
  if (word == 0 || word == 2147483647 || word == -2147483647) grid.setTimeStamp(grid.timeStamp() + 1);
  GridStatus s = f.read(grid, 0, 0, "Reading input grid ...\n", "Error reading input grid!", verbose);
  if (s != GRID_OK) return s;
  if ((s = addFieldsStep(grid, 1, verbose)) != GRID_OK) return s;
  printMessage("Initializing output grid ...\n", verbose);
  grid.fill(grid.nodata, 1);
  printMessage("Randomizing output grid ...\n", verbose);
  // Distinct cells are drawn until `count` have a class, so more cells than the
  // input has valid ones could never be found: then every valid cell gets one.
  const int drawn = std::min<int>(count, grid.countValid(0));
  grid.ranFillMasked(drawn, classes, 1, 0, 1);
  f.announce("Writing output grid ...\n", verbose);
  return f.write(grid, 1, out, kWriteError, verbose);
}

GridStatus arithmetic(RunIO& f, const char* out, char op, int verbose) {
  Grid grid;
  GridStatus s = f.read(grid, 0, 0, "Reading first input grid...\n", "Error reading first input grid!", verbose);
  if (s != GRID_OK || (s = addFieldsStep(grid, 2, verbose)) != GRID_OK) return s;
  // A second grid whose header differs from the first's is refused by the reader.
  if ((s = f.read(grid, 1, 1, "Reading second input grid ...\n", "Error reading second input grid!", verbose)) !=
      GRID_OK)
    return s;
  const char* message = op == '+'   ? "Adding grids ...\n"
                        : op == '-' ? "Subtracting grids ...\n"
                        : op == '*' ? "Multiplying grids ...\n"
                                    : "Dividing grids ...\n";
  printMessage(message, verbose);
  const double nd = grid.nodata;
  const double* a = grid.data(0);
  const double* b = grid.data(1);
  double* r = grid.data(2);
  const std::size_t n = grid.cellCount();
  // A zero divisor is not special: the quotient is an infinity or NaN, stored as is.
  for (std::size_t k = 0; k < n; ++k) {
    if (!validValue(a[k], nd) || !validValue(b[k], nd)) {
      r[k] = nd;
      continue;
    }
    switch (op) {
      case '+': r[k] = a[k] + b[k]; break;
      case '-': r[k] = a[k] - b[k]; break;
      case '*': r[k] = a[k] * b[k]; break;
      default: r[k] = a[k] / b[k]; break;
    }
  }
  f.announce("Writing output grid ...\n", verbose);
  return f.write(grid, 2, out, kWriteError, verbose);
}

GridStatus convert(RunIO& f, const char* out, int verbose) {
  Grid grid;
  const GridStatus s = f.read(grid, 0, 0, "Reading input grid ...\n", "Error reading input grid!", verbose);
  if (s != GRID_OK) return s;
  return f.write(grid, 0, out, kWriteError, verbose);
}

}  // namespace runs

int16_t rangrid(const char* inName, int16_t count, int16_t nClasses, const char* outName, int16_t format,
                int16_t verbose, std::optional<int32_t> stamp) {
  return runOperation([&] {
    runio::TextRunIO files({runio::inputText(inName)}, format);
    return runs::randomClasses(files, outName, count, nClasses, verbose, stamp);
  });
}

extern "C" TERRASTAB_API int16_t do_Rangrid(const char* inName, int16_t count, int16_t nClasses, const char* outName,
                                            int16_t format, int16_t verbose) {
  return rangrid(inName, count, nClasses, outName, format, verbose, std::nullopt);
}

extern "C" TERRASTAB_API int16_t do_GridAdd(const char* firstName, const char* secondName, const char* outName,
                                            int16_t format, int16_t verbose) {
  return runOperation([&] {
    runio::TextRunIO files({runio::inputText(firstName), runio::inputText(secondName)}, format);
    return runs::arithmetic(files, outName, '+', verbose);
  });
}

extern "C" TERRASTAB_API int16_t do_GridSub(const char* firstName, const char* secondName, const char* outName,
                                            int16_t format, int16_t verbose) {
  return runOperation([&] {
    runio::TextRunIO files({runio::inputText(firstName), runio::inputText(secondName)}, format);
    return runs::arithmetic(files, outName, '-', verbose);
  });
}

extern "C" TERRASTAB_API int16_t do_GridMul(const char* firstName, const char* secondName, const char* outName,
                                            int16_t format, int16_t verbose) {
  return runOperation([&] {
    runio::TextRunIO files({runio::inputText(firstName), runio::inputText(secondName)}, format);
    return runs::arithmetic(files, outName, '*', verbose);
  });
}

extern "C" TERRASTAB_API int16_t do_GridDiv(const char* firstName, const char* secondName, const char* outName,
                                            int16_t format, int16_t verbose) {
  return runOperation([&] {
    runio::TextRunIO files({runio::inputText(firstName), runio::inputText(secondName)}, format);
    return runs::arithmetic(files, outName, '/', verbose);
  });
}

extern "C" TERRASTAB_API int16_t do_ReadWrite(const char* inName, const char* outName, int16_t inFormat,
                                              int16_t outFormat, int16_t verbose) {
  return runOperation([&]() -> GridStatus {
    // Code 2 passes on to the reader and writer, which refuse it themselves (a
    // listing of code 2 is the bare values); the index text is refused here.
    if (inFormat < 0 || inFormat > 2 || outFormat < 0 || outFormat > 2) return GRID_BAD_FORMAT;
    runio::TextRunIO files({runio::inputText(inName)}, inFormat, outFormat);
    return runs::convert(files, outName, verbose);
  });
}

extern "C" TERRASTAB_API int16_t do_Arc2Surf(const char* inName, const char* outName, int16_t verbose) {
  return runOperation([&] {
    return convertGrid(inName, outName, FORMAT_ARCINFO, FORMAT_SURFER, SURFER_BLANK, true,
                       "Reading input arcinfo grid ...\n", "Writing output surfer grid ...\n", verbose);
  });
}

extern "C" TERRASTAB_API int16_t do_Surf2Arc(const char* inName, const char* outName, int16_t verbose) {
  return runOperation([&] {
    return convertGrid(inName, outName, FORMAT_SURFER, FORMAT_ARCINFO, kArcInfoNodata, false,
                       "Reading input surfer grid ...\n", "Writing output arcinfo grid ...\n", verbose);
  });
}
