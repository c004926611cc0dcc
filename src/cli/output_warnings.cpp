/*
 * Prints warnings on standard error when a written text grid cannot hold what was computed. One
 * group compares the fill increment with the step of 8-digit text and then reads the filled grid
 * back to count its sinks; another compares the cell sizes of a Surfer grid. The warn functions
 * for files read the grid again and end silently when the name is null or the read fails. The
 * warnAfter functions that take a status return it unchanged.
 */
#include "cli/output_warnings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "grid/grid.h"
#include "grid/number_text.h"
#include "terrain/sinks.h"

namespace {

std::string numberText(double v, int precision) {
  // One extra character for the terminator: formatG returns the end of its text and the terminator
  // is written there.
  char text[numtext::kMaxChars + 1];
  *numtext::formatG(text, v, precision) = '\0';
  return text;
}

}  // namespace

// For 1234.5678 the log10 is about 3.09, so e is 3 and the step is 10^-4. The negated test also
// catches NaN. A result of 0 keeps the caller silent, as no increment of 0 or more lies below it.
double textResolution(double largest) {
  if (!(largest > 0.0) || !std::isfinite(largest)) return 0.0;
  int e = static_cast<int>(std::floor(std::log10(largest)));
  // log10 may land a hair off at the decades; settle 10^e <= largest < 10^(e + 1).
  if (std::pow(10.0, e) > largest) --e;
  // For 1000 a log10 just under 3 gives e = 2; since 10^3 <= 1000, e goes back up to 3.
  if (std::pow(10.0, e + 1) <= largest) ++e;
  return std::pow(10.0, e - 7);
}

double largestMagnitude(const double* z, std::size_t n, double nodata) {
  double largest = 0.0;
  if (z == nullptr) return largest;
  // Infinite cells are skipped as well as nodata, so one of them cannot turn the step into 0 and
  // hide the warning.
  for (std::size_t k = 0; k < n; ++k)
    if (validValue(z[k], nodata) && std::isfinite(z[k])) largest = std::max(largest, std::fabs(z[k]));
  return largest;
}

void warnIfIncrementBelowTextResolution(const char* demName, int format, double increment) {
  Grid grid;
  if (demName == nullptr || grid.readGrid(demName, 0, format) != GRID_OK) return;
  warnIfIncrementBelowTextResolution(largestMagnitude(grid.data(0), grid.cellCount(), grid.nodata), increment);
}

void warnIfIncrementBelowTextResolution(double largest, double increment) {
  const double step = textResolution(largest);
  // Near 1234.5678 the step is 0.0001: an increment of 0.00001 warns, 0.01 does not. A NaN
  // increment does not warn either.
  if (!(increment < step)) return;
  const std::string text =
      "terrastab-ops: warning: the fill increment " + numberText(increment, 8) +
      " is below the resolution of the written grid text: its 8 significant digits write elevations near " +
      numberText(largest, 8) + " in steps of " + numberText(step, 8) +
      ", so raised cells can read back level with their neighbours, as sinks again. Use an increment of at least " +
      numberText(step, 8) + ", or keep the filled grid in a binary format such as GeoTIFF, which holds every double exactly.\n";
  std::fputs(text.c_str(), stderr);
}

void warnIfSurferCellSizesDiffer(const char* name) {
  Grid grid;
  if (name == nullptr || grid.readGrid(name, 0, FORMAT_SURFER) != GRID_OK) return;
  if (grid.xcellsize == grid.ycellsize) return;
  const std::string text = "terrastab-ops: warning: the cell sizes of " + std::string(name) + " differ (x " +
                           numberText(grid.xcellsize, 15) + ", y " + numberText(grid.ycellsize, 15) +
                           "); an ArcInfo grid has one cell size, and the converted grid has their mean, " +
                           numberText(grid.cellsize, 15) + ", so its extent differs from the Surfer grid's.\n";
  std::fputs(text.c_str(), stderr);
}

void warnIfWrittenFillHoldsSinks(const char* filledName, int format) {
  Grid grid;
  if (filledName == nullptr || grid.readGrid(filledName, 0, format) != GRID_OK) return;
  const int sinks = checkForSinks(grid, 0, -1);  // the count, without messages
  if (sinks <= 0) return;
  const std::string text = "terrastab-ops: warning: the written grid " + std::string(filledName) + " holds " +
                           std::to_string(sinks) +
                           " sinks again: its 8 significant digits round cells that the fill left only slightly "
                           "above a neighbour level with it. Keep the filled grid in a binary format such as "
                           "GeoTIFF, which holds every double exactly, where the sinks matter.\n";
  std::fputs(text.c_str(), stderr);
}

int warnAfterFill(int status, bool filledText, const char* demName, int format, double increment,
                  const char* filledName) {
  // A positive status such as 10 still counts as success here; only negative ones skip the
  // warnings.
  if (status < 0 || !filledText) return status;
  warnIfIncrementBelowTextResolution(demName, format, increment);
  warnIfWrittenFillHoldsSinks(filledName, format);
  return status;
}

void warnAfterFillWritten(double demLargest, int format, double increment, const char* filledName) {
  warnIfIncrementBelowTextResolution(demLargest, increment);
  warnIfWrittenFillHoldsSinks(filledName, format);
}

int warnAfterSurf2Arc(int status, const char* name) {
  if (status >= 0) warnIfSurferCellSizesDiffer(name);
  return status;
}
