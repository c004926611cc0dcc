#pragma once
// Fill values on a grid's edge that its nodata value does not cover: the -9999
// frame of a DEM cut out of a larger one, written without its nodata tag, which a
// run would read as terrain (and its real edges as cliffs thousands of metres high).
#include <cstdint>
#include <optional>

namespace fillframe {

struct Frame {
  double value = 0.0;       // the fill value found
  std::int64_t cells = 0;   // edge cells holding it
};

// The most frequent of the common fill values (-9999, -32768, the lowest float)
// among the edge cells when it is not `nodata` and holds at least a tenth of them,
// or 0 when it fills a whole side; nothing otherwise.
std::optional<Frame> undeclaredFill(const double* cells, std::int64_t ncols, std::int64_t nrows, double nodata);

}  // namespace fillframe
