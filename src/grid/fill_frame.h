#pragma once
// Fill values on a grid's edge that its nodata value does not cover: the -9999
// frame of a DEM cut out of a larger one, written without its nodata tag, which a
// run would read as terrain (and its real edges as cliffs thousands of metres high).
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace fillframe {

struct Frame {
  double value = 0.0;       // the fill value found
  std::int64_t cells = 0;   // edge cells holding it
};

// What the edge cells of some rows of a grid hold, so that a grid held in stripes
// (one per process) is judged as a whole: the counts add up and the sides' "all
// zero" combine with and.
struct EdgeTally {
  std::array<std::int64_t, 3> fills{};  // edge cells holding each common fill value (not nodata)
  // Whether every cell of the top, bottom, left and right side among these rows is 0
  // (true for a side none of these rows touch).
  std::array<bool, 4> zeroSide{true, true, true, true};
};

// The tally of rows [firstRow, firstRow + rows) of a grid of `ncols` x `nrows`;
// `cells` holds those rows. Each edge cell counts once.
EdgeTally tallyEdge(const double* cells, std::int64_t ncols, std::int64_t nrows, std::int64_t firstRow,
                    std::int64_t rows, double nodata);
// Adds the tally of other rows of the same grid.
void combine(EdgeTally& into, const EdgeTally& other);
// The frame of the whole grid whose rows `tally` covers, as undeclaredFill.
std::optional<Frame> judgeEdge(const EdgeTally& tally, std::int64_t ncols, std::int64_t nrows, double nodata);

// The most frequent of the common fill values (-9999, -32768, the lowest float)
// among the edge cells when it is not `nodata` and holds at least a tenth of them,
// or 0 when it fills a whole side; nothing otherwise.
std::optional<Frame> undeclaredFill(const double* cells, std::int64_t ncols, std::int64_t nrows, double nodata);

// What a warning says of `frame` on the grid `name` whose nodata value is `nodata`
// (after the program's "warning: "): the count, the value, and the --nodata that
// declares it.
std::string frameQuestion(const Frame& frame, const std::string& name, double nodata);

}  // namespace fillframe
