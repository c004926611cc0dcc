// terrastab-ops for the modeller: soil properties as grids, the critical rainfall,
// the class raster and its summary, validation against a raster or vector
// inventory. Each run goes through the program; the results are checked against
// the number path, a cell-by-cell computation or a brute-force count.
#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "stability/rainfall.h"
#include "model/stability_classes.h"
#include "picture.h"
#include "raster_fixture.h"
#include "stability/qovert.h"
#include "test_util.h"

using testutil::readText;
using testutil::TempDir;
using testutil::writeText;

namespace {

const std::string kOps = TERRASTAB_OPS_EXE;
constexpr double ND = -9999.0;
constexpr int W = 9, H = 7;
constexpr double kCell = 10.0, kWest = 600000.0, kNorth = 5100000.0;

testutil::Output ops(std::vector<std::string> args) {
  args.insert(args.begin(), kOps);
  return testutil::run(args);
}

using rasterfixture::Raster;
using rasterfixture::readRaster;

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

// Grids of the W x H cells of the fixtures: GeoTIFF in UTM 33N, or ArcInfo text
// with the same doubles.
struct Fixture {
  TempDir dir;
  std::string file(const std::string& n) const { return dir.file(n); }

  std::string tif(const std::string& stem, const std::vector<double>& values, double cell = kCell) const {
    rasterfixture::writeGeoTiff(file(stem + ".tif"), {W, H, cell, kWest, kNorth, ND}, values);
    return file(stem + ".tif");
  }
  std::string asc(const std::string& stem, const std::vector<double>& values) const {
    rasterfixture::writeArcInfo(file(stem + ".asc"), {W, H, kCell, kWest, kNorth, ND}, values);
    return file(stem + ".asc");
  }
};

std::vector<double> constant(double v) { return std::vector<double>(W * H, v); }

// A DEM, a slope (radians, flat and steep cells among them) and an area grid; each
// value a multiple of 1/64, so that the text grids hold the same doubles.
struct Terrain {
  std::vector<double> dem, slope, area;
  Terrain() {
    for (int r = 0; r < H; ++r)
      for (int c = 0; c < W; ++c) {
        dem.push_back(std::round((100.0 + 3.0 * r + 0.7 * c + 2.0 * std::sin(c * 0.9) * std::cos(r * 0.6)) * 64.0) /
                      64.0);
        const int k = r * W + c;
        slope.push_back((k * 7 % 41) / 64.0);
        area.push_back(10.0 + (k * 5 % 17) / 4.0);
      }
    dem[3 * W + 4] -= 5.0;  // a pit
    slope[0] = 0.0;          // flat: holds even when saturated
    slope[1] = 1.5;          // steep: fails even when dry
    slope[W + 2] = ND;
    area[2 * W + 5] = ND;
  }
};

const std::vector<std::string> kCohesionless = {"--density", "1700.3", "--friction-angle", "33.7"};
const std::vector<std::string> kCohesive = {"--density", "1700.3", "--friction-angle", "33.7", "--soil-depth",
                                            "1.25",      "--cohesion", "2100.9"};

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The option values of kCohesive, by option name.
std::map<std::string, double> soilNumbers() {
  return {{"--density", 1700.3}, {"--friction-angle", 33.7}, {"--soil-depth", 1.25}, {"--cohesion", 2100.9}};
}

// log10(q/T) of one cell with the operations' own code and the properties as
// single-precision numbers (as the options give them).
double oneCell(double slope, double area, bool cohesive, double d, double f, double z, double co) {
  auto single = [](double v) { return static_cast<double>(static_cast<float>(v)); };
  Grid one(1, 1, 0.0, 0.0, kCell, ND, 3);
  one.cell(0, 0, 0) = slope;
  one.cell(0, 0, 1) = area;
  if (cohesive)
    computeQoverTCohesive(one, 0, 1, 2, 0, single(d), single(f), single(z), single(co), 0);
  else
    computeQoverT(one, 0, 1, 2, 0, single(d), single(f), 0);
  return one.cell(0, 0, 2);
}

}  // namespace

