/*
 * Tests for a known geographic system first, because a size in degrees cannot be judged as metres;
 * any other system, known or not, is left to implausibleCellSize.
 */
#include "raster/model_scale.h"

#include <cstdio>

#include "raster/crs_units.h"
#include "stability/soil_domain.h"

namespace raster {

std::string modelScaleQuestion(double cellsize, const std::string& wkt) {
  const CrsDescription crs = describeCrs(wkt);
  if (crs.known && crs.geographic) {
    char size[40];
    // Fifteen digits print 0.1 as 0.1.
    std::snprintf(size, sizeof size, "%.15g", cellsize);
    return "the coordinate system '" + crs.name + "' is geographic: its cell size " + size +
           " is degrees, taken as metres (--allow-geographic), so slopes and catchment areas mean nothing";
  }
  return stability::implausibleCellSize(cellsize);
}

}  // namespace raster
