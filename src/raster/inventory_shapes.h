#pragma once
// A landslide inventory as shapes to draw over a map: the polygons, lines and
// points of every layer of a vector file OGR opens, or the outlines of the
// landslide cells (valid and not zero) of a raster mask GDAL opens, polygonised by
// GDAL. Either is transformed by OGR from its own coordinate system to the map's;
// with either unknown the coordinates are taken as they are.
#include <cstdint>
#include <string>
#include <vector>

#include "raster/raster_geo.h"

namespace raster {

struct ShapePoint {
  double x = 0.0;
  double y = 0.0;
};

struct InventoryShapes {
  std::vector<std::vector<ShapePoint>> rings;  // closed: the rings of polygons (outer and holes)
  std::vector<std::vector<ShapePoint>> lines;  // open
  std::vector<ShapePoint> points;
  std::uint64_t features = 0;   // features (or a raster's landslide areas) with a geometry
  bool fromRaster = false;      // the outlines of a raster mask's cells
};

// The shapes of `name` in the coordinate system `mapWkt`. GRID_CANT_OPEN when
// neither OGR nor GDAL opens it, GRID_BAD_DATA when it cannot be transformed.
RasterResult readInventoryShapes(const std::string& name, const std::string& mapWkt, int band,
                                 InventoryShapes& shapes);

}  // namespace raster
