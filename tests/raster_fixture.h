#pragma once
// Small rasters made through GDAL for the tests: a projected coordinate system
// (WGS 84 / UTM zone 33N), chosen geotransform, data type, bands and nodata.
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

}  // namespace rasterfixture
