// Rasters read as GDAL means them and written only where their values fit, through
// terrastab-ops: a band's scale and offset, a mask band as nodata, complex bands
// refused; drivers that cannot hold Float64 cells and --cog with another name or
// driver refused before any work; a geographic .prj beside a text grid refused like
// a GeoTIFF's; validate counting the features it cannot place. Every case checks
// the status, the message, the files left and that the inputs are unchanged.
#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "raster_fixture.h"
#include "test_util.h"

using testutil::listing;
using testutil::readText;
using testutil::TempDir;
using testutil::writeText;

namespace {

const std::string kOps = TERRASTAB_OPS_EXE;
constexpr int W = 9, H = 7;
constexpr double kCell = 10.0, kWest = 600000.0, kNorth = 5100000.0;

testutil::Output ops(std::vector<std::string> args) {
  args.insert(args.begin(), kOps);
  return testutil::run(args);
}

// A rippled slope, in raw Int16 steps: elevation = raw * 0.1 + 100.
std::vector<double> rawCells() {
  std::vector<double> raw(W * H);
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < W; ++c) raw[r * W + c] = std::round(40.0 * r + 13.0 * c + 25.0 * std::sin(c * 0.9 + r));
  return raw;
}

// One band through GDAL's C++ API, with what the case needs set on it.
struct BandPlan {
  GDALDataType type = GDT_Float64;
  std::vector<double> cells;
  std::optional<double> nodata;
  std::optional<double> scale, offset;
  std::vector<unsigned char> mask;  // a per-dataset mask when not empty (0: masked)
  int epsg = 32633;
};

void writeBand(const std::string& name, const BandPlan& p) {
  GDALAllRegister();
  GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
  char** options = nullptr;
  GDALDatasetUniquePtr ds(gtiff->Create(name.c_str(), W, H, 1, p.type, options));
  ASSERT_TRUE(ds);
  double t[6] = {kWest, kCell, 0.0, kNorth, 0.0, -kCell};
  ds->SetGeoTransform(t);
  OGRSpatialReference srs;
  srs.importFromEPSG(p.epsg);
  ds->SetSpatialRef(&srs);
  GDALRasterBand* band = ds->GetRasterBand(1);
  if (p.nodata) band->SetNoDataValue(*p.nodata);
  if (p.scale) band->SetScale(*p.scale);
  if (p.offset) band->SetOffset(*p.offset);
  std::vector<double> cells = p.cells;
  ASSERT_EQ(band->RasterIO(GF_Write, 0, 0, W, H, cells.data(), W, H, GDT_Float64, 0, 0, nullptr), CE_None);
  if (!p.mask.empty()) {
    CPLSetConfigOption("GDAL_TIFF_INTERNAL_MASK", "YES");
    ASSERT_EQ(band->CreateMaskBand(GMF_PER_DATASET), CE_None);
    std::vector<unsigned char> mask = p.mask;
    for (unsigned char& m : mask) m = m ? 255 : 0;
    ASSERT_EQ(band->GetMaskBand()->RasterIO(GF_Write, 0, 0, W, H, mask.data(), W, H, GDT_Byte, 0, 0, nullptr),
              CE_None);
    CPLSetConfigOption("GDAL_TIFF_INTERNAL_MASK", nullptr);
  }
}

// Every file of a folder and its bytes, to show that inputs are left as they were.
std::map<std::string, std::string> contents(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : listing(dir.path())) files[name] = readText(dir.file(name));
  return files;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// An Int16 DEM with scale 0.1 and offset 100 has the slopes of the Float64 DEM of