// Every soil option of the four q/T subcommands: a grid of one value gives the
// doubles of that value given as a number; varying grids (each with a nodata cell)
// give a cell-by-cell computation with each cell's values, and nodata where a
// property is nodata.
TEST(ModelCli, SoilGridsEqualTheNumberPathAndACellByCellComputation) {
  testutil::Seed seed;
  std::mt19937 rng(seed);
  Fixture fx;
  const Terrain t;
  const std::string slope = fx.tif("slope", t.slope), area = fx.tif("area", t.area), dem = fx.tif("dem", t.dem);
  std::uniform_real_distribution<double> density(900.0, 2200.0), phi(5.0, 45.0), depth(0.2, 3.0),
      cohesion(0.0, 6000.0);
  std::map<std::string, std::vector<double>> varying = {
      {"--density", {}}, {"--friction-angle", {}}, {"--soil-depth", {}}, {"--cohesion", {}}};
  for (int k = 0; k < W * H; ++k) {
    varying["--density"].push_back(density(rng));
    varying["--friction-angle"].push_back(phi(rng));
    varying["--soil-depth"].push_back(depth(rng));
    varying["--cohesion"].push_back(cohesion(rng));
  }
  int at = 10;
  for (auto& [name, values] : varying) values[static_cast<std::size_t>(at += 7)] = ND;

  struct Case {
    std::string command;
    bool cohesive, pipeline;
  };
  for (const Case& c : {Case{"qovert", false, false}, Case{"qovert-cohesive", true, false},
                        Case{"pipeline", false, true}, Case{"pipeline-cohesive", true, true}}) {
    SCOPED_TRACE(c.command);
    const std::vector<std::string> inputs =
        c.pipeline ? std::vector<std::string>{dem} : std::vector<std::string>{slope, area};
    const std::vector<std::string>& numbers = c.cohesive ? kCohesive : kCohesionless;
    auto runWith = [&](const std::vector<std::string>& soil, const std::string& out) {
      std::vector<std::string> args = join(join({c.command}, inputs), soil);
      args = join(args, {"-q", "-o", fx.file(out + ".tif")});
      if (c.pipeline)
        args = join(args, {"--slope-output", fx.file(out + "_slope.tif"), "--area-output", fx.file(out + "_area.tif")});
      const testutil::Output o = ops(args);
      EXPECT_EQ(o.status, 0) << o.err;
    };
    runWith(numbers, c.command + "_numbers");
    std::vector<std::string> constantGrids, varyingGrids;
    for (std::size_t k = 0; k < numbers.size(); k += 2) {
      const std::string& option = numbers[k];
      constantGrids = join(constantGrids, {option, fx.tif("const" + option, constant(soilNumbers()[option]))});
      varyingGrids = join(varyingGrids, {option, fx.tif("vary" + option, varying[option])});
    }
    runWith(constantGrids, c.command + "_constant");
    runWith(varyingGrids, c.command + "_varying");

    const Raster byNumbers = readRaster(fx.file(c.command + "_numbers.tif"));
    const Raster byConstant = readRaster(fx.file(c.command + "_constant.tif"));
    const Raster byVarying = readRaster(fx.file(c.command + "_varying.tif"));
    ASSERT_EQ(byNumbers.cells.size(), static_cast<std::size_t>(W * H));
    ASSERT_EQ(byConstant.cells.size(), byNumbers.cells.size());
    ASSERT_EQ(byVarying.cells.size(), byNumbers.cells.size());
    EXPECT_EQ(byVarying.wkt, byNumbers.wkt);
    const std::vector<double> s = c.pipeline ? readRaster(fx.file(c.command + "_varying_slope.tif")).cells : t.slope;
    const std::vector<double> a = c.pipeline ? readRaster(fx.file(c.command + "_varying_area.tif")).cells : t.area;
    int nodataByProperty = 0;
    for (std::size_t k = 0; k < byNumbers.cells.size(); ++k) {
      ASSERT_TRUE(sameBits(byConstant.cells[k], byNumbers.cells[k]))
          << "cell " << k << ": " << byConstant.cells[k] << " vs " << byNumbers.cells[k];
      const double d = varying["--density"][k], f = varying["--friction-angle"][k],
                   z = varying["--soil-depth"][k], co = varying["--cohesion"][k];
      const bool propertyNodata = d == ND || f == ND || (c.cohesive && (z == ND || co == ND));
      double want = ND;
      if (!propertyNodata) want = oneCell(s[k], a[k], c.cohesive, d, f, z, co);
      else if (s[k] != ND && a[k] != ND) ++nodataByProperty;
      ASSERT_TRUE(sameBits(byVarying.cells[k], want)) << "cell " << k << ": " << byVarying.cells[k] << " vs " << want;
    }
    EXPECT_GE(nodataByProperty, c.cohesive ? 3 : 1);
  }
}

