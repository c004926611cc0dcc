#pragma once
// What a picture of a grid says about its coordinate system: the name, and the
// unit of the map coordinates as a scale bar labels it.
#include <string>

#include "raster/raster_geo.h"

namespace raster {

struct CrsDescription {
  bool known = false;       // the WKT was understood
  bool geographic = false;  // coordinates in degrees
  std::string name;         // e.g. "WGS 84 / UTM zone 33N"
  std::string unit;         // "m", "km", "ft", "US ft", "°" or the unit's own name
};

// The description of a coordinate system given as WKT; known is false for an
// empty or unreadable WKT.
CrsDescription describeCrs(const std::string& wkt);

// The refusal of the raster `name` whose coordinate system (named crsName, which
// may be empty) is geographic: its cell sizes would be degrees.
std::string geographicRefusal(const std::string& name, const std::string& crsName);

// The same refusal [GRID_BAD_DATA] for a coordinate system given as WKT (a text
// grid's side file), unless allowGeographic; nothing for an empty or projected one.
RasterResult refuseGeographic(const std::string& name, const std::string& wkt, bool allowGeographic);

}  // namespace raster
