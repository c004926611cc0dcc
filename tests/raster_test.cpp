// The raster layer: round trips through GDAL keep the georeferencing and every bit
// of the cells; refusals come with one line and their status and leave nothing;
// windows of rows, stripes, orientation of Surfer grids, text grid detection.
#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <random>
#include <string>
#include <vector>

#include "raster/crs_units.h"
#include "raster/grid_raster.h"
#include "raster/prj_file.h"
#include "raster/raster_reader.h"
#include "raster/raster_writer.h"
#include "raster/text_grid.h"
#include "raster_fixture.h"
#include "test_util.h"

using raster::RasterGeo;
using raster::RasterReader;
using raster::RasterResult;
using raster::RasterWriter;
using testutil::listing;
using testutil::TempDir;

namespace {

// The same seed gives the same cells, so a failing run can be repeated. The values lie from -500
// up to 3000 and therefore can't equal the -9999 nodata used by the tests. They are random doubles
// that in general have no exact float, so a detour through single precision would show.
std::vector<double> randomCells(std::size_t n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-500.0, 3000.0);
  std::vector<double> v(n);
  for (double& x : v) x = u(gen);
  return v;
}

// Compares the bytes, which is stricter than ==: 0.0 and -0.0 differ here, and a NaN equals a NaN
// of the same bits.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What a raster file holds as GDAL itself reports it. The defaults are what a caller gets for a
// file that doesn't open: no cells, an empty driver name and GDT_Unknown.
struct Opened {
  RasterGeo geo;
  std::vector<double> cells;
  std::string driver;
  int overviews = 0;
  std::string layout;
  GDALDataType type = GDT_Unknown;
};

// Reads a file back with plain GDAL calls and not with RasterReader, so that an error made the
// same way in the project's reader and writer can't cancel out. Bands count from 1, as in GDAL.
Opened openWithGdal(const std::string& name, int band = 1) {
  GDALAllRegister();
  // The unique pointer closes the dataset at return. What the caller needs is therefore copied
  // into o first; the band and the metadata strings belong to the dataset.
  GDALDatasetUniquePtr ds(GDALDataset::Open(name.c_str(), GDAL_OF_RASTER));
  Opened o;
  if (!ds) return o;
  o.geo.width = ds->GetRasterXSize();
  o.geo.height = ds->GetRasterYSize();
  double t[6];
  // GDAL answers with an error code when the file has no geotransform, and the transform in o then
  // stays at its default.
  if (ds->GetGeoTransform(t) == CE_None) {
    std::copy(t, t + 6, o.geo.transform.begin());
    o.geo.hasTransform = true;
  }
  // exportToWkt allocates the text and leaves it to the caller, hence the CPLFree once it has been
  // copied into o.geo.wkt.
  if (const OGRSpatialReference* srs = ds->GetSpatialRef()) {
    char* wkt = nullptr;
    srs->exportToWkt(&wkt);
    o.geo.wkt = wkt;
    CPLFree(wkt);
  }
  GDALRasterBand* b = ds->GetRasterBand(band);
  // GetNoDataValue returns a number even when the band has no nodata value. The flag tells the two
  // cases apart, and without one o.geo.nodata stays empty.
  int has = 0;
  const double nd = b->GetNoDataValue(&has);
  if (has) o.geo.nodata = nd;
  // Both factors are widened before the multiplication, so the product isn't formed in int.
  o.cells.resize(static_cast<std::size_t>(o.geo.width) * static_cast<std::size_t>(o.geo.height));
  // Asking for GDT_Float64 lets GDAL convert from the band's own type. The two zero spacings pack
  // the cells without gaps, so column c of row r lands at r * width + c.
  EXPECT_EQ(b->RasterIO(GF_Read, 0, 0, o.geo.width, o.geo.height, o.cells.data(), o.geo.width, o.geo.height,
                        GDT_Float64, 0, 0, nullptr),
            CE_None);
  o.driver = ds->GetDriver()->GetDescription();
  o.overviews = b->GetOverviewCount();
  // The item is null for a file without a declared layout, and o.layout then stays empty.
  if (const char* layout = ds->GetMetadataItem("LAYOUT", "IMAGE_STRUCTURE")) o.layout = layout;
  o.type = b->GetRasterDataType();
  return o;
}

}  // namespace