// Text grids only: the soil grids' path writes what the operation itself writes
// for the numbers, byte for byte.
TEST(ModelCli, ConstantTextSoilGridsWriteTheOperationsOwnText) {
  Fixture fx;
  const Terrain t;
  const std::string slope = fx.asc("slope", t.slope), area = fx.asc("area", t.area);
  std::vector<std::string> grids;
  for (std::size_t k = 0; k < kCohesive.size(); k += 2)
    grids = join(grids, {kCohesive[k], fx.asc("const" + kCohesive[k], constant(soilNumbers()[kCohesive[k]]))});
  const testutil::Output a =
      ops(join({"qovert-cohesive", slope, area, "-q", "-o", fx.file("numbers.asc")}, kCohesive));
  const testutil::Output b = ops(join({"qovert-cohesive", slope, area, "-q", "-o", fx.file("grids.asc")}, grids));
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(readText(fx.file("grids.asc")), readText(fx.file("numbers.asc")));
}

// The critical rainfall is T * 10^(log10 q/T) in mm/day, cell by cell, with T as
// a number or a grid; 0 where the slope fails even when dry, +inf where it holds
// even when saturated, nodata where T or log10(q/T) is nodata.
TEST(ModelCli, CriticalRainfallFromTheQoverTGridAndTheTransmissivity) {
  testutil::Seed seed;
  std::mt19937 rng(seed);
  Fixture fx;
  const Terrain t;
  const std::string slope = fx.tif("slope", t.slope), area = fx.tif("area", t.area);
  std::uniform_real_distribution<double> transmissivity(0.5, 80.0);
  std::vector<double> tGrid;
  for (int k = 0; k < W * H; ++k) tGrid.push_back(transmissivity(rng));
  tGrid[30] = ND;
  const std::string tFile = fx.tif("transmissivity", tGrid);
  for (const bool byGrid : {false, true}) {
    SCOPED_TRACE(byGrid ? "transmissivity grid" : "transmissivity number");
    const testutil::Output o =
        ops(join({"qovert", slope, area, "-q", "-o", fx.file("q.tif"), "--transmissivity",
                  byGrid ? tFile : "12.5", "--rainfall-output", fx.file("rain.tif")},
                 kCohesionless));
    ASSERT_EQ(o.status, 0) << o.err;
    const Raster q = readRaster(fx.file("q.tif")), rain = readRaster(fx.file("rain.tif"));
    ASSERT_EQ(rain.cells.size(), q.cells.size());
    int dry = 0, saturated = 0;
    for (std::size_t k = 0; k < q.cells.size(); ++k) {
      const double tk = byGrid ? tGrid[k] : 12.5;
      const double want = q.cells[k] == ND || tk == ND ? ND : model::criticalRainfall(q.cells[k], tk);
      ASSERT_TRUE(sameBits(rain.cells[k], want)) << "cell " << k << ": " << rain.cells[k] << " vs " << want;
      if (q.cells[k] == -10.0) {
        ++dry;
        EXPECT_EQ(rain.cells[k], 0.0);
      }
      if (q.cells[k] == 10.0 && tk != ND) {
        ++saturated;
        EXPECT_EQ(rain.cells[k], std::numeric_limits<double>::infinity());
      }
      if (q.cells[k] != ND && std::abs(q.cells[k]) < 10.0 && tk != ND) {
        EXPECT_NEAR(rain.cells[k], tk * std::pow(10.0, q.cells[k]) * 1000.0, 1e-12 * rain.cells[k]);
      }
    }
    EXPECT_GE(dry, 1);
    EXPECT_GE(saturated, 1);
  }
}

