#pragma once
// A coordinate system given as text by a user: WKT, "EPSG:n", a PROJ string or
// anything else GDAL's user-input parser takes. Checked where it is given, so that
// a mistyped one is refused at once rather than when a file is finally written.
#include <optional>
#include <string>

namespace raster {

// WKT that GDAL reads is kept as it stands; other text GDAL understands becomes
// its WKT; text it does not understand gives nothing (`why` then holds GDAL's
// reason, or a fallback).
std::optional<std::string> crsAsWkt(const std::string& text, std::string& why);

}  // namespace raster
