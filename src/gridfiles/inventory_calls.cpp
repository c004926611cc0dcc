// A landslide inventory drawn as vector features, burnt on the cells of a grid in
// memory as terrastab-ops validate burns it (raster/vector_mask.h).
#include <cstdint>
#include <string>
#include <utility>

#include "core/call_scope.h"
#include "raster/raster_geo.h"
#include "raster/vector_mask.h"
#include "terrastab/grid_files.h"

namespace terrastab {

// Exceptions become false, so false also covers a path that could not be examined.
bool isVectorFile(const std::string& path) {
  try {
    return raster::isVectorFile(path);
  } catch (...) {
    return false;
  }
}

VectorInventory vectorInventory(const std::string& path, std::int64_t ncols, std::int64_t nrows, const Header& header,
                                const std::string& wkt) {
  return detail::guardedResult(RunContext{}, [&]() -> VectorInventory {
    VectorInventory r;
    // The limits are checked before the casts to int below: 2147483648 columns would not fit and
    // are refused here.
    if (ncols <= 0 || nrows <= 0 || ncols > INT32_MAX || nrows > INT32_MAX) {
      r.status = Status::BadArgument;
      r.message = "the grid of the inventory has no cells or more rows or columns than a grid holds";
      return r;
    }
    raster::RasterGeo geo = raster::RasterGeo::fromGridHeader(static_cast<int>(ncols), static_cast<int>(nrows),
                                                              header.xllcorner, header.yllcorner, header.xcellsize,
                                                              header.ycellsize);
    geo.wkt = wkt;
    raster::VectorMask mask;
    const raster::RasterResult res = raster::rasterizeVector(path, geo, mask);
    r.status = detail::toStatus(res.status);
    r.message = res.message;
    // On failure the result carries only status and message; the cells and counts keep their
    // initial values.
    if (!res.ok()) return r;
    // The cells are moved out of the mask, not copied, so the mask's own cells are not to be read
    // afterwards.
    r.cells = std::move(mask.cells);
    // Points and other features off the grid are reported as one number: 3 points and 2 features
    // give 5.
    r.outside = mask.pointsOutside + mask.featuresOutside;
    r.withoutGeometry = mask.withoutGeometry;
    r.emptyGeometry = mask.emptyGeometry;
    r.outOfRange = mask.outOfRange;
    return r;
  });
}

}  // namespace terrastab