// Soil grids of other cells stop the run with status 7, a message naming what
// differs, and no output written; the transmissivity needs a rainfall output.
TEST(ModelCli, RefusalsOfSoilGridsAndRainfallOptions) {
  Fixture fx;
  const Terrain t;
  const std::string slope = fx.tif("slope", t.slope), area = fx.tif("area", t.area), dem = fx.tif("dem", t.dem);
  const std::string coarse = fx.tif("coarse", constant(1700.0), 20.0);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"qovert", slope, area, "--density", coarse, "--friction-angle", "33"}, 7, "cell size differs"},
      {{"pipeline", dem, "--sink-output", fx.file("sink.tif"), "--density", "1700", "--friction-angle", coarse}, 7,
       "cell size differs"},
      {{"qovert", slope, area, "--density", fx.file("absent.tif"), "--friction-angle", "33"}, 2, "absent.tif"},
      {{"qovert", slope, area, "--density", "1700", "--friction-angle", "33", "--transmissivity", "3"}, 2,
       "--rainfall-output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[3]);
    const testutil::Output o = ops(join(c.args, {"-o", fx.file("out.tif")}));
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_FALSE(testutil::exists(fx.file("out.tif")));
    EXPECT_FALSE(testutil::exists(fx.file("sink.tif")));
  }
}

namespace {

// A q/T grid of hand-picked values at the class bounds, cycled over the cells,
// with the class raster code each must get.
const std::vector<std::pair<double, int>> kClassCases = {
    {-10.0, 1}, {-9.5, 2},  {std::nextafter(-3.1, -20.0), 2}, {-3.1, 3}, {-2.8, 4}, {-2.5, 5},
    {-2.2, 6},  {0.0, 6},   {std::nextafter(10.0, 0.0), 6},   {10.0, 7}, {ND, 0},
};

}  // namespace

// The class raster: Byte codes by the class bounds, 0 for nodata, the classes'
// colours and names in the file, the grid's georeferencing; the summary as CSV and
// as an aligned table.
TEST(ModelCli, ClassRasterWithColoursNamesAndSummary) {
  Fixture fx;
  std::vector<double> q;
  std::array<int, 8> count{};
  for (int k = 0; k < W * H; ++k) {
    const auto& [v, code] = kClassCases[static_cast<std::size_t>(k) % kClassCases.size()];
    q.push_back(v);
    ++count[static_cast<std::size_t>(code)];
  }
  const std::string qFile = fx.tif("q", q);
  const testutil::Output o =
      ops({"classes", qFile, "-q", "-o", fx.file("classes.tif"), "--summary", fx.file("summary.csv")});
  ASSERT_EQ(o.status, 0) << o.err;
  const Raster r = readRaster(fx.file("classes.tif"));
  EXPECT_EQ(r.type, GDT_Byte);
  EXPECT_EQ(r.nodata, std::optional<double>(0.0));
  EXPECT_EQ(r.wkt, rasterfixture::wktOf(32633));
  EXPECT_EQ(r.transform, (std::array<double, 6>{kWest, kCell, 0.0, kNorth, 0.0, -kCell}));
  ASSERT_EQ(r.cells.size(), q.size());
  for (std::size_t k = 0; k < q.size(); ++k)
    ASSERT_EQ(r.cells[k], kClassCases[k % kClassCases.size()].second) << "cell " << k << " value " << q[k];
  ASSERT_GE(r.colours.size(), 8u);
  ASSERT_GE(r.categories.size(), 8u);
  const auto& table = model::stabilityClassTable();
  EXPECT_EQ(r.categories[1], "unconditionally unstable");
  EXPECT_EQ(r.categories[7], "unconditionally stable");
  for (std::size_t k = 0; k < table.size(); ++k) {
    EXPECT_EQ(r.categories[k + 1], table[k].name);
    EXPECT_EQ(r.colours[k + 1], (std::array<short, 4>{table[k].colour.r, table[k].colour.g, table[k].colour.b, 255}));
  }
  EXPECT_EQ(r.colours[0][3], 0) << "nodata is transparent";

  const int valid = W * H - count[0];
  std::string want = "code,class,values,cells,area,share\n";
  for (std::size_t k = 0; k < table.size(); ++k) {
    char line[256];
    const int n = count[k + 1];
    std::snprintf(line, sizeof line, "%zu,%s,%s,%d,%.15g,%.15g\n", k + 1, table[k].name, table[k].range, n,
                  n * kCell * kCell, static_cast<double>(n) / valid);
    want += line;
  }
  EXPECT_EQ(readText(fx.file("summary.csv")), want);
  // The printed table: a header and seven rows, the numbers right-aligned (so every
  // line ends in the same column), each row with its class name and cells.
  std::istringstream lines(o.out);
  std::vector<std::string> printed;
  for (std::string line; std::getline(lines, line);) printed.push_back(line);
  ASSERT_EQ(printed.size(), 8u) << o.out;
  for (std::size_t k = 1; k < printed.size(); ++k) {
    EXPECT_EQ(printed[k].size(), printed[0].size()) << o.out;
    EXPECT_NE(printed[k].find(table[k - 1].name), std::string::npos) << printed[k];
  }
}

