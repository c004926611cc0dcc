#pragma once
// Depression filling by priority flood: every depression is filled in one sweep
// from the outlets upward, at a cost of O(n log n) whatever its depth, instead of
// climbing in steps of the increment as the raise fill does.
//
// The result is defined cell by cell, not by a visiting order, so any correct
// implementation (threads, stripes of a distributed grid) reproduces its doubles:
//   - outlets keep their values: valid cells on the outer rows and columns, and
//     valid cells with a neighbour that is not valid (nodata or NaN);
//   - every other valid cell c ends at z'(c) = z(c) when z(c) > m(c), and at
//     raiseAbove(m(c), increment) otherwise, where m(c) is the smallest z' of its
//     eight neighbours;
//   - of all surfaces that satisfy both, the lowest.
// Cells that are not valid are left as they are. No cell is lowered, and the first
// method's sink test finds no sink in the result: an outlet is never one, and every
// other cell lies above its lowest neighbour.
//
// How the result was checked (tests/priority_flood_test.cpp): a checker of the
// equation at every cell; equality, bit for bit, with a plain relaxation (raise
// every cell to the right side until nothing changes, which converges to the lowest
// solution because the right side grows with m) on random small grids with nodata
// holes, NaN, flats, plateaus, single-cell and nested depressions, and increments
// that the elevations absorb; the queue-only and pit-queue variants give the same
// bytes; the sink test finds nothing afterwards.
#include <cstdint>

#include "grid/status.h"

class Grid;

// m + increment, or the next double above m when m absorbs the increment (for an
// infinite m, m itself).
double raiseAbove(double m, double increment);

// Which structure holds the cells that the flood raises inside a depression. Cells
// leave the flood in order of their final elevation in both. PitQueue keeps the
// raised cells in a plain first-in first-out queue beside the priority queue: they
// are raised in that same order, so the queue is sorted by itself and taking the
// lower of the two fronts keeps the order, at O(1) per raised cell; it also closes
// the cells of rising slopes without the priority queue (a cell higher than the
// closed cell that reaches it keeps its value). PriorityOnly pushes every cell into
// the priority queue; it is the plain form, kept to check the other against.
enum class FloodQueues { PitQueue, PriorityOnly };

// Fills the depressions of `field` in place.
// Preconditions: increment finite and > 0 (else GRID_BAD_ARGUMENT, nothing
// changed); the field exists (else GRID_NO_FIELD). GRID_NO_MEMORY when the scratch
// memory (one byte a cell, plus the queues) cannot be had; the field is then
// unchanged unless the flood had begun. `raised`, when given, receives the number
// of cells whose value changed.
GridStatus priorityFloodFill(Grid& grid, int field, double increment, FloodQueues queues = FloodQueues::PitQueue,
                             std::int64_t* raised = nullptr);

// The flood of a block of rows cut from a larger grid (z: nrows x ncols, row after
// row, filled in place), whose first row (provisionalTop) and last row
// (provisionalBottom) are rows of the neighbouring blocks: their cells are taken
// as outlets at their own elevation although the whole grid may raise them. The
// block's outer columns are those of the whole grid. Since the true filled value
// of such a cell is at least its elevation, every cell ends at most at its filled
// value in the whole grid, and exactly at it when its chain of closing cells
// begins at a true outlet, or at a provisional one that the whole grid leaves at
// its elevation. origin (nrows x ncols) receives, for every valid cell, where
// that chain began: the index in the block of a provisional outlet, or -1 (cells
// of the provisional rows on the outer columns are true outlets). Invalid cells'
// origin is left as it was. Without origin (nullptr) the block is a whole grid:
// the flags are ignored and the result is priorityFloodFill's. GRID_BAD_ARGUMENT for an increment that is not finite
// and > 0 or, with origin, a block of 2^31 cells or more, GRID_NO_MEMORY when the scratch memory
// cannot be had.
GridStatus priorityFloodBlock(double* z, int ncols, int nrows, double nodata, double increment,
                              bool provisionalTop, bool provisionalBottom, std::int32_t* origin);

// The sink step of the operations with this fill: checkForSinks(field, verbose) as
// the raise fill's check-then-remove step runs it and, when it finds sinks (a
// non-zero count for a negative verbose, a result of 0 otherwise), the flood, with
// "Filling depressions (priority flood) ...\n" and "Done filling depressions ...\n"
// for a verbose of 1 or more. Refuses an increment that is not finite and > 0.
GridStatus checkThenFloodFill(Grid& grid, int field, double increment, int verbose);
