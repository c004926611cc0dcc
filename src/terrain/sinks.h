#pragma once
// The two sink methods: the sink test, the check of a field, the raise fill in
// passes, and the check-then-remove steps (check the field for sinks and, when
// there are any, remove them recursively).
//
// Neither step checks its arguments: an operation that runs one first refuses a
// fill increment that fails fillIncrementValid (before reading anything) and, for
// the second method, a negative maximum number of passes (also before reading) and
// a grid that fails nodataBelowElevations (after reading). Otherwise the fill can
// raise the same cells without end.
#include "grid/status.h"

class Grid;

// First: a sink is a valid cell with eight valid neighbours, none of them lower
// (cells on the edge of the grid or next to nodata never are).
// Second: a sink is a valid cell with at least two valid neighbours, none of them
// lower; cells outside the grid or holding nodata are ignored. Its lowest neighbour
// still reads all eight values, nodata included, so such a sink drops to the
// nodata value plus the increment and becomes an outlet.
enum class SinkMethod { First, Second };

// 1 when cell (i, j) of `field` is a sink by the method, else 0 (also outside the
// grid or for a field the grid lacks).
int isSink(Grid& g, int i, int j, int field, SinkMethod method);
// The smallest of the eight neighbour values as they read (nodata outside the
// grid), with no validity test; the same for both methods.
double lowestNeighbour(Grid& g, int i, int j, int field);
// Checks `field` for sinks. The report level chooses the lines and the result:
//   First:  level 0: 0 at the first sink (the scan stops there), 1 for none; no
//           lines; level k >= 1: 0 or 1; summary from 1, progress from 2, a line
//           per sink from 3; level -(k + 1): the lines of level k, and the number
//           of sinks as the result.
//   Second: always 0 (sinks found) or 1; level 0: stops at the first sink, no
//           lines; level 1 and any negative level: the summary only; level 2 and
//           4 or more: summary and progress; level 3: also a line per sink.
int checkForSinks(Grid& g, int field, int level, SinkMethod method = SinkMethod::First);
// The share of a step that its sink check takes on a progress line (a fill or an
// area that checks first: one quick scan before the long work).
constexpr double kSinkCheckShare = 0.1;
// One pass: every sink met by the scan is raised to its lowest neighbour plus the
// increment at once and, when recursive is non-zero, filled around. Progress lines
// from level 1. Returns the number of sinks the scan met.
int removeSinksPass(Grid& g, double increment, int recursive, int field, int level, SinkMethod method);
// Raises the sinks around position (i, j), depth first, as the fill after a raise.
void fillAround(Grid& g, int i, int j, double increment, int field, SinkMethod method);
// Passes until one meets no sink or maxPasses have run (a negative maximum sets no
// limit); the lines of each pass from verbose 1.
void removeSinks(Grid& g, double increment, int maxPasses, int recursive, int field, int verbose,
                 SinkMethod method);

// Removes the sinks of `field` when checkForSinks(field, verbose) finds any. With a
// negative verbose that check yields a count, so "found any" is then a non-zero
// result; otherwise it is a result of 0.
void checkThenRemoveSinks(Grid& grid, int field, double increment, int maxPasses, int verbose);
// The same with the second method (whose check always yields 0 for "found some").
void checkThenRemoveSinks2(Grid& grid, int field, double increment, int maxPasses, int verbose);

// True for a finite increment greater than 0. Zero, a negative value, a NaN or an
// infinity leaves a raised cell a sink (or makes it one again at once), and the fill
// never ends.
bool fillIncrementValid(double increment);
// True when no maximum is set below 0 (0 runs no pass). The second method's outlets
// stay sinks in every pass, so a negative maximum ("no limit") would never stop.
bool maxPassesValid(int maxPasses);
// True when the grid's nodata value, and the outlets the second method makes at
// nodata + increment, lie below every valid value of `field`. The second method
// sets a sink on the edge of the data to nodata + increment: with that level at or
// above an elevation (a Surfer blanking value, a NaN nodata, or an increment that
// lifts the outlets past the lowest cells) two such outlets end level with each
// other, each makes the other a sink again, and the fill never ends.
bool nodataBelowElevations(const Grid& grid, int field, double increment = 0.0);

// True when adding the increment to the grid's elevations changes them. An
// increment smaller than the rounding step of doubles at the grid's magnitudes is
// absorbed: a raised cell keeps its value, stays a sink, and the fill never ends.
// Twice the largest magnitude leaves room for cells that climb above the rest.
bool incrementRaisesElevations(const Grid& grid, int field, double increment);

// The messages that go with the refusals (no line end, like the other error
// texts of the operations).
inline constexpr const char* kBadFillIncrementMessage =
    "Error: the fill increment must be a finite number greater than 0!";
inline constexpr const char* kBadMaxPassesMessage = "Error: the maximum number of passes must not be negative!";
inline constexpr const char* kIncrementTooSmallMessage =
    "Error: the fill increment is too small to raise the elevations of this grid!";
inline constexpr const char* kNodataNotBelowMessage =
    "Error: the nodata value plus the fill increment must lie below every elevation for this sink removal!";

// The refusals of an operation that runs a sink step, each with its message through
// printMessage and GRID_BAD_ARGUMENT. Before reading: an invalid increment and, for
// the second method, a negative maximum of passes. After reading (field of the
// elevations): an absorbed increment and, for the second method, a nodata value
// that is not below every elevation.
GridStatus refuseEndlessFillArguments(SinkMethod method, double increment, int maxPasses, int verbose);
GridStatus refuseEndlessFillGrid(SinkMethod method, const Grid& grid, int field, double increment, int verbose);