namespace {

// The AUC by brute force: over every pair of a landslide cell and another valid
// cell, 1 when the landslide cell is lower, 1/2 when equal.
double pairwiseAuc(const std::vector<double>& q, const std::vector<double>& mask) {
  std::uint64_t twice = 0, pairs = 0;
  for (std::size_t i = 0; i < q.size(); ++i) {
    if (q[i] == ND || !(mask[i] != 0.0 && mask[i] != ND)) continue;
    for (std::size_t j = 0; j < q.size(); ++j) {
      if (q[j] == ND || (mask[j] != 0.0 && mask[j] != ND)) continue;
      twice += q[i] < q[j] ? 2 : q[i] == q[j] ? 1 : 0;
      ++pairs;
    }
  }
  return static_cast<double>(twice) / static_cast<double>(2 * pairs);
}

std::string lastLine(const std::string& text) {
  std::string t = text;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  const std::size_t nl = t.rfind('\n');
  return nl == std::string::npos ? t : t.substr(nl + 1);
}

std::string g15(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

}  // namespace

// A raster inventory on a grid of few distinct values (many ties): the AUC equals
// the pairwise count, the report counts each class's cells and landslide cells,
// the curve ends at (1, 1), and inventory cells on nodata are counted.
TEST(ModelCli, ValidateAgainstARasterMaskEqualsThePairwiseCount) {
  testutil::Seed seed;
  std::mt19937 rng(seed);
  Fixture fx;
  const std::vector<double> levels = {-10.0, -3.5, -3.0, -2.9, -2.6, -2.3, -1.0, 10.0, ND};
  std::uniform_int_distribution<std::size_t> level(0, levels.size() - 1);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int round = 0; round < 4; ++round) {
    std::vector<double> q, mask;
    for (int k = 0; k < W * H; ++k) {
      q.push_back(levels[level(rng)]);
      const double p = u(rng);
      mask.push_back(p < 0.25 ? 1.0 : p < 0.3 ? 7.0 : p < 0.35 ? ND : 0.0);
    }
    mask[0] = 1.0;  // at least one landslide cell and one other
    mask[1] = 0.0;
    q[0] = q[1] = -2.9;
    const testutil::Output o = ops({"validate", fx.tif("q", q), "--inventory", fx.tif("inventory", mask), "-q",
                                    "--report", fx.file("report.csv"), "--curve", fx.file("curve.csv")});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(lastLine(o.out), "AUC " + g15(pairwiseAuc(q, mask))) << o.out;
    std::array<int, 7> cells{}, slides{};
    int onNodata = 0;
    for (std::size_t k = 0; k < q.size(); ++k) {
      const bool slide = mask[k] != 0.0 && mask[k] != ND;
      if (q[k] == ND) {
        onNodata += slide;
        continue;
      }
      const std::size_t c = static_cast<std::size_t>(model::stabilityClass(q[k]));
      ++cells[c];
      slides[c] += slide;
    }
    std::istringstream counts(o.out);
    std::map<std::string, std::string> byName;
    for (std::string line; std::getline(counts, line);) {
      const std::size_t gap = line.find("  ");
      if (gap != std::string::npos) byName[line.substr(0, gap)] = line.substr(line.find_last_of(' ') + 1);
    }
    EXPECT_EQ(byName["inventory cells on nodata"], std::to_string(onNodata)) << o.out;
    std::istringstream report(readText(fx.file("report.csv")));
    std::string line;
    std::getline(report, line);
    EXPECT_EQ(line, "code,class,values,cells,landslide_cells,density,inventory_share");
    for (std::size_t c = 0; c < 7 && std::getline(report, line); ++c) {
      std::vector<std::string> field;
      std::istringstream cellsOf(line);
      for (std::string f; std::getline(cellsOf, f, ',');) field.push_back(f);
      ASSERT_EQ(field.size(), 7u) << line;
      EXPECT_EQ(field[3], std::to_string(cells[c])) << line;
      EXPECT_EQ(field[4], std::to_string(slides[c])) << line;
    }
    const std::string curveEnd = lastLine(readText(fx.file("curve.csv")));
    EXPECT_NE(curveEnd.find(",1,1,1"), std::string::npos) << curveEnd;
  }
}

