/*
 * Reads a WKT into the few facts a map or a check needs, and builds the refusal of geographic
 * grids on top of them. describeCrs does the parsing, refuseGeographic decides from its answer,
 * and geographicRefusal only words the message, so it also serves callers that already know the
 * name.
 */
#include "raster/crs_units.h"

#include <ogr_spatialref.h>

#include <cmath>

#include "raster/gdal_errors.h"

namespace raster {

CrsDescription describeCrs(const std::string& wkt) {
  CrsDescription d;
  if (wkt.empty()) return d;
  GdalErrors errors;  // an unreadable WKT is answered by `known`, not by GDAL's message
  OGRSpatialReference srs;
  if (srs.importFromWkt(wkt.c_str()) != OGRERR_NONE) return d;
  d.known = true;
  d.name = srs.GetName() != nullptr ? srs.GetName() : "";
  d.geographic = srs.IsGeographic() != 0;
  // Degrees have no length in metres, so the linear unit is not asked for.
  if (d.geographic) {
    d.unit = "°";
    return d;
  }
  const char* unitName = nullptr;
  const double metres = srs.GetLinearUnits(&unitName);
  // The tolerance is relative and tight enough to tell the two feet apart: 0.3048 and 1200/3937
  // differ by about 2 parts in a million, far more than 1e-9.
  auto near = [metres](double v) { return std::fabs(metres - v) <= v * 1e-9; };
  if (near(1.0)) d.unit = "m";
  else if (near(1000.0)) d.unit = "km";
  else if (near(0.3048)) d.unit = "ft";
  else if (near(1200.0 / 3937.0)) d.unit = "US ft";
  else d.unit = unitName != nullptr ? unitName : "";
  return d;
}

std::string geographicRefusal(const std::string& name, const std::string& crsName) {
  return name + ": the coordinate system" + (crsName.empty() ? std::string() : " '" + crsName + "'") +
         " is geographic, so cell sizes are degrees and slopes would be meaningless; reproject it to metres first "
         "(gdalwarp -t_srs), or pass --allow-geographic";
}

RasterResult refuseGeographic(const std::string& name, const std::string& wkt, bool allowGeographic) {
  if (allowGeographic || wkt.empty()) return {};
  const CrsDescription d = describeCrs(wkt);
  // An unreadable WKT is let through, as nothing shows that it is geographic.
  if (!d.known || !d.geographic) return {};
  return RasterResult::failure(GRID_BAD_DATA, geographicRefusal(name, d.name));
}

}  // namespace raster
