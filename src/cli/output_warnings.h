#pragma once
// Warnings of terrastab-ops about outputs that the grid text formats cannot hold
// as computed. They are printed on standard error after the operation succeeded
// and change nothing the operation wrote; the exported operations print none of
// them.
#include <cstddef>

// The text formats write 8 significant digits, so an elevation of 1234.5678 is
// written in steps of 0.0001. A fill that raises cells by a smaller increment
// ends without a sink in memory, but its written grid rounds raised cells back
// level with their neighbours: sinks again. Warns when `increment` is below that
// step at the largest elevation magnitude of the grid file `demName`.
void warnIfIncrementBelowTextResolution(const char* demName, int format, double increment);
// The same for an elevation whose largest magnitude is known.
void warnIfIncrementBelowTextResolution(double largest, double increment);
// The largest magnitude of the valid, finite cells (0 when there are none).
double largestMagnitude(const double* z, std::size_t n, double nodata);

// An ArcInfo grid has one cell size; a Surfer grid has one along x and one along
// y, and the conversion writes their mean. Warns when the Surfer grid `name` has
// two different cell sizes, so that the converted grid's extent differs.
void warnIfSurferCellSizesDiffer(const char* name);

// Rounding to 8 digits also levels cells that the fill left only a hair above
// their lowest neighbour, whatever the increment: a cell raised by the fill next
// to one raised later can end 1e-10 above it. Warns when the filled grid written
// to `filledName` (first sink method) reads back with sinks.
void warnIfWrittenFillHoldsSinks(const char* filledName, int format);

// For the subcommands: pass the operation's status through, after the warnings
// above when the operation succeeded (status >= 0) and wrote its filled grid as
// text (`filledText`; `filledName`, a file written by the first sink method, or
// null).
int warnAfterFill(int status, bool filledText, const char* demName, int format, double increment,
                  const char* filledName = nullptr);
// The same warnings for a run that held the elevation in memory (its largest
// magnitude, `demLargest`) and wrote the filled grid `filledName` as text in
// `format`: the elevation file is not read again.
void warnAfterFillWritten(double demLargest, int format, double increment, const char* filledName);
// The same for surf2arc and the warning about its cell sizes.
int warnAfterSurf2Arc(int status, const char* name);

// The step of 8-significant-digit text at magnitude `largest` (> 0): 10^(e - 7)
// for 10^e <= largest < 10^(e + 1). 0 for 0 or for what is not finite.
double textResolution(double largest);