// Goes file to Grid to file, then looks at the result with openWithGdal. The comparisons are exact
// because nothing on the way should round: the georeferencing is copied and the cells stay
// doubles.
TEST(Raster, GeoTiffRoundTripKeepsCoordinateSystemGeotransformNodataAndEveryBit) {
  TempDir dir;
  const unsigned seed = 20261217;
  SCOPED_TRACE("seed " + std::to_string(seed));
  rasterfixture::RasterPlan plan = rasterfixture::sized(37, 23, -9999.0);
  // GDAL's order: west edge, cell width, row rotation, north edge, column rotation, negative cell
  // height. The fractions are quarters and halves, which binary doubles hold exactly, so the south
  // edge 5123456.75 - 57.5 = 5123399.25 can be compared with ==.
  plan.transform = {512345.25, 2.5, 0.0, 5123456.75, 0.0, -2.5};
  std::vector<double> cells = randomCells(37 * 23, seed);
  // One cell holds the nodata value. With 37 columns, index 5 is column 5 of row 0, the cell that
  // isValid(5, 0, 0) asks about below.
  cells[5] = -9999.0;
  const std::string in = dir.file("in.tif"), out = dir.file("out.tif");
  rasterfixture::write(in, plan, {cells});

  Grid grid;
  RasterGeo geo;
  ASSERT_TRUE(raster::readGridField(in, {}, grid, 0, geo).ok());
  EXPECT_EQ(grid.ncols(), 37);
  EXPECT_EQ(grid.nrows(), 23);
  EXPECT_EQ(grid.xllcorner, 512345.25);
  EXPECT_EQ(grid.cellsize, 2.5);
  EXPECT_EQ(grid.yllcorner, 5123456.75 - 23 * 2.5);  // top - nrows * cellsize
  EXPECT_EQ(grid.nodata, -9999.0);
  EXPECT_EQ(grid.isValid(5, 0, 0), 0);
  // ASSERT stops at the first differing cell; EXPECT could print up to 851 failures for one cause.
  for (std::size_t k = 0; k < cells.size(); ++k) ASSERT_TRUE(sameBits(grid.data(0)[k], cells[k])) << k;

  // The false says that the Grid's first row is the northern one, so the rows go out in the order
  // they are stored.
  const RasterResult w = raster::writeGridField(grid, 0, false, out, geo, {});
  ASSERT_TRUE(w.ok()) << w.message;
  const Opened back = openWithGdal(out);
  EXPECT_EQ(back.geo.transform, plan.transform);
  EXPECT_EQ(back.geo.wkt, rasterfixture::wktOf(32633));
  ASSERT_TRUE(back.geo.nodata.has_value());
  EXPECT_EQ(*back.geo.nodata, -9999.0);
  EXPECT_EQ(back.type, GDT_Float64);
  for (std::size_t k = 0; k < cells.size(); ++k) ASSERT_TRUE(sameBits(back.cells[k], cells[k])) << k;
  // The exact listing also shows that no temporary or side file stays behind.
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"in.tif", "out.tif"}));

  // Float32: half the size, each cell the float nearest to the double.
  raster::WriteOptions f32;
  // Besides the type on disk, the check below pins the rounding: a cell must come back as the
  // double of its nearest float. The nodata cell survives unchanged, as -9999 has an exact float.
  f32.float32 = true;
  ASSERT_TRUE(raster::writeGridField(grid, 0, false, dir.file("f32.tif"), geo, f32).ok());
  const Opened half = openWithGdal(dir.file("f32.tif"));
  EXPECT_EQ(half.type, GDT_Float32);
  for (std::size_t k = 0; k < cells.size(); ++k)
    ASSERT_EQ(half.cells[k], static_cast<double>(static_cast<float>(cells[k]))) << k;
}

