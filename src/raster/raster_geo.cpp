#include "raster/raster_geo.h"

#include <ogr_spatialref.h>

#include <cmath>
#include <cstdio>

#include "raster/gdal_errors.h"

namespace raster {

namespace {
std::string fmt(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

std::string crsName(const std::string& wkt) {
  if (wkt.empty()) return "none";
  OGRSpatialReference srs;
  if (srs.importFromWkt(wkt.c_str()) != OGRERR_NONE || srs.GetName() == nullptr) return "unnamed";
  return std::string("'") + srs.GetName() + "'";
}
}  // namespace

RasterGeo RasterGeo::fromGridHeader(int ncols, int nrows, double xllcorner, double yllcorner, double xcellsize,
                                    double ycellsize) {
  RasterGeo g;
  g.width = ncols;
  g.height = nrows;
  g.transform = {xllcorner, xcellsize, 0.0, yllcorner + static_cast<double>(nrows) * ycellsize, 0.0, -ycellsize};
  g.hasTransform = true;
  return g;
}

RasterGeo RasterGeo::rows(int first, int count) const {
  RasterGeo g = *this;
  g.height = count;
  g.transform[0] = transform[0] + static_cast<double>(first) * transform[2];
  g.transform[3] = transform[3] + static_cast<double>(first) * transform[5];
  return g;
}

bool sameCrs(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty() || a == b) return true;
  ensureGdalDrivers();
  GdalErrors quiet;
  OGRSpatialReference sa, sb;
  if (sa.importFromWkt(a.c_str()) != OGRERR_NONE || sb.importFromWkt(b.c_str()) != OGRERR_NONE) return false;
  // GDAL's equivalence: the same datum, projection and units, whatever the WKT's
  // spelling, names or the axis order of a geographic system.
  const char* const options[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES",
                                 "CRITERION=EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS", nullptr};
  return sa.IsSame(&sb, options);
}

std::string crsNote(const RasterGeo& a, const RasterGeo& b) {
  if (a.wkt.empty() == b.wkt.empty()) {
    if (a.wkt.empty() || sameCrs(a.wkt, b.wkt)) return {};
    return "warning: its coordinate system " + crsName(b.wkt) + " differs from the first grid's " + crsName(a.wkt) +
           ": taken as the same, as --assume-same-crs asks";
  }
  if (b.wkt.empty()) return "note: it has no coordinate system: taken as the first grid's " + crsName(a.wkt);
  return "note: the first grid has no coordinate system: this one's " + crsName(b.wkt) +
         " is taken as the same cells' (the outputs keep the first grid's, none)";
}

std::string describeMismatch(const RasterGeo& a, const RasterGeo& b, bool assumeSameCrs) {
  if (a.width != b.width || a.height != b.height)
    return "its size differs (" + std::to_string(b.width) + " x " + std::to_string(b.height) + " cells against " +
           std::to_string(a.width) + " x " + std::to_string(a.height) + ")";
  // Corners within a millionth of a cell and cell sizes within a billionth of
  // themselves match: a grid that went through a text header (15 digits) and back
  // still describes the same cells.
  const auto& s = a.transform;
  const auto& t = b.transform;
  const double cell = std::fabs(s[1]);
  auto near = [](double x, double y, double tol) { return std::fabs(x - y) <= tol; };
  if (!near(s[1], t[1], 1e-9 * cell) || !near(s[5], t[5], 1e-9 * cell) || s[2] != t[2] || s[4] != t[4])
    return "its cell size differs (" + fmt(t[1]) + " by " + fmt(-t[5]) + " against " + fmt(s[1]) + " by " +
           fmt(-s[5]) + ")";
  if (!near(s[0], t[0], 1e-6 * cell) || !near(s[3], t[3], 1e-6 * cell))
    return "its corner differs (upper left " + fmt(t[0]) + ", " + fmt(t[3]) + " against " + fmt(s[0]) + ", " +
           fmt(s[3]) + ")";
  // A grid without a coordinate system beside one with it is not a different one:
  // the text grids of a study often lack the .prj their rasters carry.
  if (!assumeSameCrs && !sameCrs(a.wkt, b.wkt))
    return "its coordinate system differs (" + crsName(b.wkt) + " against " + crsName(a.wkt) + ")";
  return {};
}

}  // namespace raster
