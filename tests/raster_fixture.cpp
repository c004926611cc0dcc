#include "raster_fixture.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <stdexcept>

namespace rasterfixture {

void write(const std::string& name, const RasterPlan& plan, const std::vector<std::vector<double>>& values) {
  GDALAllRegister();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(plan.driver.c_str());
  if (driver == nullptr) throw std::runtime_error("no driver " + plan.driver);
  GDALDatasetUniquePtr ds(
      driver->Create(name.c_str(), plan.width, plan.height, plan.bands, plan.float32 ? GDT_Float32 : GDT_Float64,
                     nullptr));
  if (!ds) throw std::runtime_error("cannot create " + name);
  if (plan.setTransform) {
    double t[6];
    for (int k = 0; k < 6; ++k) t[k] = plan.transform[static_cast<std::size_t>(k)];
    ds->SetGeoTransform(t);
  }
  if (plan.epsg != 0) {
    OGRSpatialReference srs;
    srs.importFromEPSG(plan.epsg);
    ds->SetSpatialRef(&srs);
  }
  const std::size_t n = static_cast<std::size_t>(plan.width) * static_cast<std::size_t>(plan.height);
  for (int b = 0; b < plan.bands; ++b) {
    std::vector<double> cells(n);
    if (static_cast<std::size_t>(b) < values.size()) {
      cells = values[static_cast<std::size_t>(b)];
    } else {
      for (std::size_t k = 0; k < n; ++k) cells[k] = (b + 1) * 1000.0 + static_cast<double>(k);
    }
    GDALRasterBand* band = ds->GetRasterBand(b + 1);
    if (plan.nodata) band->SetNoDataValue(*plan.nodata);
    if (band->RasterIO(GF_Write, 0, 0, plan.width, plan.height, cells.data(), plan.width, plan.height, GDT_Float64, 0,
                       0, nullptr) != CE_None)
      throw std::runtime_error("cannot write " + name);
  }
}

std::string wktOf(int epsg) {
  OGRSpatialReference srs;
  srs.importFromEPSG(epsg);
  char* wkt = nullptr;
  srs.exportToWkt(&wkt);
  std::string s = wkt;
  CPLFree(wkt);
  return s;
}

}  // namespace rasterfixture
