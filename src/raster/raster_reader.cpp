/*
 * Opens one band of a GDAL raster, checks that its geometry and values are usable, and delivers
 * windows of its rows as doubles. Opening builds the georeferencing and the band's state aside and
 * adopts them only once every check has passed. Row reads fill what lies beyond the raster and
 * pass the rest to one private routine, which applies scale, nodata and mask; the nodata search
 * uses it too. A masked band needs a nodata value, chosen or given, between opening and reading.
 */
#include "raster/raster_reader.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "raster/crs_units.h"
#include "raster/gdal_errors.h"

namespace raster {

// What an open reader holds of GDAL. The dataset owns the band, so the band pointer is good only
// as long as the dataset lives. A band has rawNodata or is masked, never both.
struct RasterReader::Impl {
  GDALDatasetUniquePtr dataset;
  GDALRasterBand* band = nullptr;
  bool scaled = false;  // cells are raw * scale + offset
  double scale = 1.0;
  double offset = 0.0;
  std::optional<double> rawNodata;  // the band's nodata value in raw cell values
  bool masked = false;              // no nodata value, and a mask with invalid cells
};

// Defaulted here and not in the header because unique_ptr needs the complete Impl to destroy it. A
// reader that was moved from has no impl_ and answers as one that is not open.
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
  // The old state goes first, so after a failed open the reader is closed and does not still serve
  // the previous file. The name is set before the checks, for later "not open" messages.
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
    // The top edge is put at the height, so that the lower-left corner comes out as 0, 0: with 50
    // rows, 50 - 50 * 1 = 0.
    geo.transform = {0.0, 1.0, 0.0, static_cast<double>(geo.height), 0.0, -1.0};
  }
  const auto& g = geo.transform;
  if (g[2] != 0.0 || g[4] != 0.0)
    return RasterResult::failure(GRID_BAD_DATA, name + ": the raster is rotated or sheared (geotransform terms " +
                                                    fmt(g[2]) + " and " + fmt(g[4]) +
                                                    "); warp it north-up first (gdalwarp)");
  // Written as negated comparisons so that a NaN step is refused too.
  if (!(g[1] > 0.0) || !(g[5] < 0.0))
    return RasterResult::failure(GRID_BAD_DATA, name + ": the rows do not run north to south with columns west to "
                                                       "east (cell steps " + fmt(g[1]) + ", " + fmt(g[5]) +
                                                       "); warp it north-up first (gdalwarp)");
  // g[5] is negative here, so the sum is the difference of the sides. For 30 by 30.00000001 it is
  // 1e-8, within the limit of 3e-8; 30 by 30.001 is refused.
  if (std::fabs(g[1] + g[5]) > 1e-9 * g[1])
    return RasterResult::failure(GRID_BAD_DATA, name + ": the cells are not square (" + fmt(g[1]) + " by " +
                                                    fmt(-g[5]) +
                                                    "); the model needs one cell size: resample it first (gdalwarp -tr)");
  if (const OGRSpatialReference* srs = ds.GetSpatialRef(); srs != nullptr && !srs->IsEmpty()) {
    char* wkt = nullptr;
    if (srs->exportToWkt(&wkt) == OGRERR_NONE && wkt != nullptr) geo.wkt = wkt;
    CPLFree(wkt);
    if (srs->IsGeographic() && !options.allowGeographic) {
      const char* crs = srs->GetName();
      return RasterResult::failure(GRID_BAD_DATA, geographicRefusal(name, crs ? crs : ""));
    }
  }
  const GDALDataType type = impl->band->GetRasterDataType();
  if (GDALDataTypeIsComplex(type))
    return RasterResult::failure(GRID_BAD_DATA, name + ": band " + std::to_string(options.band) + " holds complex numbers (" +
                                                    GDALGetDataTypeName(type) +
                                                    "); the model needs real values: convert it first (gdal_translate, "
                                                    "gdal_calc.py)");
  int hasScale = 0, hasOffset = 0;
  const double scale = impl->band->GetScale(&hasScale);
  const double offset = impl->band->GetOffset(&hasOffset);
  // A scale of 0 would turn every cell into the offset.
  if ((hasScale && (!std::isfinite(scale) || scale == 0.0)) || (hasOffset && !std::isfinite(offset)))
    return RasterResult::failure(GRID_BAD_DATA, name + ": band " + std::to_string(options.band) + " has the scale " +
                                                    fmt(hasScale ? scale : 1.0) + " and offset " +
                                                    fmt(hasOffset ? offset : 0.0) +
                                                    "; its values cannot be read with them");
  if (hasScale) impl->scale = scale;
  if (hasOffset) impl->offset = offset;
  // A declared scale of 1 with offset 0 counts as unscaled, which spares read() the pass over the
  // cells.
  impl->scaled = impl->scale != 1.0 || impl->offset != 0.0;
  int hasNodata = 0;
  const double nd = impl->band->GetNoDataValue(&hasNodata);
  if (hasNodata) {
    impl->rawNodata = asBandValue(nd, type);
    // The same formula as for the cells: raw -9999 with scale 0.1 and offset 100 becomes -899.9.
    // The raw value is kept as well, because read() compares before scaling.
    geo.nodata = impl->scaled ? *impl->rawNodata * impl->scale + impl->offset : *impl->rawNodata;
  } else {
    // The mask matters only without a nodata value; otherwise the comparison in read() finds the
    // invalid cells.
    impl->masked = impl->band->GetMaskFlags() != GMF_ALL_VALID;
  }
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
  // The part inside the raster is from .. to - 1. With 10 rows, first = -2 and count = 5 give 0 ..
  // 2: two rows are filled with `outside` and the read starts at the third row of dst. The bounds
  // of both loops keep a window that lies wholly outside within dst.
  const int from = std::max(first, 0);
  const int to = std::min(first + count, geo_.height);
  // Rows outside the raster: the halo beyond the edge.
  for (int r = first; r < std::min(from, first + count); ++r)
    std::fill_n(dst + static_cast<std::size_t>(r - first) * width, width, outside);
  for (int r = std::max(to, first); r < first + count; ++r)
    std::fill_n(dst + static_cast<std::size_t>(r - first) * width, width, outside);
  // Comes before the mask check, so a window wholly outside the raster succeeds even when no
  // nodata value is chosen yet.
  if (from >= to) return {};
  if (impl_->masked && !geo_.nodata)
    return RasterResult::failure(GRID_BAD_ARGUMENT, name_ + ": a masked band is read only once its nodata value is chosen");
  return read(from, to, dst + static_cast<std::size_t>(from - first) * width, false);
}