// its scaled values, nodata where its raw cells hold the raw nodata value; a DEM
// without nodata whose mask band hides zeros has the slopes of the DEM with nodata
// in those cells (no cliff at the masked zeros), whether it is streamed or read whole.
TEST(RasterMeaning, ScaleOffsetAndMaskBandsReadAsGdalMeansThem) {
  TempDir in, out;
  const std::vector<double> raw = rawCells();
  std::vector<double> withNodata = raw;
  withNodata[3 * W + 4] = -32768.0;
  // The reference holds the scaled nodata value, computed as the reader scales.
  const double scaledNd = -32768.0 * 0.1 + 100.0;
  std::vector<double> scaled(W * H), scaledNodata(W * H);
  for (int k = 0; k < W * H; ++k) {
    scaled[k] = raw[k] * 0.1 + 100.0;
    scaledNodata[k] = withNodata[k] == -32768.0 ? scaledNd : withNodata[k] * 0.1 + 100.0;
  }
  writeBand(in.file("int16.tif"), {GDT_Int16, withNodata, -32768.0, 0.1, 100.0});
  writeBand(in.file("int16_plain.tif"), {GDT_Int16, raw, std::nullopt, 0.1, 100.0});
  writeBand(in.file("f64.tif"), {GDT_Float64, scaledNodata, scaledNd});
  writeBand(in.file("f64_plain.tif"), {GDT_Float64, scaled, std::nullopt});
  // Masked zeros: three cells hold 0 and are hidden by the mask.
  std::vector<double> zeros = scaled, holes = scaled;
  std::vector<unsigned char> valid(W * H, 1);
  for (int k : {2 * W + 2, 2 * W + 3, 5 * W + 6}) {
    zeros[k] = 0.0;
    holes[k] = -9999.0;
    valid[k] = 0;
  }
  writeBand(in.file("masked.tif"), {GDT_Float64, zeros, std::nullopt, std::nullopt, std::nullopt, valid});
  writeBand(in.file("holes.tif"), {GDT_Float64, holes, -9999.0});
  const auto inputs = contents(in);

  struct Pair {
    const char* what;
    std::string input, reference;
  };
  const std::vector<Pair> pairs = {
      {"scaled with nodata", in.file("int16.tif"), in.file("f64.tif")},
      {"scaled without nodata", in.file("int16_plain.tif"), in.file("f64_plain.tif")},
      {"masked zeros", in.file("masked.tif"), in.file("holes.tif")},
  };
  // A raster output streams a band with nodata; a text output reads it whole.
  for (const Pair& p : pairs) {
    for (const char* op : {"slope", "curvature", "area"}) {
      for (const char* ext : {".tif", ".asc"}) {
        SCOPED_TRACE(std::string(p.what) + ", " + op + ", " + ext);
        const std::string a = out.file(std::string("a") + ext), b = out.file(std::string("b") + ext);
        const testutil::Output ra = ops({op, p.input, "-q", "-o", a}), rb = ops({op, p.reference, "-q", "-o", b});
        ASSERT_EQ(ra.status, 0) << ra.err;
        ASSERT_EQ(rb.status, 0) << rb.err;
        EXPECT_EQ(ra.err, "");
        if (std::string(ext) == ".asc") {
          EXPECT_EQ(readText(a), readText(b));
        } else {
          const rasterfixture::Raster ga = rasterfixture::readRaster(a), gb = rasterfixture::readRaster(b);
          ASSERT_EQ(ga.cells.size(), gb.cells.size());
          EXPECT_EQ(ga.nodata, gb.nodata);
          for (std::size_t k = 0; k < ga.cells.size(); ++k)
            EXPECT_TRUE(sameBits(ga.cells[k], gb.cells[k])) << "cell " << k << ": " << ga.cells[k] << " vs "
                                                            << gb.cells[k];
        }
        for (const std::string& f : listing(out.path())) std::remove(out.file(f).c_str());
      }
    }
  }
  // The masked zeros are no cliff: the masked cells' neighbours keep their gentle slopes.
  ASSERT_EQ(ops({"slope", in.file("masked.tif"), "-q", "-o", out.file("s.tif")}).status, 0);
  const rasterfixture::Raster s = rasterfixture::readRaster(out.file("s.tif"));
  ASSERT_TRUE(s.nodata);
  for (std::size_t k = 0; k < s.cells.size(); ++k)
    if (s.cells[k] != *s.nodata) EXPECT_LT(s.cells[k], 1.0) << "cell " << k;
  EXPECT_EQ(s.cells[2 * W + 2], *s.nodata);
  std::remove(out.file("s.tif").c_str());
  std::remove(out.file("s.tif.aux.xml").c_str());
  // The scaled DEM read as text: its elevations, not its raw integers.
  ASSERT_EQ(ops({"convert", in.file("int16.tif"), "-q", "-o", out.file("e.asc")}).status, 0);
  const std::string text = readText(out.file("e.asc"));
  EXPECT_NE(text.find("\n100\t103.3\t105\t"), std::string::npos) << text.substr(0, 400);
  std::remove(out.file("e.asc").c_str());
  std::remove(out.file("e.prj").c_str());
  std::remove(out.file("e.asc.aux.xml").c_str());
  EXPECT_EQ(contents(in), inputs);
  EXPECT_EQ(listing(out.path()), std::vector<std::string>{});
}