TEST(Raster, WritingOverAFileKeepsItAsOld) {
  TempDir dir;
  const std::string out = dir.file("out.tif");
  // Plain text stands in for the earlier file, so its bytes can be recognised again under the .old
  // name.
  testutil::writeText(out, "previous");
  Grid grid(4, 3, 0.0, 0.0, 1.0, -9999.0, 1);
  grid.fill(7.0, 0);
  ASSERT_TRUE(raster::writeGridField(grid, 0, false, out, raster::geoOfGrid(grid), {}).ok());
  EXPECT_EQ(testutil::readText(out + ".old"), "previous");
  // The new file has the permissions any new file gets, not those of a temporary file.
  struct stat made {}, plain {};
  // The old file was created by writeText in this same process, so its mode already reflects the
  // current umask. Comparing the two modes avoids assuming a umask; the mask 0777 leaves just the
  // permission bits.
  ASSERT_EQ(::stat(out.c_str(), &made), 0);
  ASSERT_EQ(::stat((out + ".old").c_str(), &plain), 0);
  EXPECT_EQ(made.st_mode & 0777, plain.st_mode & 0777);
  // 4 columns by 3 rows make the 12 cells, each 7.
  EXPECT_EQ(openWithGdal(out).cells, std::vector<double>(12, 7.0));
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"out.tif", "out.tif.old"}));
}

