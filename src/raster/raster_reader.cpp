#include "raster/raster_reader.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "raster/gdal_errors.h"

namespace raster {

struct RasterReader::Impl {
  GDALDatasetUniquePtr dataset;
  GDALRasterBand* band = nullptr;
};

RasterReader::RasterReader() = default;
RasterReader::~RasterReader() = default;
RasterReader::RasterReader(RasterReader&&) noexcept = default;
RasterReader& RasterReader::operator=(RasterReader&&) noexcept = default;

namespace {

std::string fmt(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// The band's nodata value as its cells read when converted to double.
double asBandValue(double nodata, GDALDataType type) {
  if (type == GDT_Float32 && std::isfinite(nodata) && std::fabs(nodata) <= std::numeric_limits<float>::max())
    return static_cast<double>(static_cast<float>(nodata));
  return nodata;
}

}  // namespace

RasterResult RasterReader::open(const std::string& name, const OpenOptions& options) {
  ensureGdalDrivers();
  impl_.reset();
  geo_ = RasterGeo{};
  name_ = name;
  GdalErrors errors;
  const std::string threads =
      "NUM_THREADS=" + (options.threads > 0 ? std::to_string(options.threads) : std::string("ALL_CPUS"));
  const char* openOptions[] = {threads.c_str(), nullptr};
  auto impl = std::make_unique<Impl>();
  impl->dataset.reset(GDALDataset::Open(name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
                                        nullptr, openOptions, nullptr));
  if (!impl->dataset)
    return RasterResult::failure(GRID_CANT_OPEN, name + ": " + errors.text("GDAL cannot open it as a raster"));
  GDALDataset& ds = *impl->dataset;
  const int bands = ds.GetRasterCount();
  if (options.band < 1 || options.band > bands)
    return RasterResult::failure(GRID_BAD_ARGUMENT, name + ": there is no band " + std::to_string(options.band) +
                                                        " (the file has " + std::to_string(bands) +
                                                        (bands == 1 ? " band)" : " bands)"));
  impl->band = ds.GetRasterBand(options.band);

  RasterGeo geo;
  geo.width = ds.GetRasterXSize();
  geo.height = ds.GetRasterYSize();
  double t[6];
  if (ds.GetGeoTransform(t) == CE_None) {
    std::copy(t, t + 6, geo.transform.begin());
    geo.hasTransform = true;
  } else {
    geo.transform = {0.0, 1.0, 0.0, static_cast<double>(geo.height), 0.0, -1.0};
  }
  const auto& g = geo.transform;
  if (g[2] != 0.0 || g[4] != 0.0)
    return RasterResult::failure(GRID_BAD_DATA, name + ": the raster is rotated or sheared (geotransform terms " +
                                                    fmt(g[2]) + " and " + fmt(g[4]) +
                                                    "); warp it north-up first (gdalwarp)");
  if (!(g[1] > 0.0) || !(g[5] < 0.0))
    return RasterResult::failure(GRID_BAD_DATA, name + ": the rows do not run north to south with columns west to "
                                                       "east (cell steps " + fmt(g[1]) + ", " + fmt(g[5]) +
                                                       "); warp it north-up first (gdalwarp)");
  if (std::fabs(g[1] + g[5]) > 1e-9 * g[1])
    return RasterResult::failure(GRID_BAD_DATA, name + ": the cells are not square (" + fmt(g[1]) + " by " +
                                                    fmt(-g[5]) +
                                                    "); the model needs one cell size: resample it first (gdalwarp -tr)");
  if (const OGRSpatialReference* srs = ds.GetSpatialRef(); srs != nullptr && !srs->IsEmpty()) {
    if (srs->IsGeographic() && !options.allowGeographic) {
      const char* crs = srs->GetName();
      return RasterResult::failure(
          GRID_BAD_DATA, name + ": the coordinate system" + (crs ? std::string(" '") + crs + "'" : std::string()) +
                             " is geographic, so cell sizes are degrees and slopes would be meaningless; reproject "
                             "it to metres first (gdalwarp -t_srs), or pass --allow-geographic");
    }
    char* wkt = nullptr;
    if (srs->exportToWkt(&wkt) == OGRERR_NONE && wkt != nullptr) geo.wkt = wkt;
    CPLFree(wkt);
  }
  int hasNodata = 0;
  const double nd = impl->band->GetNoDataValue(&hasNodata);
  if (hasNodata) geo.nodata = asBandValue(nd, impl->band->GetRasterDataType());
  geo_ = std::move(geo);
  impl_ = std::move(impl);
  return {};
}

int RasterReader::bandCount() const { return impl_ ? impl_->dataset->GetRasterCount() : 0; }

int RasterReader::blockRows() const {
  if (!impl_) return 0;
  int x = 0, y = 0;
  impl_->band->GetBlockSize(&x, &y);
  return y;
}

RasterResult RasterReader::readRows(int first, int count, double* dst, double outside) const {
  if (!impl_) return RasterResult::failure(GRID_CANT_OPEN, name_ + ": not open");
  const std::size_t width = static_cast<std::size_t>(geo_.width);
  const int from = std::max(first, 0);
  const int to = std::min(first + count, geo_.height);
  // Rows outside the raster: the halo beyond the edge.
  for (int r = first; r < std::min(from, first + count); ++r)
    std::fill_n(dst + static_cast<std::size_t>(r - first) * width, width, outside);
  for (int r = std::max(to, first); r < first + count; ++r)
    std::fill_n(dst + static_cast<std::size_t>(r - first) * width, width, outside);
  if (from >= to) return {};
  GdalErrors errors;
  double* at = dst + static_cast<std::size_t>(from - first) * width;
  const CPLErr e = impl_->band->RasterIO(GF_Read, 0, from, geo_.width, to - from, at, geo_.width, to - from,
                                         GDT_Float64, 0, 0, nullptr);
  if (e != CE_None)
    return RasterResult::failure(GRID_BAD_DATA, name_ + ": " + errors.text("GDAL could not read its cells"));
  return {};
}

void RasterReader::forgetBlocks() const {
  if (impl_) impl_->band->FlushCache(false);
}

RasterResult RasterReader::chooseNodata(double& value) const {
  NodataChooser chooser;
  const int stripe = 256;
  std::vector<double> rows(static_cast<std::size_t>(geo_.width) * stripe);
  for (int r = 0; r < geo_.height; r += stripe) {
    const int n = std::min(stripe, geo_.height - r);
    const RasterResult res = readRows(r, n, rows.data(), 0.0);
    if (!res.ok()) return res;
    chooser.see(rows.data(), static_cast<std::size_t>(geo_.width) * static_cast<std::size_t>(n));
  }
  value = chooser.value();
  return {};
}

void NodataChooser::see(const double* values, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    const double v = values[k];
    if (v > -9999.0) continue;  // the common case: above every candidate
    for (int c = 0; c < 4; ++c) taken_[c] = taken_[c] || v == kCandidates[c];
  }
}

double NodataChooser::value() const {
  for (int c = 0; c < 4; ++c)
    if (!taken_[c]) return kCandidates[c];
  return kCandidates[3];
}

bool gdalRecognises(const std::string& name) {
  ensureGdalDrivers();
  GdalErrors errors;  // identification failures are not errors
  GDALDriverH driver = GDALIdentifyDriverEx(name.c_str(), GDAL_OF_RASTER, nullptr, nullptr);
  if (driver == nullptr) return false;
  const std::string shortName = GDALGetDriverShortName(driver);
  return shortName != "AAIGrid" && shortName != "GSAG" && shortName != "GRASSASCIIGrid";
}

}  // namespace raster
