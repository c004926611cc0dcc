#pragma once
// Small rasters made through GDAL for the tests: a projected coordinate system
// (WGS 84 / UTM zone 33N), chosen geotransform, data type, bands and nodata; the
// same cells as ArcInfo text; and a raster read back as GDAL sees it.
#include <gdal.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace rasterfixture {

struct RasterPlan {
  int width = 0;
  int height = 0;
  std::array<double, 6> transform{500000.0, 10.0, 0.0, 5000000.0, 0.0, -10.0};
  bool setTransform = true;
  int epsg = 32633;  // 0: no coordinate system
  std::optional<double> nodata;
  bool float32 = false;
  int bands = 1;
  std::string driver = "GTiff";
};

inline RasterPlan sized(int width, int height, std::optional<double> nodata = std::nullopt) {
  RasterPlan s;
  s.width = width;
  s.height = height;
  s.nodata = nodata;
  return s;
}

// Band b (0-based) holds values[b] (row-major, north row first); a band without
// values holds band number x 1000 + cell index.
void write(const std::string& name, const RasterPlan& plan, const std::vector<std::vector<double>>& values);

// The WKT GDAL gives for an EPSG code.
std::string wktOf(int epsg);

// A grid of width x height square cells of `cell` whose north-west corner is
// (west, north), with the nodata value `nodata`.
struct Frame {
  int width = 0, height = 0;
  double cell = 10.0, west = 0.0, north = 0.0, nodata = -9999.0;
};

// `values` (row by row, north row first) on the frame as a GeoTIFF in UTM 33N.
void writeGeoTiff(const std::string& name, const Frame& frame, const std::vector<double>& values);
// The same doubles on the frame as ArcInfo text.
void writeArcInfo(const std::string& name, const Frame& frame, const std::vector<double>& values);

// A raster as GDAL reads it back: georeferencing, one band's cells as doubles, its
// nodata, cell type, colour table and category names.
struct Raster {
  std::array<double, 6> transform{};
  std::string wkt;
  std::optional<double> nodata;
  int width = 0, height = 0;
  GDALDataType type = GDT_Unknown;
  std::vector<double> cells;
  std::vector<std::array<short, 4>> colours;
  std::vector<std::string> categories;
};

// Band `band` of the raster `name`; a raster GDAL cannot open is a test failure
// (and an empty Raster).
Raster readRaster(const std::string& name, int band = 1);

}  // namespace rasterfixture
