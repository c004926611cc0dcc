// terrastab-ops with rasters: a GeoTIFF DEM through every subcommand gives what the
// same DEM as ArcInfo text gives, with its coordinate system in every output; the
// refusals of the raster layer as exit statuses with one line and no output left.
#include <gtest/gtest.h>

#include <filesystem>

#include <gdal_priv.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "raster_fixture.h"
#include "terrain/slope.h"
#include "picture.h"
#include "test_util.h"

using testutil::listing;
using testutil::readText;
using testutil::TempDir;
using testutil::writeText;

namespace {

const std::string kOps = TERRASTAB_OPS_EXE;
constexpr double ND = -9999.0;

testutil::Output ops(std::vector<std::string> args) {
  args.insert(args.begin(), kOps);
  return testutil::run(args);
}

using rasterfixture::Raster;
using rasterfixture::readRaster;

// The value tokens of an ArcInfo text grid (after its six header lines).
std::vector<std::string> arcInfoValues(const std::string& name) {
  std::istringstream in(readText(name));
  std::string token;
  for (int k = 0; k < 12 && in >> token; ++k) {
  }
  std::vector<std::string> values;
  while (in >> token) values.push_back(token);
  return values;
}

std::string g8(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.8g", v);
  return buf;
}

// A DEM of 24 x 18 cells (a tilted, rippled surface with two pits and a nodata
// cell), as a GeoTIFF in UTM 33N and as ArcInfo text with the same doubles (each
// value a multiple of 1/64, so 8 digits hold it exactly).
struct Dem {
  TempDir dir;
  static constexpr int W = 24, H = 18;
  static constexpr double kCell = 10.0, kWest = 600000.0, kNorth = 5100000.0;
  static constexpr rasterfixture::Frame kFrame{W, H, kCell, kWest, kNorth, ND};
  std::string tif = dir.file("dem.tif"), asc = dir.file("dem.asc");
  std::vector<double> cells;
  std::string wkt = rasterfixture::wktOf(32633);

  // Another grid of the same cells, in both forms, with values 8 digits hold:
  // k / 64 within [0, 0.6] (a slope in radians) or 10 + k / 4 (an area).
  void writeBoth(const std::string& stem, const std::vector<double>& values) const {
    rasterfixture::writeGeoTiff(dir.file(stem + ".tif"), kFrame, values);
    rasterfixture::writeArcInfo(dir.file(stem + ".asc"), kFrame, values);
  }

  Dem() {
    cells.resize(W * H);
    for (int r = 0; r < H; ++r)
      for (int c = 0; c < W; ++c)
        cells[r * W + c] = std::round((100.0 + 2.0 * r + 0.5 * c + 3.0 * std::sin(c * 0.7) * std::cos(r * 0.5)) * 64.0) / 64.0;
    cells[5 * W + 6] -= 6.0;
    cells[12 * W + 17] -= 4.0;
    cells[9 * W + 3] = ND;
    rasterfixture::writeGeoTiff(tif, kFrame, cells);
    rasterfixture::writeArcInfo(asc, kFrame, cells);
    std::vector<double> slope(W * H), area(W * H);
    for (int k = 0; k < W * H; ++k) {
      slope[k] = (k * 7 % 39) / 64.0;
      area[k] = 10.0 + (k * 5 % 17) / 4.0;
    }
    slope[40] = ND;
    area[100] = ND;
    writeBoth("in_slope", slope);
    writeBoth("in_area", area);
  }
  std::string file(const std::string& n) const { return dir.file(n); }
};

// Every value of a raster output against the text output of the same run on text.
void expectSameAsText(const std::string& tif, const std::string& asc, const std::string& wkt) {
  const Raster r = readRaster(tif);
  EXPECT_EQ(r.wkt, wkt) << tif;
  EXPECT_EQ(r.transform, (std::array<double, 6>{Dem::kWest, Dem::kCell, 0.0, Dem::kNorth, 0.0, -Dem::kCell})) << tif;
  const std::vector<std::string> text = arcInfoValues(asc);
  ASSERT_EQ(text.size(), r.cells.size()) << asc;
  for (std::size_t k = 0; k < text.size(); ++k) ASSERT_EQ(g8(r.cells[k]), text[k]) << tif << " cell " << k;
}

}  // namespace