// Refusals before any work: nothing written, the inputs as they were.
TEST(RasterMeaning, WhatCannotBeReadOrHeldIsRefusedBeforeAnyWork) {
  TempDir in, out;
  const std::vector<double> raw = rawCells();
  writeBand(in.file("dem.tif"), {GDT_Float64, raw, -9999.0});
  writeBand(in.file("complex.tif"), {GDT_CFloat64, raw, std::nullopt});
  writeBand(in.file("cint.tif"), {GDT_CInt16, raw, -9999.0});
  rasterfixture::writeArcInfo(in.file("geo.asc"), {W, H, 0.01, 10.0, 45.0, -9999.0}, raw);
  writeText(in.file("geo.prj"), "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,"
                                "298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]\n");
  const auto inputs = contents(in);
  const std::string dem = in.file("dem.tif");
  const std::string png =
      "the GDAL driver PNG cannot hold Float64 or Float32 cells (it writes Byte UInt16), so the values would be lost";
  struct Row {
    std::string what;
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const std::vector<Row> rows = {
      {"complex band", {"slope", in.file("complex.tif"), "-o", out.file("o.tif")}, 23,
       "complex.tif: band 1 holds complex numbers (CFloat64)"},
      {"complex integers", {"area", in.file("cint.tif"), "-o", out.file("o.tif")}, 23, "holds complex numbers (CInt16)"},
      {"PNG", {"slope", dem, "--output-format", "PNG", "-o", out.file("o.png")}, 2, "the output " + out.file("o.png") + ": " + png},
      {"PNG, Float32", {"slope", dem, "--float32", "--output-format", "PNG", "-o", out.file("o.png")}, 2,
       "cannot hold Float64 or Float32 cells"},
      {"JPEG", {"area", dem, "--output-format", "JPEG", "-o", out.file("o.jpg")}, 2, "the GDAL driver JPEG cannot hold"},
      {"GIF", {"remove-sinks", dem, "--output-format", "GIF", "-o", out.file("q.gif")}, 2,
       "the GDAL driver GIF cannot hold"},
      {"BMP", {"curvature", dem, "--output-format", "BMP", "-o", out.file("o.bmp")}, 2, "the GDAL driver BMP cannot hold"},
      {"--cog with .asc", {"slope", dem, "--cog", "-o", out.file("x.asc")}, 2,
       "--cog writes a Cloud-Optimized GeoTIFF, which the output " + out.file("x.asc") + " would not be named as"},
      {"--cog with ENVI", {"slope", dem, "--cog", "--output-format", "ENVI", "-o", out.file("x.tif")}, 2,
       "--cog writes a Cloud-Optimized GeoTIFF, not ENVI; drop one of them"},
      {"--cog with arcinfo", {"slope", dem, "--cog", "--output-format", "arcinfo", "-o", out.file("x.tif")}, 2,
       "not arcinfo"},
      {"geographic .prj", {"slope", in.file("geo.asc"), "-o", out.file("s.asc")}, 23,
       in.file("geo.asc") + ": the coordinate system 'WGS 84' is geographic, so cell sizes are degrees"},
      {"geographic .prj to a raster", {"slope", in.file("geo.asc"), "-o", out.file("s.tif")}, 23, "--allow-geographic"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<std::string> args = r.args;
    args.push_back("-q");  // the reason is never hidden
    const testutil::Output got = ops(args);
    EXPECT_EQ(got.status, r.status) << got.err;
    EXPECT_NE(got.err.find(r.says), std::string::npos) << got.err;
    EXPECT_EQ(std::count(got.err.begin(), got.err.end(), '\n'), 1) << got.err;
    EXPECT_EQ(listing(out.path()), std::vector<std::string>{}) << got.err;
    EXPECT_EQ(contents(in), inputs);
  }
  // The neighbours that are fine: AAIGrid (Float32 and text), --cog with a .tif name or
  // with --output-format GTiff, a geographic .prj when it is asked for.
  const std::vector<std::vector<std::string>> fine = {
      {"slope", dem, "-q", "--output-format", "AAIGrid", "-o", out.file("o.txt")},
      {"slope", dem, "-q", "--cog", "-o", out.file("c.tif")},
      {"slope", dem, "-q", "--cog", "--output-format", "GTiff", "-o", out.file("d.tif")},
      {"slope", in.file("geo.asc"), "-q", "--allow-geographic", "-o", out.file("s.asc")},
  };
  for (const auto& args : fine) {
    const testutil::Output got = ops(args);
    EXPECT_EQ(got.status, 0) << args.back() << ": " << got.err;
  }
  EXPECT_EQ(contents(in), inputs);
}

// Features validate cannot place are counted by kind, on standard error and in
// the counts it prints, and left out of the mask.
TEST(RasterMeaning, ValidateCountsTheFeaturesItCannotPlace) {
  TempDir in;
  std::vector<double> q(W * H);
  for (int k = 0; k < W * H; ++k) q[k] = -2.0 + 0.05 * k;
  writeBand(in.file("q.tif"), {GDT_Float64, q, -9999.0});
  {
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
    ASSERT_NE(driver, nullptr);
    GDALDatasetUniquePtr ds(driver->Create(in.file("inv.gpkg").c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    ASSERT_TRUE(ds);
    OGRSpatialReference utm;
    utm.importFromEPSG(32633);
    OGRLayer* layer = ds->CreateLayer("scars", &utm, wkbUnknown, nullptr);
    ASSERT_NE(layer, nullptr);
    auto add = [&](const char* wkt) {
      OGRFeature f(layer->GetLayerDefn());
      if (wkt != nullptr) {
        OGRGeometry* g = nullptr;
        ASSERT_EQ(OGRGeometryFactory::createFromWkt(wkt, &utm, &g), OGRERR_NONE) << wkt;
        f.SetGeometryDirectly(g);
      }
      ASSERT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
    };
    add("POLYGON ((600012 5099988, 600038 5099988, 600038 5099962, 600012 5099962, 600012 5099988))");
    add(nullptr);
    add(nullptr);
    add("POLYGON EMPTY");
    add("POLYGON ((600012 5099988, 2e12 5099988, 600038 5099962, 600012 5099988))");
    add("POINT (600015 -1e13)");
    add("POINT (600045 5099985)");
    // In longitude and latitude, beyond any range before its transformation.
    OGRSpatialReference lonLat;
    lonLat.importFromEPSG(4326);
    lonLat.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    OGRLayer* heads = ds->CreateLayer("heads", &lonLat, wkbPoint, nullptr);
    ASSERT_NE(heads, nullptr);
    OGRFeature f(heads->GetLayerDefn());
    f.SetGeometryDirectly(new OGRPoint(1e13, 45.0));
    ASSERT_EQ(heads->CreateFeature(&f), OGRERR_NONE);
  }
  const auto inputs = contents(in);
  const testutil::Output got = ops({"validate", in.file("q.tif"), "--inventory", in.file("inv.gpkg"), "-q", "--report",
                                    in.file("report.csv")});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_NE(got.err.find(in.file("inv.gpkg") + ": 6 features cannot be placed and are left out: 2 without a "
                                               "geometry, 1 with an empty geometry, 3 with coordinates beyond +-1e12 "
                                               "or not finite"),
            std::string::npos)
      << got.err;
  auto countOf = [&](const std::string& what) {
    const std::size_t at = got.out.find(what);
    if (at == std::string::npos) return std::string("(absent)");
    const std::string line = got.out.substr(at, got.out.find('\n', at) - at);
    return line.substr(line.find_last_of(' ') + 1);
  };
  EXPECT_EQ(countOf("inventory features without a geometry"), "2") << got.out;
  EXPECT_EQ(countOf("inventory features with an empty geometry"), "1") << got.out;
  EXPECT_EQ(countOf("inventory features out of range"), "3") << got.out;
  EXPECT_EQ(countOf("landslide cells (on valid cells)"), "10") << got.out;  // 3 x 3 cells and one point
  auto after = contents(in);
  after.erase("report.csv");
  EXPECT_EQ(after, inputs);
}
