#pragma once
// The cells of a raster that the features of a vector file (any format OGR opens)
// cover: polygons and lines burnt as GDAL's rasteriser burns them (a cell whose
// centre a polygon holds; the cells a line passes), points in the cell that holds
// them. Features in another coordinate system than the raster's are transformed
// to it first; with either one unknown the coordinates are taken as they are.
#include <cstdint>
#include <string>
#include <vector>

#include "raster/raster_geo.h"

namespace raster {

struct VectorMask {
  std::vector<std::uint8_t> cells;  // 1: covered; row-major, north row first
  std::uint64_t features = 0;       // features with a geometry
  std::uint64_t points = 0;         // points among them (each point of a multipoint)
  std::uint64_t pointsOutside = 0;  // points outside the raster
  std::uint64_t featuresOutside = 0;  // features other than points wholly outside the raster
  // Features that cannot be placed at all, by kind; none of them is burnt.
  std::uint64_t withoutGeometry = 0;  // a null geometry
  std::uint64_t emptyGeometry = 0;    // a geometry without coordinates
  std::uint64_t outOfRange = 0;       // a coordinate beyond +-kMostCoordinate or not finite (in the raster's system)
  std::uint64_t unplaced() const { return withoutGeometry + emptyGeometry + outOfRange; }
};

// The largest coordinate magnitude a feature may have: far beyond any map, and
// small enough for the rasteriser's cell arithmetic to stay exact.
inline constexpr double kMostCoordinate = 1e12;

// True when OGR opens `name` as a vector dataset with at least one layer.
bool isVectorFile(const std::string& name);

// The mask of every layer of `name` on the cells of geo (its transform north-up).
RasterResult rasterizeVector(const std::string& name, const RasterGeo& geo, VectorMask& mask);

}  // namespace raster
