/*
 * Builds small rasters for the tests and reads them back through GDAL. The GeoTIFF helper turns a
 * frame into a plan and hands it to the general writer, while the ArcInfo helper formats the same
 * row-major cells as text without GDAL. Writing problems that are checked throw, whereas reading
 * problems are recorded as test failures. Both GDAL paths register the drivers first, so they can
 * be called in any order.
 */
#include "raster_fixture.h"

#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <stdexcept>

#include "test_util.h"

namespace rasterfixture {

void write(const std::string& name, const RasterPlan& plan, const std::vector<std::vector<double>>& values) {
  GDALAllRegister();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(plan.driver.c_str());
  if (driver == nullptr) throw std::runtime_error("no driver " + plan.driver);
  // The owning pointer closes the dataset on leaving the function, which flushes it, so the file
  // is complete only once write has returned.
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
      // The assignment also replaces the vector's size, so the given band must hold width x height
      // values: RasterIO reads that many from the bare pointer.
      cells = values[static_cast<std::size_t>(b)];
    } else {
      // Cell 3 of the second band (b = 1) gets 2 * 1000 + 3 = 2003, so a mixed-up band or cell
      // shows in the value.
      for (std::size_t k = 0; k < n; ++k) cells[k] = (b + 1) * 1000.0 + static_cast<double>(k);
    }
    GDALRasterBand* band = ds->GetRasterBand(b + 1);
    if (plan.nodata) band->SetNoDataValue(*plan.nodata);
    // The buffer is declared as Float64 whatever the band's type; GDAL converts when the plan asks
    // for Float32.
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
  // GDAL allocates the text and the caller frees it, which is why it is copied into the string
  // first.
  CPLFree(wkt);
  return s;
}

void writeGeoTiff(const std::string& name, const Frame& frame, const std::vector<double>& values) {
  RasterPlan plan = sized(frame.width, frame.height, frame.nodata);
  // The row step is negative because row 0 is the northernmost and y falls as rows go down.
  plan.transform = {frame.west, frame.cell, 0.0, frame.north, 0.0, -frame.cell};
  write(name, plan, {values});
}

void writeArcInfo(const std::string& name, const Frame& frame, const std::vector<double>& values) {
  const int w = frame.width, h = frame.height;
  testutil::Rows rows(h, std::vector<double>(w));
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) rows[r][c] = values[r * w + c];
  // The last argument is the south edge, not the north: 7 rows of 0.01 below north 45 give 44.93.
  testutil::writeText(name, testutil::arcInfoText(rows, frame.cell, frame.nodata, frame.west,
                                                  frame.north - h * frame.cell));
}

Raster readRaster(const std::string& name, int band) {
  GDALAllRegister();
  GDALDatasetUniquePtr ds(GDALDataset::Open(name.c_str(), GDAL_OF_RASTER));
  Raster r;
  if (!ds) {
    // ADD_FAILURE does not stop the test, so the caller carries on with an empty Raster.
    ADD_FAILURE() << "cannot open " << name;
    return r;
  }
  ds->GetGeoTransform(r.transform.data());
  if (const OGRSpatialReference* srs = ds->GetSpatialRef()) {
    char* wkt = nullptr;
    srs->exportToWkt(&wkt);
    r.wkt = wkt;
    CPLFree(wkt);
  }
  r.width = ds->GetRasterXSize();
  r.height = ds->GetRasterYSize();
  GDALRasterBand* b = ds->GetRasterBand(band);
  r.type = b->GetRasterDataType();
  // The flag tells a band without nodata from one whose nodata is a real number; without it the
  // optional stays empty.
  int has = 0;
  const double nd = b->GetNoDataValue(&has);
  if (has) r.nodata = nd;
  r.cells.resize(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height));
  // RasterIO gives the stored values, with no scale, offset or mask applied.
  EXPECT_EQ(b->RasterIO(GF_Read, 0, 0, r.width, r.height, r.cells.data(), r.width, r.height, GDT_Float64, 0, 0,
                        nullptr),
            CE_None);
  if (const GDALColorTable* t = b->GetColorTable())
    for (int k = 0; k < t->GetColorEntryCount(); ++k) {
      const GDALColorEntry* e = t->GetColorEntry(k);
      r.colours.push_back({e->c1, e->c2, e->c3, e->c4});
    }
  if (char** names = b->GetCategoryNames())
    for (int k = 0; names[k] != nullptr; ++k) r.categories.emplace_back(names[k]);
  return r;
}

}  // namespace rasterfixture
