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

std::string describeMismatch(const RasterGeo& a, const RasterGeo& b) {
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
  if (a.wkt.empty() != b.wkt.empty())
    return "its coordinate system differs (" + crsName(b.wkt) + " against " + crsName(a.wkt) + ")";
  if (!a.wkt.empty() && a.wkt != b.wkt) {
    ensureGdalDrivers();
    GdalErrors quiet;
    OGRSpatialReference sa, sb;
    const bool same = sa.importFromWkt(a.wkt.c_str()) == OGRERR_NONE &&
                      sb.importFromWkt(b.wkt.c_str()) == OGRERR_NONE && sa.IsSame(&sb);
    if (!same) return "its coordinate system differs (" + crsName(b.wkt) + " against " + crsName(a.wkt) + ")";
  }
  return {};
}

}  // namespace raster