TEST(OpsRasterCli, GeoTiffDemThroughEverySubcommandEqualsTheTextRunWithItsCoordinateSystem) {
  Dem d;
  auto f = [&](const std::string& n) { return d.file(n); };
  const std::vector<std::string> soil = {"--density", "1700", "--friction-angle", "35"};
  const std::vector<std::string> cohesive = {"--density", "1700", "--friction-angle", "35", "--soil-depth", "1.5",
                                             "--cohesion", "2000"};
  struct Case {
    std::string name;
    std::vector<std::string> args;  // {IN} and {IN2} stand for the inputs, {OUT} for the output's stem
    std::vector<std::string> outputs;  // stems of the outputs: STEM.tif against STEM.asc
  };
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& more) {
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  // Inputs written by an earlier case are read by later ones only from the same
  // kind of file; the fixtures {SLOPE} and {AREA} hold the same doubles in both.
  const std::vector<Case> cases = {
      {"slope", {"slope", "{IN}", "--encoding", "degrees", "-o", "{OUT}slope"}, {"slope"}},
      {"curvature", {"curvature", "{IN}", "-o", "{OUT}curv"}, {"curv"}},
      {"remove-sinks", {"remove-sinks", "{IN}", "--increment", "0.125", "-o", "{OUT}filled"}, {"filled"}},
      {"remove-sinks2", {"remove-sinks2", "{IN}", "--increment", "0.125", "-o", "{OUT}filled2"}, {"filled2"}},
      {"area", {"area", "{IN}", "-o", "{OUT}area"}, {"area"}},
      {"flow-distance",
       {"flow-distance", "{IN}", "--direction-output", "{OUT}dir", "--sink-output", "{OUT}fsink", "-o", "{OUT}dist"},
       {"dir", "fsink", "dist"}},
      {"pipeline",
       with({"pipeline", "{IN}", "--slope-output", "{OUT}pslope", "--area-output", "{OUT}parea", "--sink-output",
             "{OUT}psink", "-o", "{OUT}pq"},
            soil),
       {"pslope", "parea", "psink", "pq"}},
      {"pipeline-cohesive", with({"pipeline-cohesive", "{IN}", "-o", "{OUT}cq"}, cohesive), {"cq"}},
      {"qovert", with({"qovert", "{SLOPE}", "{AREA}", "-o", "{OUT}q"}, soil), {"q"}},
      {"qovert-cohesive", with({"qovert-cohesive", "{SLOPE}", "{AREA}", "-o", "{OUT}qc"}, cohesive), {"qc"}},
      {"add", {"add", "{IN}", "{AREA}", "-o", "{OUT}sum"}, {"sum"}},
      {"subtract", {"subtract", "{AREA}", "{IN}", "-o", "{OUT}diff"}, {"diff"}},
      {"multiply", {"multiply", "{IN}", "{SLOPE}", "-o", "{OUT}prod"}, {"prod"}},
      {"divide", {"divide", "{SLOPE}", "{AREA}", "-o", "{OUT}quot"}, {"quot"}},
      {"random-classes", {"random-classes", "{IN}", "--count", "10000", "--classes", "1", "-o", "{OUT}cls"}, {"cls"}},
      {"convert", {"convert", "{IN}", "-o", "{OUT}copy"}, {"copy"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto expand = [&](const std::string& ext, const std::string& in) {
      std::vector<std::string> args;
      for (std::string a : c.args) {
        if (a == "{IN}") a = in;
        if (a == "{SLOPE}") a = f("in_slope" + ext);
        if (a == "{AREA}") a = f("in_area" + ext);
        if (a.rfind("{OUT}", 0) == 0) a = f(a.substr(5) + ext);
        args.push_back(a);
      }
      return args;
    };
    const testutil::Output text = ops(expand(".asc", d.asc));
    const testutil::Output tif = ops(expand(".tif", d.tif));
    EXPECT_EQ(tif.status, text.status) << tif.err;
    EXPECT_EQ(tif.out, text.out);
    EXPECT_EQ(tif.err, text.err);
    for (const std::string& stem : c.outputs) expectSameAsText(f(stem + ".tif"), f(stem + ".asc"), d.wkt);
  }
  // check-sinks: the same answer; map: the same cells (the GeoTIFF's map also has
  // coordinates along its frame, the text grid without NAME.prj has none).
  EXPECT_EQ(ops({"check-sinks", d.tif, "-v", "-1"}).out, ops({"check-sinks", d.asc, "-v", "-1"}).out);
  const auto mapTif = ops({"map", f("cq.tif"), "--relief", d.tif, "--scale", "4", "-q"});
  const auto mapAsc = ops({"map", f("cq.asc"), "--relief", d.asc, "--scale", "4", "-q"});
  EXPECT_EQ(mapTif.status, 0) << mapTif.err;
  const testutil::Picture cellsTif = testutil::framed(testutil::decodePng(mapTif.out), 4 * Dem::W, 4 * Dem::H);
  const testutil::Picture cellsAsc = testutil::framed(testutil::decodePng(mapAsc.out), 4 * Dem::W, 4 * Dem::H);
  ASSERT_TRUE(cellsTif.ok && cellsAsc.ok);
  EXPECT_TRUE(cellsTif.rgba == cellsAsc.rgba) << "the maps' cells differ";
  EXPECT_FALSE(mapTif.out == mapAsc.out);
}

TEST(OpsRasterCli, Float64CellsAreTheComputationsDoublesBitForBit) {
  Dem d;
  ASSERT_EQ(ops({"slope", d.tif, "-q", "-o", d.file("s.tif")}).status, 0);
  Grid grid;
  ASSERT_EQ(grid.readGrid(d.asc.c_str(), 0, FORMAT_ARCINFO), GRID_OK);
  ASSERT_EQ(grid.addField(-1), GRID_OK);
  computeSlope(grid, 0, 1, 0, 0);
  const Raster r = readRaster(d.file("s.tif"));
  ASSERT_EQ(r.cells.size(), grid.cellCount());
  for (std::size_t k = 0; k < r.cells.size(); ++k)
    ASSERT_EQ(std::memcmp(&r.cells[k], grid.data(1) + k, sizeof(double)), 0) << k;
  // --float32: each cell the float nearest to that double.
  ASSERT_EQ(ops({"slope", d.tif, "-q", "--float32", "-o", d.file("s32.tif")}).status, 0);
  const Raster h = readRaster(d.file("s32.tif"));
  for (std::size_t k = 0; k < h.cells.size(); ++k)
    ASSERT_EQ(h.cells[k], static_cast<double>(static_cast<float>(grid.data(1)[k]))) << k;
}

TEST(OpsRasterCli, TextOutputsOfARasterCarryItsCoordinateSystemAndTheirOwnRowOrder) {
  Dem d;
  const std::string asc = d.file("out.asc"), grd = d.file("out.grd"), back = d.file("back.tif");
  ASSERT_EQ(ops({"convert", d.tif, "-q", "-o", asc}).status, 0);
  ASSERT_EQ(ops({"convert", d.tif, "-q", "-o", grd}).status, 0);
  // The same grid, header and values, as the text run writes it.
  ASSERT_EQ(ops({"convert", d.asc, "-q", "-o", d.file("text.asc")}).status, 0);
  EXPECT_EQ(readText(asc), readText(d.file("text.asc")));
  for (const std::string& prj : {d.file("out.prj")}) {
    const std::string text = readText(prj);
    EXPECT_EQ(text.rfind("PROJCS[\"WGS_1984_UTM_Zone_33N\"", 0), 0u) << text;
  }
  // The Surfer grid lists the southern row first, nodata as the blanking value.
  Grid surfer;
  ASSERT_EQ(surfer.readGrid(grd.c_str(), 0, FORMAT_SURFER), GRID_OK);
  EXPECT_EQ(surfer.cell(0, 0, 0), d.cells[(Dem::H - 1) * Dem::W]);
  EXPECT_EQ(surfer.cell(3, Dem::H - 1 - 9, 0), SURFER_BLANK);
  // Back to a raster (the Surfer grid and its .prj): north row first again.
  ASSERT_EQ(ops({"convert", grd, "-q", "-o", back}).status, 0);
  const Raster r = readRaster(back);
  EXPECT_EQ(r.wkt, d.wkt);
  for (std::size_t k = 0; k < r.cells.size(); ++k)
    ASSERT_EQ(r.cells[k], d.cells[k] == ND ? SURFER_BLANK : std::stod(g8(d.cells[k]))) << k;  // 8 digits of text
  // A COG with overviews through --cog.
  ASSERT_EQ(ops({"slope", d.tif, "-q", "--cog", "-o", d.file("s.tif")}).status, 0);
  GDALDatasetUniquePtr cog(GDALDataset::Open(d.file("s.tif").c_str(), GDAL_OF_RASTER));
  ASSERT_TRUE(cog);
  EXPECT_STREQ(cog->GetMetadataItem("LAYOUT", "IMAGE_STRUCTURE"), "COG");
}

// A raster taller than a stripe (512 rows) goes from raster to raster a stripe of
// rows at a time when its band has a nodata value: every cell the double the
// whole grid gives, nodata cells on and beside the stripes' edges included; a band
// without nodata goes the whole grid's way, with the same messages; an infinite
// elevation in a later stripe is refused with its row in the whole grid and no
// output left.
TEST(OpsRasterCli, ATallRasterGoesStripeByStripeWithTheWholeGridsDoublesAndMessages) {
  const testutil::Seed seed;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> rise(0.0, 3.0);
  constexpr int W = 37, H = 1300;
  std::vector<double> cells(static_cast<std::size_t>(W) * H);
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < W; ++c) cells[static_cast<std::size_t>(r) * W + c] = 100.0 + 0.5 * r + rise(rng);
  for (const int r : {0, 300, 510, 511, 512, 513, 1023, 1024, 1299})
    cells[static_cast<std::size_t>(r) * W + (r * 7) % W] = ND;
  TempDir dir;
  const std::string tif = dir.file("tall.tif"), plain = dir.file("plain.tif");
  rasterfixture::write(tif, rasterfixture::sized(W, H, ND), {cells});
  rasterfixture::write(plain, rasterfixture::sized(W, H), {cells});

  Grid grid(W, H, 500000.0, 5000000.0 - H * 10.0, 10.0, ND, 2);
  std::copy(cells.begin(), cells.end(), grid.data(0));
  struct Case {
    std::vector<std::string> args;
    void (*compute)(Grid&);
  };
  const Case cases[] = {
      {{"slope"}, [](Grid& g) { computeSlope(g, 0, 1, 0, 0); }},
      {{"slope", "--encoding", "degrees"}, [](Grid& g) { computeSlope(g, 0, 1, 4, 0); }},
      {{"curvature"}, [](Grid& g) { computeCurvature(g, 0, 1, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " degrees" : ""));
    c.compute(grid);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {tif, "-q", "-o", dir.file("out.tif")});
    ASSERT_EQ(ops(args).status, 0);
    const Raster r = readRaster(dir.file("out.tif"));
    ASSERT_EQ(r.cells.size(), grid.cellCount());
    for (std::size_t k = 0; k < r.cells.size(); ++k)
      ASSERT_EQ(std::memcmp(&r.cells[k], grid.data(1) + k, sizeof(double)), 0) << "cell " << k;
    args.insert(args.end() - 2, "--float32");
    ASSERT_EQ(ops(args).status, 0);
    const Raster h = readRaster(dir.file("out.tif"));
    for (std::size_t k = 0; k < h.cells.size(); ++k)
      ASSERT_EQ(h.cells[k], static_cast<double>(static_cast<float>(grid.data(1)[k]))) << "cell " << k;
  }

  const auto streamed = ops({"slope", tif, "-o", dir.file("s.tif")});
  const auto whole = ops({"slope", plain, "-o", dir.file("p.tif")});
  EXPECT_EQ(streamed.status, 0);
  EXPECT_EQ(streamed.err, whole.err);

  cells[static_cast<std::size_t>(700) * W + 5] = -HUGE_VAL;
  rasterfixture::write(tif, rasterfixture::sized(W, H, ND), {cells});
  rasterfixture::write(plain, rasterfixture::sized(W, H), {cells});
  const auto refused = ops({"slope", tif, "-o", dir.file("r.tif")});
  auto named = ops({"slope", plain, "-o", dir.file("r.tif")});
  EXPECT_EQ(refused.status, 23);
  EXPECT_EQ(named.status, refused.status);
  EXPECT_NE(refused.err.find("value 6 of row 701 is -inf"), std::string::npos) << refused.err;
  named.err.replace(named.err.find(plain), plain.size(), tif);
  EXPECT_EQ(refused.err, named.err);
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"out.tif", "out.tif.old", "p.tif", "plain.tif", "s.tif",
                                                           "tall.tif"}));
}

