#pragma once
// Check-then-remove steps of the two sink methods: check the field for sinks and,
// when there are any, remove them recursively.
//
// Neither step checks its arguments: an operation that runs one first refuses a
// fill increment that fails fillIncrementValid (before reading anything) and, for
// the second method, a negative maximum number of passes (also before reading) and
// a grid that fails nodataBelowElevations (after reading). Otherwise the fill can
// raise the same cells without end.
#include "grid/status.h"

class Grid;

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
enum class SinkMethod { First, Second };
GridStatus refuseEndlessFillArguments(SinkMethod method, double increment, int maxPasses, int verbose);
GridStatus refuseEndlessFillGrid(SinkMethod method, const Grid& grid, int field, double increment, int verbose);
