#pragma once
// What a picture of a grid says about its coordinate system: the name, and the
// unit of the map coordinates as a scale bar labels it.
#include <string>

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

}  // namespace raster