TEST(OpsRasterCli, BandsAndADemWithoutNodata) {
  Dem d;
  // Band 2 of a three-band file is the DEM; bands 1 and 3 are something else.
  rasterfixture::RasterPlan plan = rasterfixture::sized(Dem::W, Dem::H, ND);
  plan.transform = {Dem::kWest, Dem::kCell, 0.0, Dem::kNorth, 0.0, -Dem::kCell};
  plan.bands = 3;
  rasterfixture::write(d.file("multi.tif"), plan, {std::vector<double>(d.cells.size(), 1.0), d.cells});
  ASSERT_EQ(ops({"slope", d.file("multi.tif"), "--band", "2", "-q", "-o", d.file("b2.asc")}).status, 0);
  ASSERT_EQ(ops({"slope", d.asc, "-q", "-o", d.file("plain.asc")}).status, 0);
  EXPECT_EQ(arcInfoValues(d.file("b2.asc")), arcInfoValues(d.file("plain.asc")));
  // Without a nodata value: every cell is valid; the outputs' nodata is -9999.
  std::vector<double> full = d.cells;
  full[9 * Dem::W + 3] = 110.0;
  plan.bands = 1;
  plan.nodata.reset();
  rasterfixture::write(d.file("none.tif"), plan, {full});
  ASSERT_EQ(ops({"slope", d.file("none.tif"), "-q", "-o", d.file("none_slope.tif")}).status, 0);
  const Raster r = readRaster(d.file("none_slope.tif"));
  ASSERT_TRUE(r.nodata.has_value());
  EXPECT_EQ(*r.nodata, -9999.0);
  EXPECT_NE(r.cells[8 * Dem::W + 3], -9999.0);  // the former nodata cell's neighbour has a slope now
}

