#include "raster/crs_text.h"

#include <ogr_spatialref.h>

#include "raster/gdal_errors.h"

namespace raster {

std::optional<std::string> crsAsWkt(const std::string& text, std::string& why) {
  ensureGdalDrivers();
  {
    const GdalErrors quiet;  // text that is not WKT at all is the common case here
    OGRSpatialReference srs;
    if (srs.importFromWkt(text.c_str()) == OGRERR_NONE) return text;
  }
  GdalErrors errors;
  OGRSpatialReference given;
  char* wkt = nullptr;
  if (given.SetFromUserInput(text.c_str()) != OGRERR_NONE || given.exportToWkt(&wkt) != OGRERR_NONE) {
    CPLFree(wkt);
    why = errors.text("GDAL does not recognise it");
    return std::nullopt;
  }
  std::string out(wkt);
  CPLFree(wkt);
  return out;
}

}  // namespace raster