namespace {

// Writes a GeoPackage through OGR: a layer of polygons in the grid's coordinate
// system and a layer of points in longitude and latitude.
void writeVectorInventory(const std::string& name, const std::vector<std::string>& polygonsWkt,
                          const std::vector<std::array<double, 2>>& utmPoints) {
  GDALAllRegister();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
  ASSERT_NE(driver, nullptr);
  GDALDatasetUniquePtr ds(driver->Create(name.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  ASSERT_TRUE(ds);
  OGRSpatialReference utm, lonLat;
  utm.importFromEPSG(32633);
  lonLat.importFromEPSG(4326);
  utm.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  lonLat.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  OGRLayer* polygons = ds->CreateLayer("scars", &utm, wkbPolygon, nullptr);
  ASSERT_NE(polygons, nullptr);
  for (const std::string& wkt : polygonsWkt) {
    OGRFeature f(polygons->GetLayerDefn());
    OGRGeometry* g = nullptr;
    ASSERT_EQ(OGRGeometryFactory::createFromWkt(wkt.c_str(), &utm, &g), OGRERR_NONE);
    f.SetGeometryDirectly(g);
    ASSERT_EQ(polygons->CreateFeature(&f), OGRERR_NONE);
  }
  OGRLayer* points = ds->CreateLayer("heads", &lonLat, wkbPoint, nullptr);
  ASSERT_NE(points, nullptr);
  std::unique_ptr<OGRCoordinateTransformation> toLonLat(OGRCreateCoordinateTransformation(&utm, &lonLat));
  for (const auto& p : utmPoints) {
    double x = p[0], y = p[1];
    ASSERT_TRUE(toLonLat->Transform(1, &x, &y));
    OGRFeature f(points->GetLayerDefn());
    f.SetGeometryDirectly(new OGRPoint(x, y));
    ASSERT_EQ(points->CreateFeature(&f), OGRERR_NONE);
  }
}

}  // namespace

// A vector inventory (polygons in the grid's coordinate system, points in
// longitude and latitude) gives what the raster mask of the same cells gives; a
// point and a polygon outside the grid are counted as outside.
TEST(ModelCli, VectorInventoryEqualsItsRasterMask) {
  testutil::Seed seed;
  std::mt19937 rng(seed);
  Fixture fx;
  std::uniform_int_distribution<int> tenths(-35, 5);
  std::vector<double> q;
  for (int k = 0; k < W * H; ++k) q.push_back(tenths(rng) / 10.0);
  q[4 * W + 4] = ND;
  const std::string qFile = fx.tif("q", q);
  auto x = [](double col) { return kWest + col * kCell; };
  auto y = [](double row) { return kNorth - row * kCell; };
  auto box = [&](double c0, double r0, double c1, double r1) {
    char wkt[512];
    std::snprintf(wkt, sizeof wkt, "POLYGON ((%.3f %.3f, %.3f %.3f, %.3f %.3f, %.3f %.3f, %.3f %.3f))", x(c0), y(r0),
                  x(c1), y(r0), x(c1), y(r1), x(c0), y(r1), x(c0), y(r0));
    return std::string(wkt);
  };
  // Cells (1..3, 1..2) and (3..5, 4..5) -- the second over the nodata cell (4, 4) --,
  // and one polygon wholly east of the grid; points in cells (7, 0) and (0, 6) and
  // one south of the grid.
  writeVectorInventory(fx.file("inventory.gpkg"),
                       {box(1.25, 1.25, 3.75, 2.75), box(3.2, 4.1, 5.6, 5.9), box(W + 2.0, 1.0, W + 4.0, 3.0)},
                       {{x(7.3), y(0.6)}, {x(0.5), y(6.5)}, {x(2.5), y(H + 3.0)}});
  std::vector<double> mask(W * H, 0.0);
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 3; ++c) mask[r * W + c] = 1.0;
  for (int r = 4; r <= 5; ++r)
    for (int c = 3; c <= 5; ++c) mask[r * W + c] = 1.0;
  mask[0 * W + 7] = mask[6 * W + 0] = 1.0;

  const testutil::Output byVector = ops({"validate", qFile, "--inventory", fx.file("inventory.gpkg"), "-q",
                                         "--report", fx.file("v_report.csv"), "--curve", fx.file("v_curve.csv")});
  const testutil::Output byRaster = ops({"validate", qFile, "--inventory", fx.tif("mask", mask), "-q", "--report",
                                         fx.file("r_report.csv"), "--curve", fx.file("r_curve.csv")});
  ASSERT_EQ(byVector.status, 0) << byVector.err;
  ASSERT_EQ(byRaster.status, 0) << byRaster.err;
  EXPECT_EQ(lastLine(byVector.out), lastLine(byRaster.out));
  EXPECT_EQ(lastLine(byVector.out), "AUC " + g15(pairwiseAuc(q, mask)));
  EXPECT_EQ(readText(fx.file("v_report.csv")), readText(fx.file("r_report.csv")));
  EXPECT_EQ(readText(fx.file("v_curve.csv")), readText(fx.file("r_curve.csv")));
  EXPECT_NE(byVector.out.find("inventory cells on nodata"), std::string::npos);
  auto countOf = [](const std::string& out, const std::string& what) {
    const std::size_t at = out.find(what);
    if (at == std::string::npos) return std::string("(absent)");
    const std::size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    return line.substr(line.find_last_of(' ') + 1);
  };
  EXPECT_EQ(countOf(byVector.out, "inventory cells on nodata"), "1") << byVector.out;
  EXPECT_EQ(countOf(byVector.out, "outside the grid"), "2") << byVector.out;
  EXPECT_EQ(countOf(byRaster.out, "outside the grid"), "0") << byRaster.out;
}

// Inventories that cannot be used: a clear message and a failing status, no AUC.
TEST(ModelCli, InventoriesThatCannotBeUsed) {
  Fixture fx;
  const std::string qFile = fx.tif("q", constant(-2.0));
  writeText(fx.file("notes.txt"), "landslides of 2019: see the field book\n");
  const std::string coarse = fx.tif("coarse", constant(1.0), 20.0);
  struct Case {
    std::string inventory;
    int status;
    std::string message;
  };
  // An AUC needs landslide cells and other cells: without either it has no value.
  const std::string none = fx.tif("none", constant(0.0)), all = fx.tif("all", constant(1.0));
  for (const Case& c : {Case{fx.file("notes.txt"), 22, "neither a raster mask nor a vector file"},
                        Case{fx.file("absent.gpkg"), 22, "no such file"}, Case{coarse, 7, "cell size differs"},
                        Case{none, 23, none + ": the AUC cannot be defined: the inventory has no landslide cell on a "
                                              "valid cell of the grid\n"},
                        Case{all, 23, all + ": the AUC cannot be defined: every valid cell of the grid is a landslide "
                                            "cell: there is no other cell to compare with\n"}}) {
    SCOPED_TRACE(c.inventory);
    const std::string before = readText(c.inventory);
    const testutil::Output o = ops({"validate", qFile, "--inventory", c.inventory, "-q", "--report",
                                    fx.file("r.csv"), "--curve", fx.file("c.csv"), "--plot", fx.file("p.svg")});
    EXPECT_FALSE(testutil::exists(fx.file("c.csv")));
    EXPECT_FALSE(testutil::exists(fx.file("p.svg")));
    EXPECT_EQ(readText(c.inventory), before);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(o.out.find("AUC"), std::string::npos) << o.out;
    EXPECT_FALSE(testutil::exists(fx.file("r.csv")));
  }
}

// Tables that standard output does not take (a full device) fail the run with the
// status of an output that cannot be written; the files written before them stay.
TEST(ModelCli, TablesThatStandardOutputDoesNotTakeAreAnError) {
  Fixture fx;
  std::vector<double> q, mask(W * H, 0.0);
  for (int k = 0; k < W * H; ++k) q.push_back(-3.5 + k / 100.0);
  for (int k : {0, 7, 22}) mask[static_cast<std::size_t>(k)] = 1.0;
  const std::string qFile = fx.tif("q", q), inventory = fx.tif("mask", mask);
  const std::vector<std::vector<std::string>> runs = {
      {"classes", qFile, "-q", "-o", fx.file("classes.tif"), "--summary", fx.file("summary.csv")},
      {"validate", qFile, "--inventory", inventory, "-q", "--report", fx.file("report.csv")}};
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args[0]);
    std::string script = "exec '" + kOps + "'";
    for (const std::string& arg : args) script += " '" + arg + "'";
    const testutil::Output o = testutil::run({"/bin/sh", "-c", script + " > /dev/full"});
    EXPECT_EQ(o.status, 21) << o.err;
    EXPECT_TRUE(testutil::exists(args.back()));
  }
}