TEST(Raster, RefusalsHaveOneLineAStatusAndLeaveNothing) {
  TempDir dir;
  // Writes a raster and hands back its path, so that a row of the table below can create its own
  // input. With no cells given, the fixture fills them in itself.
  auto make = [&](const std::string& name, rasterfixture::RasterPlan plan) {
    rasterfixture::write(dir.file(name), plan, {});
    return dir.file(name);
  };
  rasterfixture::RasterPlan rotated = rasterfixture::sized(4, 3);
  // Element 2 is not 0: x changes from row to row.
  rotated.transform = {0.0, 10.0, 1.0, 100.0, 0.0, -10.0};
  rasterfixture::RasterPlan sheared = rasterfixture::sized(4, 3);
  // Element 4 is not 0: y changes along a row. Testing one term at a time shows that either is
  // enough for a refusal.
  sheared.transform = {0.0, 10.0, 0.0, 100.0, 0.5, -10.0};
  rasterfixture::RasterPlan nonSquare = rasterfixture::sized(4, 3);
  // Cells 10 wide and 20 high, while a Grid read from a raster is described by a single cellsize.
  nonSquare.transform = {0.0, 10.0, 0.0, 100.0, 0.0, -20.0};
  rasterfixture::RasterPlan southUp = rasterfixture::sized(4, 3);
  // A positive element 5 makes y grow with the row number, so the first row would be the southern
  // one.
  southUp.transform = {0.0, 10.0, 0.0, 100.0, 0.0, 10.0};
  rasterfixture::RasterPlan geographic = rasterfixture::sized(4, 3);
  geographic.epsg = 4326;
  // The cells are square and north up, which leaves the coordinate system in degrees as the reason
  // for the refusal.
  geographic.transform = {10.0, 0.001, 0.0, 45.0, 0.0, -0.001};
  // The length 17 counts 3 control bytes, 13 characters of text and the literal's closing zero
  // byte, so the content holds a NUL as well.
  testutil::writeText(dir.file("garbage.bin"), std::string("\x01\x02\x03 not a raster", 17));

  // One refused input: the status it must give and a piece of text its message must contain.
  struct Row {
    std::string what, name;
    raster::OpenOptions options;
    GridStatus status;
    std::string says;
  };
  // The elements of a braced list are evaluated in order, so the row for band 2 has already
  // written one.tif when the row for band 0 names it.
  const std::vector<Row> rows = {
      {"rotated", make("rotated.tif", rotated), {}, GRID_BAD_DATA, "rotated or sheared"},
      {"sheared", make("sheared.tif", sheared), {}, GRID_BAD_DATA, "rotated or sheared"},
      {"non-square", make("nonsquare.tif", nonSquare), {}, GRID_BAD_DATA, "resample"},
      {"south up", make("southup.tif", southUp), {}, GRID_BAD_DATA, "north"},
      {"geographic", make("geographic.tif", geographic), {}, GRID_BAD_DATA, "reproject"},
      {"band 2 of 1", make("one.tif", rasterfixture::sized(4, 3)), {.band = 2}, GRID_BAD_ARGUMENT, "no band 2"},
      {"band 0", dir.file("one.tif"), {.band = 0}, GRID_BAD_ARGUMENT, "no band 0"},
      {"not a raster", dir.file("garbage.bin"), {}, GRID_CANT_OPEN, "garbage.bin"},
      {"missing", dir.file("missing.tif"), {}, GRID_CANT_OPEN, "missing.tif"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A fresh reader for each row keeps one refusal from influencing the next.
    RasterReader reader;
    const RasterResult res = reader.open(r.name, r.options);
    EXPECT_EQ(res.status, r.status);
    EXPECT_NE(res.message.find(r.says), std::string::npos) << res.message;
    EXPECT_EQ(res.message.find('\n'), std::string::npos) << res.message;
    // rfind with position 0 can match at the start alone, so this checks that the message begins
    // with the file name.
    EXPECT_EQ(res.message.rfind(r.name, 0), 0u) << res.message;
  }
  // A geographic coordinate system is accepted when asked for.
  RasterReader reader;
  EXPECT_TRUE(reader.open(dir.file("geographic.tif"), {.allowGeographic = true}).ok());

  // Writers: a missing folder, a driver GDAL does not have, one that cannot write.
  const std::vector<std::string> before = listing(dir.path());
  Grid grid(4, 3, 0.0, 0.0, 1.0, -9999.0, 1);
  grid.fill(1.0, 0);
  struct WriteRow {
    std::string what, target;
    raster::WriteOptions options;
    GridStatus status;
  };
  // Both driver rows expect GRID_BAD_ARGUMENT and the folder row GRID_CANT_CREATE: a wrong choice
  // by the caller is kept apart from a trouble with the file system.
  const std::vector<WriteRow> writes = {
      {"missing folder", dir.file("no/such/folder/out.tif"), {}, GRID_CANT_CREATE},
      {"unknown driver", dir.file("out.xyz"), {.driver = "NoSuchDriver"}, GRID_BAD_ARGUMENT},
      {"read-only driver", dir.file("out.ceos"), {.driver = "CEOS"}, GRID_BAD_ARGUMENT},
  };
  for (const WriteRow& w : writes) {
    SCOPED_TRACE(w.what);
    const RasterResult res = raster::writeGridField(grid, 0, false, w.target, raster::geoOfGrid(grid), w.options);
    EXPECT_EQ(res.status, w.status) << res.message;
    EXPECT_EQ(res.message.find('\n'), std::string::npos);
    EXPECT_EQ(res.message.rfind(w.target, 0), 0u) << res.message;
  }
  EXPECT_EQ(listing(dir.path()), before);
}

// readRows takes a first row, a count of rows, the buffer and the value for rows outside the
// raster. The first row may be negative and the window may run past the south edge.
TEST(Raster, WindowsOfRowsWithAHaloBeyondTheEdges) {
  TempDir dir;
  const std::string name = dir.file("dem.tif");
  rasterfixture::write(name, rasterfixture::sized(5, 6, -1.0), {});  // cell k holds 1000 + k
  RasterReader reader;
  ASSERT_TRUE(reader.open(name).ok());
  // Rows -1 .. 2: one halo row above the north edge.
  std::vector<double> rows(5 * 4);
  ASSERT_TRUE(reader.readRows(-1, 4, rows.data(), -1.0).ok());
  // The buffer's first 5 values are the halo row, so cell 0 of the raster sits at index 5, where
  // 1000 is expected.
  for (int c = 0; c < 5; ++c) EXPECT_EQ(rows[c], -1.0);
  for (int k = 5; k < 20; ++k) EXPECT_EQ(rows[k], 1000.0 + (k - 5));
  // Rows 4 .. 7: two halo rows below the south edge.
  ASSERT_TRUE(reader.readRows(4, 4, rows.data(), -7.0).ok());
  // Row 4 starts at cell 4 * 5 = 20, hence 1020. Rows 4 and 5 give 10 values and the other 10 are
  // halo. The fill is -7 here although the raster's nodata is -1, which shows that it comes from
  // the argument.
  for (int k = 0; k < 10; ++k) EXPECT_EQ(rows[k], 1020.0 + k);
  for (int k = 10; k < 20; ++k) EXPECT_EQ(rows[k], -7.0);
}

TEST(Raster, StripesWrittenApartMergeIntoTheWholeRaster) {
  TempDir dir;
  const unsigned seed = 77;
  SCOPED_TRACE("seed " + std::to_string(seed));
  const int w = 9, h = 11;
  const std::vector<double> cells = randomCells(w * h, seed);
  RasterGeo geo = RasterGeo::fromGridHeader(w, h, 100.0, 200.0, 5.0, 5.0);
  geo.wkt = rasterfixture::wktOf(32633);
  geo.nodata = -9999.0;
  // Three "ranks", rows 0-3, 4-7, 8-10, each its own file.
  const int firsts[] = {0, 4, 8, 11};
  std::vector<std::string> stripes;
  for (int k = 0; k < 3; ++k) {
    stripes.push_back(dir.file("stripe" + std::to_string(k) + ".tif"));
    RasterWriter writer;
    // geo.rows gives the stripe a georeference of its own, which places it within the whole
    // raster. For k = 2 that is 3 rows from row 8.
    ASSERT_TRUE(writer.create(stripes.back(), geo.rows(firsts[k], firsts[k + 1] - firsts[k])).ok());
    // Rows count from the stripe's own top, so the write starts at 0 while the source pointer is
    // moved on: for k = 2 by 8 * 9 = 72 cells.
    ASSERT_TRUE(writer.writeRows(0, firsts[k + 1] - firsts[k], cells.data() + firsts[k] * w).ok());
    // Each stripe is committed before the merge, which has to find finished files.
    ASSERT_TRUE(writer.commit().ok());
  }
  const std::string whole = dir.file("whole.tif");
  const RasterResult merged = raster::mergeStripes(stripes, whole, geo);
  ASSERT_TRUE(merged.ok()) << merged.message;
  const Opened back = openWithGdal(whole);
  EXPECT_EQ(back.geo.transform, geo.transform);
  EXPECT_EQ(back.geo.wkt, geo.wkt);
  for (std::size_t k = 0; k < cells.size(); ++k) ASSERT_TRUE(sameBits(back.cells[k], cells[k])) << k;
  // A set of stripes that does not cover the raster is refused, and nothing is left.
  stripes.pop_back();
  EXPECT_EQ(raster::mergeStripes(stripes, dir.file("short.tif"), geo).status, GRID_HEADER_MISMATCH);
  EXPECT_FALSE(testutil::exists(dir.file("short.tif")));
}

// The same six cells travel from a north-first Grid to a Surfer file, on to a GeoTIFF and to an
// ArcInfo file. The bool passed to the writers tells whether the Grid in memory has its south row
// first; the target format decides whether the rows must be turned.
TEST(Raster, SurferGridsAreSouthFirstAndTurnedOnTheWayToAndFromRasters) {
  TempDir dir;
  // North row first: 1 2 3 / 4 5 6, one nodata cell.
  Grid north(3, 2, 10.0, 20.0, 1.0, -9999.0, 1);
  const double values[] = {1, 2, 3, 4, -9999, 6};
  std::copy(values, values + 6, north.data(0));
  std::string prjError;
  const std::string grd = dir.file("north.grd");
  ASSERT_EQ(raster::writeTextGrid(north, 0, false, grd, FORMAT_SURFER, "", prjError), GRID_OK);
  // The Surfer file lists the south row first, the nodata cell blanked.
  Grid surfer;
  ASSERT_EQ(surfer.readGrid(grd.c_str(), 0, FORMAT_SURFER), GRID_OK);
  EXPECT_EQ(testutil::rowsOf(surfer, 0), (testutil::Rows{{4, SURFER_BLANK, 6}, {1, 2, 3}}));
  // Turning the rows leaves the georeferencing alone: the corner is still the south-west one.
  EXPECT_EQ(surfer.xllcorner, 10.0);
  EXPECT_EQ(surfer.yllcorner, 20.0);
  // That grid as a raster: north row first again.
  const std::string tif = dir.file("from_surfer.tif");
  // Passing true makes the writer turn the rows. With false the raster would come out upside down
  // under an otherwise correct geotransform.
  ASSERT_TRUE(raster::writeGridField(surfer, 0, true, tif, raster::geoOfGrid(surfer), {}).ok());
  const Opened back = openWithGdal(tif);
  EXPECT_EQ(back.cells, (std::vector<double>{1, 2, 3, 4, SURFER_BLANK, 6}));
  // The north edge is the south edge plus the height, 20 + 2 * 1 = 22.
  EXPECT_EQ(back.geo.transform, (std::array<double, 6>{10.0, 1.0, 0.0, 22.0, 0.0, -1.0}));
  // The nodata value is now Surfer's blank and not the -9999 of the first Grid, because this
  // raster was written from the grid read back.
  EXPECT_EQ(*back.geo.nodata, SURFER_BLANK);
  // An ArcInfo grid of a south-first Grid is turned back north first.
  const std::string asc = dir.file("back.asc");
  ASSERT_EQ(raster::writeTextGrid(surfer, 0, true, asc, FORMAT_ARCINFO, "", prjError), GRID_OK);
  Grid arc;
  ASSERT_EQ(arc.readGrid(asc.c_str(), 0, FORMAT_ARCINFO), GRID_OK);
  EXPECT_EQ(testutil::rowsOf(arc, 0), (testutil::Rows{{1, 2, 3}, {4, SURFER_BLANK, 6}}));
}

// The .asc files here give two different answers, so the content counts and not the extension. The
// capitals and leading blanks of upper.asc don't matter, and its first keyword suffices. A VRT is
// text too, yet belongs to GDAL.
TEST(Raster, TextGridsAreToldFromRasters) {
  TempDir dir;
  testutil::writeText(dir.file("a.asc"), "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -1\n1 2\n");
  testutil::writeText(dir.file("upper.asc"), "  NCOLS 2\n");
  testutil::writeText(dir.file("s.grd"), "DSAA\n2 1\n0 1\n0 0\n1 2\n1 2\n");
  testutil::writeText(dir.file("other.txt"), "hello 2\n");
  testutil::writeText(dir.file("empty.asc"), "");
  testutil::writeText(dir.file("v.vrt"), "<VRTDataset rasterXSize=\"1\"></VRTDataset>\n");
  rasterfixture::write(dir.file("t.tif"), rasterfixture::sized(2, 2), {});
  using raster::GridSource;
  const std::vector<std::pair<std::string, GridSource>> rows = {
      {"a.asc", GridSource::ArcInfoText}, {"upper.asc", GridSource::ArcInfoText},
      {"s.grd", GridSource::SurferText},  {"other.txt", GridSource::OtherText},
      {"empty.asc", GridSource::OtherText}, {"v.vrt", GridSource::Gdal},
      {"t.tif", GridSource::Gdal},        {"missing.asc", GridSource::Missing},
  };
  for (const auto& [name, kind] : rows) EXPECT_EQ(raster::classifyGridFile(dir.file(name)), kind) << name;
  // No such file has been created: a path in GDAL's in-memory file system goes to GDAL without
  // being looked up on disk as missing.asc is.
  EXPECT_EQ(raster::classifyGridFile("/vsimem/x.tif"), GridSource::Gdal);
  EXPECT_TRUE(raster::gdalRecognises(dir.file("t.tif")));
  // False is expected although GDAL ships a driver for ArcInfo text grids.
  EXPECT_FALSE(raster::gdalRecognises(dir.file("a.asc")));
}

TEST(Raster, BandsNodataAndTheLackOfIt) {
  TempDir dir;
  // Three bands; band 2 is read.
  rasterfixture::RasterPlan multi = rasterfixture::sized(3, 2, -5.0);
  multi.bands = 3;
  rasterfixture::write(dir.file("multi.tif"), multi, {});
  Grid grid;
  RasterGeo geo;
  ASSERT_TRUE(raster::readGridField(dir.file("multi.tif"), {.band = 2}, grid, 0, geo).ok());
  // The fixture numbers the cells from 1000 times the band, so values from 2000 prove that band 2
  // was read and not the first.
  EXPECT_EQ(testutil::rowsOf(grid, 0), (testutil::Rows{{2000, 2001, 2002}, {2003, 2004, 2005}}));
  EXPECT_EQ(grid.nodata, -5.0);
  // No nodata: -9999 unless a cell holds it, then -32768.
  rasterfixture::write(dir.file("none.tif"), rasterfixture::sized(2, 1), {{1.0, 2.0}});
  // The chosen value must appear in both the Grid and geo, so that a raster written later with
  // this geo declares the same nodata as its cells use.
  ASSERT_TRUE(raster::readGridField(dir.file("none.tif"), {}, grid, 0, geo).ok());
  EXPECT_EQ(grid.nodata, -9999.0);
  EXPECT_EQ(*geo.nodata, -9999.0);
  rasterfixture::write(dir.file("taken.tif"), rasterfixture::sized(2, 1), {{-9999.0, 2.0}});
  ASSERT_TRUE(raster::readGridField(dir.file("taken.tif"), {}, grid, 0, geo).ok());
  EXPECT_EQ(grid.nodata, -32768.0);
  // The cell that holds -9999 is real data and must stay valid, which is why the nodata value
  // moves away from it.
  EXPECT_EQ(grid.isValid(0, 0, 0), 1);
  // A Float32 band: its nodata compares equal to its cells.
  rasterfixture::RasterPlan f32 = rasterfixture::sized(2, 1, -3.4028234663852886e38);
  f32.float32 = true;
  rasterfixture::write(dir.file("f32.tif"), f32, {{-3.4028234663852886e38, 0.1}});
  ASSERT_TRUE(raster::readGridField(dir.file("f32.tif"), {}, grid, 0, geo).ok());
  EXPECT_EQ(grid.isValid(0, 0, 0), 0);
  // The band stored the float nearest to 0.1, about 0.1000000015, and reading widens that without
  // restoring the double 0.1.
  EXPECT_EQ(grid.data(0)[1], static_cast<double>(0.1f));
  // A second raster with another nodata value: its nodata cells take the Grid's.
  rasterfixture::write(dir.file("a.tif"), rasterfixture::sized(2, 1, -1.0), {{-1.0, 4.0}});
  rasterfixture::write(dir.file("b.tif"), rasterfixture::sized(2, 1, 4.0), {{3.0, 4.0}});
  ASSERT_TRUE(raster::readGridField(dir.file("a.tif"), {}, grid, 0, geo).ok());
  ASSERT_EQ(grid.addField(-1), GRID_OK);
  // A Grid has one nodata value for its fields, here -1 from a.tif. In b.tif nodata is 4, so its
  // second cell is rewritten from 4 to -1; kept as it was, it would pass for data. The 4 in a.tif
  // was ordinary data.
  ASSERT_TRUE(raster::readGridField(dir.file("b.tif"), {}, grid, 1, geo).ok());
  EXPECT_EQ(testutil::rowsOf(grid, 1), (testutil::Rows{{3.0, -1.0}}));
}

TEST(Raster, CloudOptimizedGeoTiffHasOverviews) {
  TempDir dir;
  // Both sides exceed 512 cells, the COG driver's default block size, so the driver has a reason
  // to build overviews.
  Grid grid(1100, 700, 0.0, 0.0, 2.0, -9999.0, 1);
  // 977 doesn't divide the width of 1100, so neighbouring rows differ: row 1 starts with 1100 -
  // 977 = 123. A shifted or swapped row would be noticed.
  for (std::size_t k = 0; k < grid.cellCount(); ++k) grid.data(0)[k] = static_cast<double>(k % 977);
  RasterGeo geo = raster::geoOfGrid(grid);
  geo.wkt = rasterfixture::wktOf(32633);
  raster::WriteOptions cog;
  cog.cog = true;
  const RasterResult res = raster::writeGridField(grid, 0, false, dir.file("c.tif"), geo, cog);
  ASSERT_TRUE(res.ok()) << res.message;
  const Opened back = openWithGdal(dir.file("c.tif"));
  // GDAL reports this layout for a file arranged as a COG; a GeoTIFF that merely has overviews
  // doesn't carry it.
  EXPECT_EQ(back.layout, "COG");
  EXPECT_GT(back.overviews, 0);
  EXPECT_EQ(back.geo.wkt, geo.wkt);
  // Every 101st cell is compared, about 7600 of 770000. As 101 and 1100 share no factor, the
  // samples wander over the columns.
  for (std::size_t k = 0; k < grid.cellCount(); k += 101) ASSERT_EQ(back.cells[k], grid.data(0)[k]);
}

TEST(Raster, PrjSideFilesHoldTheCoordinateSystemInEsriForm) {
  TempDir dir;
  const std::string wkt = rasterfixture::wktOf(32633);
  EXPECT_EQ(raster::prjNameFor("/a/b/dem.asc"), "/a/b/dem.prj");
  // The dot belongs to the folder, so nothing is cut off and .prj is appended.
  EXPECT_EQ(raster::prjNameFor("/a.b/dem"), "/a.b/dem.prj");
  // writePrj and readPrj take the name of the grid and derive that of the side file themselves.
  ASSERT_TRUE(raster::writePrj(dir.file("dem.asc"), wkt).ok());
  const std::string text = testutil::readText(dir.file("dem.prj"));
  EXPECT_EQ(text.rfind("PROJCS[\"WGS_1984_UTM_Zone_33N\"", 0), 0u) << text;
  // none starts as "x" so that the check further down can tell an emptied string from one left
  // untouched.
  std::string back, none = "x";
  ASSERT_TRUE(raster::readPrj(dir.file("dem.asc"), back).ok());
  OGRSpatialReference a, b;
  a.importFromWkt(wkt.c_str());
  b.importFromWkt(back.c_str());
  // The ESRI form spells names differently, so the texts can't be compared; IsSame compares what
  // they describe.
  EXPECT_TRUE(a.IsSame(&b));
  // WKT over several lines after an empty one (as gdalsrsinfo -o wkt_esri writes it).
  std::string spread = "\n" + text;
  // Breaks the line after each "],". The next search starts beyond the current match; starting at
  // p would find the same one again and never end.
  for (std::size_t p = spread.find("],"); p != std::string::npos; p = spread.find("],", p + 3)) spread.insert(p + 2, "\n    ");
  testutil::writeText(dir.file("spread.prj"), spread + "\n");
  std::string fromSpread;
  ASSERT_TRUE(raster::readPrj(dir.file("spread.asc"), fromSpread).ok());
  OGRSpatialReference c;
  c.importFromWkt(fromSpread.c_str());
  EXPECT_TRUE(a.IsSame(&c));
  testutil::writeText(dir.file("junk.prj"), "not a coordinate system\n");
  // A side file that exists but can't be understood is an error, whereas a missing one, checked
  // next, is a success with an empty coordinate system.
  EXPECT_EQ(raster::readPrj(dir.file("junk.asc"), fromSpread).status, GRID_BAD_DATA);
  ASSERT_TRUE(raster::readPrj(dir.file("none.asc"), none).ok());
  EXPECT_EQ(none, "");
  // The geotransforms must match exactly, the coordinate systems as GDAL sees them.
  RasterGeo g1 = RasterGeo::fromGridHeader(3, 2, 0.0, 0.0, 1.0, 1.0), g2 = g1;
  g1.wkt = wkt;
  g2.wkt = back;
  // An empty text means that the two match. g2 holds the WKT that went through the ESRI form, so
  // the spelling of the names must not count as a difference.
  EXPECT_EQ(raster::describeMismatch(g1, g2), "");
  g2.transform[0] = 0.5;
  EXPECT_NE(raster::describeMismatch(g1, g2).find("corner"), std::string::npos);
  // Starting again from g1 leaves one difference at a time, so the word found in the message
  // belongs to that difference.
  g2 = g1;
  g2.wkt = rasterfixture::wktOf(32632);
  EXPECT_NE(raster::describeMismatch(g1, g2).find("coordinate system"), std::string::npos);
  g2 = g1;
  g2.height = 3;
  EXPECT_NE(raster::describeMismatch(g1, g2).find("size"), std::string::npos);
}

// What a map says of a coordinate system: its name and the unit of its scale bar.
TEST(Raster, CoordinateSystemsDescribedForMaps) {
  struct Case {
    int epsg;
    bool geographic;
    std::string unit;
  };
  // The cases cover metres, degrees and US survey feet; 2229 shows that a projected system isn't
  // simply taken to be metric.
  const std::vector<Case> cases = {{32633, false, "m"}, {4326, true, "°"}, {2229, false, "US ft"},
                                   {27700, false, "m"}, {2039, false, "m"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.epsg);
    const raster::CrsDescription d = raster::describeCrs(rasterfixture::wktOf(c.epsg));
    EXPECT_TRUE(d.known);
    EXPECT_EQ(d.geographic, c.geographic);
    EXPECT_EQ(d.unit, c.unit);
    EXPECT_FALSE(d.name.empty());
  }
  EXPECT_EQ(raster::describeCrs(rasterfixture::wktOf(32633)).name, "WGS 84 / UTM zone 33N");
  // Empty and unreadable WKT both give a description with known false, which a caller can test
  // instead of handling an error.
  EXPECT_FALSE(raster::describeCrs("").known);
  EXPECT_FALSE(raster::describeCrs("PROJCS[broken").known);
}