// Rows from .. to - 1 as doubles at `at`, scaled, nodata and masked cells as
// geo_.nodata; for the chooser, masked cells read as +infinity, above every value
// it looks at.
RasterResult RasterReader::read(int from, int to, double* at, bool forChooser) const {
  const Impl& im = *impl_;
  GdalErrors errors;
  const int rows = to - from;
  // The buffer has as many columns and rows as the window, so GDAL converts the type but does not
  // resample.
  const CPLErr e = im.band->RasterIO(GF_Read, 0, from, geo_.width, rows, at, geo_.width, rows, GDT_Float64, 0, 0,
                                     nullptr);
  if (e != CE_None)
    return RasterResult::failure(GRID_BAD_DATA, name_ + ": " + errors.text("GDAL could not read its cells"));
  const std::size_t n = static_cast<std::size_t>(geo_.width) * static_cast<std::size_t>(rows);
  if (im.masked) {
    std::vector<unsigned char> valid(n);
    if (im.band->GetMaskBand()->RasterIO(GF_Read, 0, from, geo_.width, rows, valid.data(), geo_.width, rows,
                                         GDT_Byte, 0, 0, nullptr) != CE_None)
      return RasterResult::failure(GRID_BAD_DATA, name_ + ": " + errors.text("GDAL could not read its mask"));
    // During the search geo_.nodata may still be empty and must not be dereferenced.
    const double maskedValue = forChooser ? std::numeric_limits<double>::infinity() : *geo_.nodata;
    for (std::size_t k = 0; k < n; ++k) {
      if (valid[k] == 0) at[k] = maskedValue;
      else if (im.scaled) at[k] = at[k] * im.scale + im.offset;
    }
    return {};
  }
  // Nothing to do: nodata cells already equal geo_.nodata, which is the raw value for an unscaled
  // band.
  if (!im.scaled) return {};
  if (im.rawNodata) {
    const double raw = *im.rawNodata;
    const double nodata = *geo_.nodata;
    const bool nanNodata = std::isnan(raw);
    for (std::size_t k = 0; k < n; ++k) {
      // Nodata cells get the stored value instead of a computed one, so callers can compare
      // exactly. NaN equals nothing, itself included, hence the separate test.
      if (at[k] == raw || (nanNodata && std::isnan(at[k]))) at[k] = nodata;
      else at[k] = at[k] * im.scale + im.offset;
    }
  } else {
    for (std::size_t k = 0; k < n; ++k) at[k] = at[k] * im.scale + im.offset;
  }
  return {};
}

void RasterReader::forgetBlocks() const {
  if (impl_) impl_->band->FlushCache(false);
}

RasterResult RasterReader::chooseNodata(double& value) {
  if (!impl_) return RasterResult::failure(GRID_CANT_OPEN, name_ + ": not open");
  NodataChooser chooser;
  // Stripes bound the memory to 256 rows of doubles; a raster of 600 rows is read as 256, 256 and
  // 88.
  const int stripe = 256;
  std::vector<double> rows(static_cast<std::size_t>(geo_.width) * stripe);
  for (int r = 0; r < geo_.height; r += stripe) {
    const int n = std::min(stripe, geo_.height - r);
    const RasterResult res = read(r, r + n, rows.data(), true);
    if (!res.ok()) return res;
    chooser.see(rows.data(), static_cast<std::size_t>(geo_.width) * static_cast<std::size_t>(n));
  }
  value = chooser.value();
  // A nodata value that is already set stays, whether the band's own or one from useNodata().
  if (!geo_.nodata) geo_.nodata = value;
  return {};
}

// The band's own nodata value wins and the call is then ignored. Otherwise the new value replaces
// an earlier one, chosen or given.
void RasterReader::useNodata(double value) {
  if (impl_ && !impl_->rawNodata) geo_.nodata = value;
}

bool RasterReader::masked() const { return impl_ && impl_->masked; }

void NodataChooser::see(const double* values, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    const double v = values[k];
    // Holds only while -9999 is the highest candidate. The +infinity of masked cells leaves here;
    // NaN goes on but equals no candidate.
    if (v > -9999.0) continue;  // the common case: above every candidate
    for (int c = 0; c < 4; ++c) taken_[c] = taken_[c] || v == kCandidates[c];
  }
}

// The order of the candidates is the order of preference: if cells hold -9999 and -32768, the
// result is -1e38.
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
  // These drivers read text grids, GRASS ASCII grids among them, so a file they claim is reported
  // as not recognised.
  return shortName != "AAIGrid" && shortName != "GSAG" && shortName != "GRASSASCIIGrid";
}

}  // namespace raster