// The success-rate curve drawn with its AUC, in the format of the plot's
// extension. Landslide cells mostly among the least stable give a curve that rises
// early: drawn in the upper left, never in the lower right.
TEST(ModelCli, PlotOfTheSuccessRateCurve) {
  Fixture fx;
  std::vector<double> q, mask(W * H, 0.0);
  for (int k = 0; k < W * H; ++k) q.push_back(-3.5 + k / 100.0);
  for (int k : {0, 2, 4, 7, 11, 16, 22, 30, 45}) mask[static_cast<std::size_t>(k)] = 1.0;
  const std::string qFile = fx.tif("q", q), inventory = fx.tif("mask", mask);
  const testutil::Output png = ops({"validate", qFile, "--inventory", inventory, "-q", "--plot", fx.file("roc.png")});
  ASSERT_EQ(png.status, 0) << png.err;
  EXPECT_EQ(lastLine(png.out), "AUC " + g15(pairwiseAuc(q, mask)));
  const testutil::Picture picture = testutil::decodePng(readText(fx.file("roc.png")));
  ASSERT_TRUE(picture.ok);
  const int w = picture.width, h = picture.height;
  EXPECT_TRUE(picture.has(0xd73027, 0, 0, w / 2, h / 2));
  EXPECT_FALSE(picture.has(0xd73027, w / 2, h / 2, w, h));
  EXPECT_TRUE(picture.has(0x000000, 0, 0, w, h));

  for (const std::string ext : {"svg", "pdf"}) {
    const testutil::Output o = ops({"validate", qFile, "--inventory", inventory, "-q", "--plot", fx.file("roc." + ext)});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string bytes = readText(fx.file("roc." + ext));
    EXPECT_TRUE(ext == "svg" ? testutil::looksLikeSvg(bytes) : testutil::looksLikePdf(bytes)) << ext;
  }
  const testutil::Output bad = ops({"validate", qFile, "--inventory", inventory, "--report", fx.file("r.csv"),
                                    "--plot", fx.file("roc.jpg")});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find(".png"), std::string::npos) << bad.err;
  EXPECT_FALSE(testutil::exists(fx.file("r.csv")));
}