TEST(OpsRasterCli, RefusalsExitWithTheirStatusOneLineAndNoOutputLeft) {
  Dem d;
  TempDir out;
  auto make = [&](const std::string& name, std::array<double, 6> t, int epsg) {
    rasterfixture::RasterPlan plan = rasterfixture::sized(6, 5, ND);
    plan.transform = t;
    plan.epsg = epsg;
    rasterfixture::write(d.file(name), plan, {});
    return d.file(name);
  };
  const std::string rotated = make("rot.tif", {0, 10, 2, 100, 0, -10}, 32633);
  const std::string nonSquare = make("ns.tif", {0, 10, 0, 100, 0, -12}, 32633);
  const std::string geographic = make("geo.tif", {10, 0.01, 0, 45, 0, -0.01}, 4326);
  const std::string broken = d.file("broken.tif"), cut = d.file("cut.tif");
  writeText(broken, std::string("II*\0\x08\0\0\0\xff\xff garbage", 18));  // a TIFF header and nothing sound
  writeText(cut, readText(d.tif).substr(0, 300));                             // a GeoTIFF cut short
  struct Row {
    std::string what;
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const std::string o = out.file("o.tif");
  const std::vector<Row> rows = {
      {"rotated", {"slope", rotated, "-o", o}, 23, "rotated"},
      {"non-square cells", {"slope", nonSquare, "-o", o}, 23, "resample"},
      {"geographic", {"slope", geographic, "-o", o}, 23, "reproject"},
      {"missing band", {"slope", d.tif, "--band", "3", "-o", o}, 9, "no band 3"},
      {"cannot open", {"slope", broken, "-o", o}, 22, "broken.tif"},
      {"cells cannot be read", {"slope", cut, "-o", o}, 23, "cut.tif"},
      {"missing folder", {"slope", d.tif, "-o", out.file("no/such/o.tif")}, 21, "no/such"},
      {"size differs", {"add", d.tif, rotated, "-o", o}, 23, "rotated"},
      {"second grid elsewhere", {"add", d.tif, nonSquare, "-o", o}, 23, "resample"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const testutil::Output got = ops(r.args);
    EXPECT_EQ(got.status, r.status) << got.err;
    EXPECT_NE(got.err.find(r.says), std::string::npos) << got.err;
    EXPECT_EQ(listing(out.path()), std::vector<std::string>{}) << got.err;
  }
  // A missing folder stops a pipeline before its work, its other outputs unwritten.
  const testutil::Output early = ops({"pipeline", d.tif, "--fill", "priority-flood", "--density", "1700",
                                      "--friction-angle", "35", "--slope-output", out.file("slope.tif"), "-o",
                                      out.file("no/such/q.tif")});
  EXPECT_EQ(early.status, 21) << early.err;
  EXPECT_EQ(early.err.find("Computing"), std::string::npos) << early.err;
  EXPECT_EQ(listing(out.path()), std::vector<std::string>{}) << early.err;
  // Geographic cells are accepted when asked for.
  EXPECT_EQ(ops({"slope", geographic, "--allow-geographic", "-q", "-o", o}).status, 0);
  std::remove(o.c_str());

  // A disk that fills during the write: the file-size limit stands for it.
  rasterfixture::RasterPlan big = rasterfixture::sized(300, 300, ND);
  std::vector<double> noise(300 * 300);
  std::mt19937_64 gen(5);
  for (double& v : noise) v = std::uniform_real_distribution<double>(0, 1000)(gen);
  rasterfixture::write(d.file("noise.tif"), big, {noise});
  const testutil::Output full = testutil::run(
      {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 64; exec \"$0\" \"$@\"", kOps, "slope", d.file("noise.tif"), "-q",
       "-o", o});
  EXPECT_EQ(full.status, 21) << full.err;
  EXPECT_EQ(std::count(full.err.begin(), full.err.end(), '\n'), 1) << full.err;
  EXPECT_EQ(listing(out.path()), std::vector<std::string>{}) << full.err;
}

TEST(OpsRasterCli, ASecondGridMustDescribeTheSameCells) {
  Dem d;
  auto variant = [&](const std::string& name, std::array<double, 6> t, int epsg, int w) {
    rasterfixture::RasterPlan plan = rasterfixture::sized(w, Dem::H, ND);
    plan.transform = t;
    plan.epsg = epsg;
    rasterfixture::write(d.file(name), plan, {});
    return d.file(name);
  };
  const std::array<double, 6> t = {Dem::kWest, Dem::kCell, 0.0, Dem::kNorth, 0.0, -Dem::kCell};
  std::array<double, 6> shifted = t;
  shifted[0] += 5.0;
  struct Row {
    std::string what, second, says;
  };
  const std::vector<Row> rows = {
      {"corner", variant("shift.tif", shifted, 32633, Dem::W), "corner"},
      {"coordinate system", variant("crs.tif", t, 32632, Dem::W), "coordinate system"},
      {"size", variant("size.tif", t, 32633, Dem::W + 1), "size"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const testutil::Output got = ops({"add", d.tif, r.second, "-o", d.file("sum.tif")});
    EXPECT_EQ(got.status, 7);
    EXPECT_NE(got.err.find(r.says), std::string::npos) << got.err;
    EXPECT_FALSE(testutil::exists(d.file("sum.tif")));
  }
  ASSERT_EQ(ops({"convert", d.tif, "-q", "-o", d.file("same.asc")}).status, 0);
  // The same cells: accepted, silently when the coordinate systems are GDAL's same
  // (whatever the WKT's spelling), with a note when one is unknown (a text grid
  // without .prj, either way round), with a warning when the user takes two that
  // differ as one.
  ASSERT_EQ(testutil::run({"/bin/sh", "-c",
                           "cp '" + d.file("same.asc") + "' '" + d.file("esri.asc") +
                               "' && gdalsrsinfo -o wkt_esri EPSG:32633 > '" + d.file("esri.prj") + "'"})
                .status,
            0);
  struct Accepted {
    std::string what, first, second;
    std::vector<std::string> options;
    std::string says;  // on standard error; empty: nothing about coordinate systems
  };
  const std::vector<Accepted> accepted = {
      {"text grid with the raster's .prj", d.tif, d.file("same.asc"), {}, ""},
      {"the same system spelt as ESRI WKT", d.tif, d.file("esri.asc"), {}, ""},
      {"text grid without .prj", d.tif, d.asc, {}, "note: it has no coordinate system: taken as the first grid's"},
      {"text grid without .prj first", d.asc, d.tif, {}, "note: the first grid has no coordinate system"},
      {"two systems taken as one", d.tif, d.file("crs.tif"), {"--assume-same-crs"},
       "warning: its coordinate system 'WGS 84 / UTM zone 32N' differs from the first grid's 'WGS 84 / UTM zone "
       "33N': taken as the same"},
  };
  for (const Accepted& a : accepted) {
    SCOPED_TRACE(a.what);
    std::vector<std::string> args = {"add", a.first, a.second, "-q", "-o", d.file("sum.tif")};
    args.insert(args.end(), a.options.begin(), a.options.end());
    const testutil::Output got = ops(args);
    EXPECT_EQ(got.status, 0) << got.err;
    if (a.says.empty())
      EXPECT_EQ(got.err.find("coordinate system"), std::string::npos) << got.err;
    else
      EXPECT_NE(got.err.find(a.says), std::string::npos) << got.err;
    std::filesystem::remove(d.file("sum.tif"));
  }
  // Without the option, two systems are refused with the way out named.
  const testutil::Output refused = ops({"add", d.tif, d.file("crs.tif"), "-o", d.file("sum.tif")});
  EXPECT_NE(refused.err.find("--assume-same-crs takes them as one"), std::string::npos) << refused.err;
}

TEST(OpsRasterCli, OutputNamesChooseTheFormat) {
  Dem d;
  const auto png = ops({"slope", d.tif, "-o", d.file("s.png")});
  EXPECT_EQ(png.status, 2);
  EXPECT_NE(png.err.find(".asc (ArcInfo), .grd (Surfer), .tif or .tiff (GeoTIFF)"), std::string::npos) << png.err;
  EXPECT_EQ(ops({"slope", d.tif, "--output-format", "NoSuchDriver", "-o", d.file("s.x")}).status, 2);
  // A GDAL driver by name; text runs keep writing text under any name.
  EXPECT_EQ(ops({"slope", d.tif, "-q", "--output-format", "ENVI", "-o", d.file("s.envi")}).status, 0);
  EXPECT_EQ(readRaster(d.file("s.envi")).wkt.empty(), false);
  EXPECT_EQ(ops({"slope", d.asc, "-q", "-o", d.file("s.out")}).status, 0);
  EXPECT_EQ(readText(d.file("s.out")).rfind("ncols 24\n", 0), 0u);
  // Text grids are told by their content, whatever their name.
  ASSERT_EQ(ops({"arc2surf", d.asc, "-q", "-o", d.file("dem_surfer.txt")}).status, 0);
  const auto surfer = ops({"slope", d.file("dem_surfer.txt"), "-q"});
  EXPECT_EQ(surfer.status, 0) << surfer.err;
  EXPECT_EQ(surfer.out.rfind("DSAA\n", 0), 0u);
}

// The text conversions of a raster: convert --to, arc2surf and surf2arc take the
// GeoTIFF as the grid to convert and write (or list) what convert writes to a .asc
// or .grd name, with the coordinate system in NAME.prj beside a file.
TEST(OpsRasterCli, TextConversionsOfARasterWriteWhatConvertWritesWithItsPrj) {
  Dem d;
  ASSERT_EQ(ops({"convert", d.tif, "-q", "-o", d.file("ref.asc")}).status, 0);
  ASSERT_EQ(ops({"convert", d.tif, "-q", "-o", d.file("ref.grd")}).status, 0);
  struct Row {
    std::vector<std::string> args;
    std::string output;     // empty: the grid is listed on standard output
    std::string reference;  // what convert wrote for the same grid
    bool valuesOnly = false;
  };
  const std::vector<Row> rows = {
      {{"convert", d.tif, "--to", "surfer"}, "", "ref.grd"},
      {{"convert", d.tif, "--to", "arcinfo"}, "", "ref.asc"},
      {{"convert", d.tif, "--to", "values"}, "", "ref.asc", true},
      {{"convert", d.tif, "--to", "surfer", "-o", d.file("to.txt")}, "to.txt", "ref.grd"},
      {{"convert", d.tif, "--to", "arcinfo", "-o", d.file("to.grd")}, "to.grd", "ref.asc"},
      {{"arc2surf", d.tif, "-o", d.file("a2s.grd")}, "a2s.grd", "ref.grd"},
      {{"arc2surf", d.tif, "-o", d.file("a2s.tif")}, "a2s.tif", "ref.grd"},
      {{"surf2arc", d.tif, "-o", d.file("s2a.asc")}, "s2a.asc", "ref.asc"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = row.args;
    args.push_back("-q");
    const testutil::Output run = ops(args);
    SCOPED_TRACE(args[0] + " " + args[2] + " " + row.output);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string ref = d.file(row.reference);
    if (row.output.empty()) {
      if (row.valuesOnly) {
        std::istringstream in(run.out);
        std::vector<std::string> values;
        for (std::string token; in >> token;) values.push_back(token);
        EXPECT_EQ(values, arcInfoValues(ref));
      } else {
        EXPECT_EQ(run.out, readText(ref));
      }
      continue;
    }
    const std::string out = d.file(row.output);
    EXPECT_EQ(readText(out), readText(ref));
    const auto prj = [](std::string name) { return name.substr(0, name.rfind('.')) + ".prj"; };
    EXPECT_EQ(readText(prj(out)), readText(prj(ref)));
    EXPECT_EQ(readText(prj(out)).rfind("PROJCS[\"WGS_1984_UTM_Zone_33N\"", 0), 0u);
  }
  // --to values names no file format: refused as for a text input, no file left.
  EXPECT_EQ(ops({"convert", d.tif, "-q", "--to", "values", "-o", d.file("v.asc")}).status,
            ops({"convert", d.asc, "-q", "--to", "values", "-o", d.file("v2.asc")}).status);
  const std::vector<std::string> left = listing(d.dir.path());
  EXPECT_EQ(std::count(left.begin(), left.end(), "v.asc"), 0);
}

// A raster too wide for two stripes of its rows under a 4 GiB address space: the
// refusal for memory ends the run at once, before the output exists; earlier the
// hidden temporary output kept growing by gigabytes after the message.
TEST(OpsRasterCli, ARefusalForStripeMemoryEndsTheRunWithNoFileLeft) {
  if (testutil::kSanitizedBuild) GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address limit";
  TempDir dir;
  writeText(dir.file("small.asc"), "ncols 3\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n"
                                   "1 2 3\n4 5 6\n7 8 9\n");
  ASSERT_EQ(ops({"convert", dir.file("small.asc"), "-o", dir.file("small.tif")}).status, 0);
  const std::string vrt = dir.file("wide.vrt");
  writeText(vrt,
            "<VRTDataset rasterXSize=\"2147483647\" rasterYSize=\"3\">\n"
            "  <GeoTransform>0, 1, 0, 3, 0, -1</GeoTransform>\n"
            "  <VRTRasterBand dataType=\"Float64\" band=\"1\">\n    <NoDataValue>-9999</NoDataValue>\n"
            "    <SimpleSource><SourceFilename relativeToVRT=\"1\">small.tif</SourceFilename><SourceBand>1</SourceBand>"
            "<SrcRect xOff=\"0\" yOff=\"0\" xSize=\"3\" ySize=\"3\"/><DstRect xOff=\"0\" yOff=\"0\" xSize=\"3\" ySize=\"3\"/>"
            "</SimpleSource>\n  </VRTRasterBand>\n</VRTDataset>\n");
  const std::string vrtText = readText(vrt);
  const auto before = listing(dir.path());
  constexpr unsigned long long k4GiB = 4ULL << 30;
  for (const char* command : {"slope", "curvature"}) {
    for (const std::vector<std::string>& output :
         {std::vector<std::string>{"-o", dir.file("out.tif")},
          std::vector<std::string>{"--output-format", "HFA", "-o", dir.file("out.img")}}) {
      SCOPED_TRACE(std::string(command) + " " + output.back());
      std::vector<std::string> argv = {kOps, command, vrt};
      argv.insert(argv.end(), output.begin(), output.end());
      // No file of the run may grow beyond 64 MiB: the temporary once did, to gigabytes.
      const auto r = testutil::run(argv, k4GiB, 64ULL << 20);
      EXPECT_EQ(r.status, 11) << r.err;
      EXPECT_NE(r.err.find(vrt + ": not enough memory for two stripes of its rows"), std::string::npos) << r.err;
      EXPECT_EQ(listing(dir.path()), before);
      EXPECT_EQ(readText(vrt), vrtText);
    }
  }
}
