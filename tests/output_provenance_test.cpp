// Every raster terrastab-ops writes says what it holds and how it was made: the
// band's description and unit from the one table of output kinds, the program,
// version, subcommand and parameters in the dataset's metadata (read here with
// GDAL), and parameters that rebuild the same cells when the subcommand is run
// again from them alone. The statistics the file carries are those of its finite
// cells (the critical rainfall holds +inf), so gdalinfo -stats prints numbers.
#include <gtest/gtest.h>

#include <gdal.h>
#include <gdal_priv.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "raster/output_meaning.h"
#include "raster_fixture.h"
#include "test_util.h"

using testutil::TempDir;

namespace {

// Kept as a std::string so that ops() can insert it at the front of an argument list as it stands.
const std::string kOps = TERRASTAB_OPS_EXE;
// GDAL's own tool, beside the library the tests link (gdal-bin).
const std::string kGdalInfo = "/usr/bin/gdalinfo";

// Takes the arguments by value, so putting the program's path in front leaves the caller's list
// unchanged; the first test still reads its own list's subcommand after the run. Callers pass the
// subcommand first and check the returned status themselves, since a failed run is not reported
// here.
testutil::Output ops(std::vector<std::string> args) {
  args.insert(args.begin(), kOps);
  return testutil::run(args);
}

// A hillside falling east with a flat plateau on its west (slope 0: stable even
// when saturated, a critical rainfall of +inf), a pit, and a nodata cell.
constexpr int W = 24, H = 20;
// Cells are in row-major order, row r and column c at r * W + c. Columns 0 to 5 are exactly 300;
// from column 6 the ground drops 4 per column and 0.6 per row, with a sine ripple of up to 2 on
// top. The fixture's frame must use the same W and H.
std::vector<double> hillside() {
  std::vector<double> z(W * H);
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < W; ++c)
      z[r * W + c] = c < 6 ? 300.0 : 300.0 - 4.0 * (c - 5) - 0.6 * r + 2.0 * std::sin(0.7 * r + 0.3 * c);
  // Without the cut this cell is about 256.0 and its lowest neighbour about 252.3; taking 15 off
  // leaves about 241.0, below all eight neighbours. The ripple alone would not guarantee a pit for
  // the filling subcommands to work on.
  z[10 * W + 14] -= 15.0;  // a pit
  // The last cell, index 479, is the south-east corner. Its value must equal the nodata value
  // given to the frame in SetUp, or it would be read as a very deep hole.
  z[H * W - 1] = -9999.0;
  return z;
}

// A copy of what the tests look at in a raster's first band, so that nothing here depends on the
// dataset after readBand has closed it. The program's own items are looked up in metadata, while
// the statistics and the counts of infinite cells are in bandMetadata.
struct Band {
  std::string description, unit;
  std::map<std::string, std::string> metadata;      // the dataset's, default domain
  std::map<std::string, std::string> bandMetadata;  // the band's, default domain
  std::vector<double> cells;
};

// Turns GDAL's null-terminated list of NAME=VALUE strings into a map of copies. A null list, which
// GDAL gives when there is no metadata, yields an empty map, and an item without an equals sign is
// dropped.
std::map<std::string, std::string> items(char** list) {
  std::map<std::string, std::string> m;
  for (char** p = list; p != nullptr && *p != nullptr; ++p) {
    const std::string item = *p;
    // The split is at the first equals sign, so a value may hold others: A=b=c gives the key A and
    // the value b=c.
    const std::size_t eq = item.find('=');
    if (eq != std::string::npos) m[item.substr(0, eq)] = item.substr(eq + 1);
  }
  return m;
}

// Returns the band by value, so a failure can't be a fatal assertion: those need a function
// returning void. A file that does not open is recorded as a test failure and gives an empty Band,
// and the caller goes on with it.
Band readBand(const std::string& name) {
  GDALAllRegister();
  Band b;
  // The pointer closes the dataset when the function returns. The band, its strings and the
  // metadata lists belong to the dataset, so all of them have to be copied out before then.
  GDALDatasetUniquePtr ds(GDALDataset::Open(name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!ds) {
    ADD_FAILURE() << "GDAL cannot open " << name;
    return b;
  }
  GDALRasterBand* band = ds->GetRasterBand(1);
  b.description = band->GetDescription();
  b.unit = band->GetUnitType();
  b.metadata = items(ds->GetMetadata());
  b.bandMetadata = items(band->GetMetadata());
  // The sizes are widened before they are multiplied, so the product is not computed in int. The
  // vector must have its full size before RasterIO writes through its data pointer.
  b.cells.resize(static_cast<std::size_t>(ds->GetRasterXSize()) * static_cast<std::size_t>(ds->GetRasterYSize()));
  // The buffer has the same size as the window, so no resampling takes place, and zero spacings
  // mean tightly packed rows. GDAL converts to double on the way; a Float32 cell keeps its exact
  // value.
  EXPECT_EQ(band->RasterIO(GF_Read, 0, 0, ds->GetRasterXSize(), ds->GetRasterYSize(), b.cells.data(),
                           ds->GetRasterXSize(), ds->GetRasterYSize(), GDT_Float64, 0, 0, nullptr),
            CE_None);
  return b;
}

// Compares bytes rather than values: 0.0 and -0.0 count as different, and a NaN matches a NaN with
// the same bits, which == would refuse. The sizes are compared first so that memcmp stays inside
// both vectors, and empty vectors skip it because their data pointers may be null.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Turns a metadata name back into an option name, FRICTION_ANGLE into friction-angle, which undoes
// what raster::parameterKey does to it. The cast to unsigned char is needed because std::tolower
// is undefined for negative char values.
std::string lowerDashes(std::string s) {
  for (char& c : s) c = c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One run and what its raster must say. Rows are filled by position, so the order of the fields
// matters, and a row that stops early keeps again as true. The description and the unit must match
// exactly, an empty unit included, while parameters may name just some of those in the file.
struct Case {
  std::string name;
  std::vector<std::string> args;     // after the program; {D} is the folder
  std::string output;                // the raster checked, in {D}
  std::string description, unit;
  std::vector<std::string> positionals;  // parameter names that are positional, in order
  std::map<std::string, std::string> parameters;  // some parameters expected ({D} expanded)
  bool again = true;  // the same cells from a second run (random classes follow the clock)
};

// Each search starts again from the beginning of the string, so the folder's path must not itself
// contain {D}, or the loop would not end.
std::string expand(std::string s, const std::string& dir) {
  for (std::size_t at; (at = s.find("{D}")) != std::string::npos;) s.replace(at, 3, dir);
  return s;
}

// GoogleTest builds a new object for each test, so each one has its own folder and its own freshly
// made inputs, and no test depends on what another wrote.
class OutputProvenance : public ::testing::Test {
 protected:
  // The order matters: qovert reads the slope and area grids made just before it. A fatal failure
  // here keeps the test's body from running on missing inputs.
  void SetUp() override {
    const rasterfixture::Frame frame{W, H, 10.0, 600000.0, 5100000.0, -9999.0};
    rasterfixture::writeGeoTiff(dir.file("dem.tif"), frame, hillside());
    // The same depth of 1.2 in every cell, on the same frame as the elevation, so it can serve
    // both as a soil depth grid and as the second grid of subtract.
    std::vector<double> depth(W * H, 1.2);
    rasterfixture::writeGeoTiff(dir.file("depth.tif"), frame, depth);
    // Run without --encoding, so this slope is in radians, the form in which qovert and
    // wetness-index are given it.
    ASSERT_EQ(ops({"slope", dir.file("dem.tif"), "-o", dir.file("slope.tif")}).status, 0);
    ASSERT_EQ(ops({"area", dir.file("dem.tif"), "-o", dir.file("area.tif")}).status, 0);
    ASSERT_EQ(ops({"qovert", dir.file("slope.tif"), dir.file("area.tif"), "--density", "1700", "--friction-angle",
                   "35", "-o", dir.file("qovert.tif")})
                  .status,
              0);
  }
  TempDir dir;
};

// The table is built at the first call and kept, so the reference stays valid. In a new row the
// subcommand comes first in args, and the checked raster must be written as {D}/ plus output
// directly after its option, because the rerun finds the option by that text. Grids given by
// options, as in wetness-index-grids, are not listed as positionals.
const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"slope", {"slope", "{D}/dem.tif", "--encoding", "degrees", "-o", "{D}/out.tif"}, "out.tif", "slope", "degree",
       {"DEM"}, {{"DEM", "{D}/dem.tif"}, {"ENCODING", "degrees"}}},
      {"slope-default", {"slope", "{D}/dem.tif", "-o", "{D}/out.tif"}, "out.tif", "slope", "radian", {"DEM"},
       {{"ENCODING", "radians"}}},
      {"slope-sine", {"slope", "{D}/dem.tif", "--encoding", "sine", "-o", "{D}/out.tif"}, "out.tif", "slope (sine)",
       "1", {"DEM"}, {{"ENCODING", "sine"}}},
      {"curvature", {"curvature", "{D}/dem.tif", "-o", "{D}/out.tif"}, "out.tif", "curvature, positive in hollows",
       "m-1", {"DEM"}, {}},
      {"remove-sinks", {"remove-sinks", "{D}/dem.tif", "--fill", "priority-flood", "--increment", "0.02", "-o",
       "{D}/out.tif"}, "out.tif", "filled elevation", "metre", {"DEM"},
       {{"FILL", "priority-flood"}, {"INCREMENT", "0.02"}}},
      {"remove-sinks2", {"remove-sinks2", "{D}/dem.tif", "-o", "{D}/out.tif"}, "out.tif", "filled elevation", "metre",
       {"DEM"}, {{"INCREMENT", "0.01"}, {"MAX_PASSES", "100"}}},
      {"area", {"area", "{D}/dem.tif", "-o", "{D}/out.tif"}, "out.tif", "specific catchment area", "m", {"DEM"}, {}},
      {"area-no-divide", {"area", "{D}/dem.tif", "--no-divide", "-o", "{D}/out.tif"}, "out.tif", "contributing area",
       "m2", {"DEM"}, {{"NO_DIVIDE", "true"}}},
      {"flow-distance", {"flow-distance", "{D}/dem.tif", "--direction-output", "{D}/dir.tif", "-o", "{D}/out.tif"},
       "out.tif", "flow distance to an outlet", "m", {"DEM"}, {{"FILL", "raise"}}},
      {"flow-direction", {"flow-distance", "{D}/dem.tif", "--direction-output", "{D}/out.tif"}, "out.tif",
       "flow direction (0 east, 1 south-east, ... 7 north-east, -1 none)", "", {"DEM"}, {}},
      {"qovert", {"qovert", "{D}/slope.tif", "{D}/area.tif", "--density", "1700", "--friction-angle", "35", "-o",
       "{D}/out.tif"}, "out.tif", "log10 q/T", "log10(m-1)", {"SLOPE", "AREA"},
       {{"DENSITY", "1700"}, {"FRICTION_ANGLE", "35"}, {"SLOPE", "{D}/slope.tif"}}},
      {"qovert-cohesive-grid", {"qovert-cohesive", "{D}/slope.tif", "{D}/area.tif", "--density", "1700",
       "--friction-angle", "35", "--soil-depth", "{D}/depth.tif", "--cohesion", "2000", "-o", "{D}/out.tif"},
       "out.tif", "log10 q/T", "log10(m-1)", {"SLOPE", "AREA"},
       {{"SOIL_DEPTH", "{D}/depth.tif"}, {"COHESION", "2000"}}},
      {"pipeline-rainfall", {"pipeline", "{D}/dem.tif", "--density", "1700", "--friction-angle", "35",
       "--transmissivity", "10", "--rainfall-output", "{D}/out.tif", "-o", "{D}/q.tif"}, "out.tif",
       "critical rainfall", "mm/day", {"DEM"}, {{"TRANSMISSIVITY", "10"}, {"FILL", "raise"}}},
      {"pipeline-cohesive-slope", {"pipeline-cohesive", "{D}/dem.tif", "--density", "1700", "--friction-angle", "35",
       "--soil-depth", "1", "--cohesion", "2000", "--fill", "priority-flood", "--slope-output", "{D}/out.tif", "-o",
       "{D}/q.tif"}, "out.tif", "slope", "radian", {"DEM"}, {{"FILL", "priority-flood"}, {"SOIL_DEPTH", "1"}}},
      {"probability", {"probability", "{D}/dem.tif", "--method", "fosm", "--density", "1700", "--friction-angle",
       "uniform:30:40", "--soil-depth", "1", "--cohesion", "2000", "--transmissivity", "10", "--recharge",
       "uniform:10:150", "-o", "{D}/out.tif"}, "out.tif", "probability of failure", "1", {"DEM"},
       {{"METHOD", "fosm"}, {"FRICTION_ANGLE", "uniform:30:40"}}},
      {"random-classes", {"random-classes", "{D}/dem.tif", "--count", "5", "--classes", "3", "-o", "{D}/out.tif"},
       "out.tif", "random class", "", {"GRID"}, {{"COUNT", "5"}, {"CLASSES", "3"}}, false},
      {"subtract", {"subtract", "{D}/dem.tif", "{D}/depth.tif", "-o", "{D}/out.tif"}, "out.tif",
       "difference (first - second)", "", {"FIRST", "SECOND"}, {{"SECOND", "{D}/depth.tif"}}},
      {"convert", {"convert", "{D}/dem.tif", "-o", "{D}/out.tif"}, "out.tif", "converted grid", "", {"GRID"}, {}},
      {"classes", {"classes", "{D}/qovert.tif", "-o", "{D}/out.tif"}, "out.tif", "stability class", "", {"QOVERT"},
       {}},
      {"hillshade", {"hillshade", "{D}/dem.tif", "--altitude", "30", "--z-factor", "2", "-o", "{D}/out.tif"}, "out.tif",
       "hillshade, 1 (away from the light) to 255", "1", {"DEM"}, {{"ALTITUDE", "30"}, {"Z_FACTOR", "2"}}},
      {"hillshade-multidirectional", {"hillshade", "{D}/dem.tif", "--multidirectional", "-o", "{D}/out.tif"},
       "out.tif", "hillshade, 1 (away from the light) to 255", "1", {"DEM"}, {{"MULTIDIRECTIONAL", "true"}}},
      {"aspect", {"aspect", "{D}/dem.tif", "--flat-value", "0", "-o", "{D}/out.tif"}, "out.tif",
       "aspect, degrees clockwise from north", "degree", {"DEM"}, {{"FLAT_VALUE", "0"}}},
      {"wetness-index", {"wetness-index", "{D}/dem.tif", "--fill", "priority-flood", "-o", "{D}/out.tif"}, "out.tif",
       "topographic wetness index ln(a / tan(slope))", "ln(m)", {"DEM"}, {{"FILL", "priority-flood"}}},
      {"wetness-index-grids", {"wetness-index", "--slope", "{D}/slope.tif", "--area", "{D}/area.tif", "-o",
       "{D}/out.tif"}, "out.tif", "topographic wetness index ln(a / tan(slope))", "ln(m)", {},
       {{"SLOPE", "{D}/slope.tif"}, {"AREA", "{D}/area.tif"}}},
      {"pipeline-hillshade", {"pipeline", "{D}/dem.tif", "--density", "1700", "--friction-angle", "35", "--fill",
       "priority-flood", "--hillshade-output", "{D}/out.tif", "--azimuth", "100", "-o", "{D}/q.tif"}, "out.tif",
       "hillshade, 1 (away from the light) to 255", "1", {"DEM"}, {{"AZIMUTH", "100"}}},
  };
  return table;
}

// All cases share one folder and most write out.tif, so each raster is read into memory before the
// next case overwrites it. A failed ASSERT ends the whole test, not just its case; the trace tells
// which case it was.
TEST_F(OutputProvenance, EveryRasterSaysWhatItHoldsAndHowItWasMade) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(expand(a, dir.path()));
    const testutil::Output run = ops(args);
    ASSERT_EQ(run.status, 0) << run.err;
    // Not const, because the lookups below use [], where a missing key gives an empty string and a
    // failed comparison instead of an exception. Such a lookup also inserts the key, so names that
    // must be absent are tested with count; otherwise the rerun below would pick them up as
    // options.
    Band b = readBand(dir.file(c.output));
    EXPECT_EQ(b.description, c.description);
    EXPECT_EQ(b.unit, c.unit);
    EXPECT_EQ(b.metadata["TERRASTAB_PROGRAM"], "terrastab-ops");
    EXPECT_EQ(b.metadata["TERRASTAB_VERSION"], raster::terrastabVersion());
    EXPECT_FALSE(raster::terrastabVersion().empty());
    EXPECT_EQ(b.metadata["TERRASTAB_COMMAND"], c.args[0]);
    EXPECT_FALSE(b.metadata["TERRASTAB_OUTPUT"].empty());
    // Paths are recorded as they were given on the command line, so the expected value gets the
    // same expansion as the arguments.
    for (const auto& [name, value] : c.parameters)
      EXPECT_EQ(b.metadata["TERRASTAB_PARAMETER_" + name], expand(value, dir.path())) << name;
    // Neither the report level nor the outputs' names are parameters.
    EXPECT_EQ(b.metadata.count("TERRASTAB_PARAMETER_OUTPUT"), 0u);
    EXPECT_EQ(b.metadata.count("TERRASTAB_PARAMETER_VERBOSE"), 0u);

    // A parameter given is not listed among the defaults; one left out is.
    const std::string defaults = " " + b.metadata["TERRASTAB_DEFAULTS"] + " ";
    // The list was padded with a space at both ends, so the search finds a whole name even when it
    // is first or last, and does not match a longer name that merely contains it.
    if (c.name == "slope-default") EXPECT_NE(defaults.find(" encoding "), std::string::npos) << defaults;
    if (c.name == "slope") EXPECT_EQ(defaults.find(" encoding "), std::string::npos) << defaults;
    // A second random run would draw other classes, so for that row the check ends with the
    // metadata.
    if (!c.again) continue;

    // The file alone says how to make it again: the subcommand run from its
    // parameters gives the same cells.
    std::vector<std::string> again = {b.metadata["TERRASTAB_COMMAND"]};
    // Positionals are added first and in the row's order, because the map is sorted by name. For
    // qovert the map would give AREA before SLOPE and so swap the two grids.
    for (const std::string& p : c.positionals) again.push_back(b.metadata["TERRASTAB_PARAMETER_" + p]);
    const std::string prefix = "TERRASTAB_PARAMETER_";
    // The file also records parameters that were left out, such as ENCODING=radians in
    // slope-default, so the rerun states the defaults explicitly.
    for (const auto& [key, value] : b.metadata) {
      // True for keys that do not start with the prefix, which skips TERRASTAB_PROGRAM,
      // TERRASTAB_DEFAULTS and GDAL's own items.
      if (key.rfind(prefix, 0) != 0) continue;
      const std::string name = key.substr(prefix.size());
      if (std::find(c.positionals.begin(), c.positionals.end(), name) != c.positionals.end()) continue;
      again.push_back("--" + lowerDashes(name));
      // The value true marks a switch: NO_DIVIDE=true becomes --no-divide alone, while
      // FRICTION_ANGLE=35 becomes --friction-angle 35.
      if (value != "true") again.push_back(value);
    }
    // The rebuilt run names the checked output by the option that wrote it.
    std::string outputOption = "-o";
    // Looks for the argument that names the checked raster and takes the option before it. In
    // flow-direction that is --direction-output, so the rerun writes directions and not distances.
    // The bound k + 1 keeps the look ahead inside the list.
    for (std::size_t k = 0; k + 1 < c.args.size(); ++k)
      if (c.args[k + 1] == "{D}/" + c.output && c.args[k].rfind("-", 0) == 0) outputOption = c.args[k];
    again.insert(again.end(), {outputOption, dir.file("again.tif")});
    // The rainfall rerun names a q/T file as well, as its row does. The reruns through
    // --slope-output, --hillshade-output and --direction-output go without -o and must succeed
    // that way.
    if (outputOption == "--rainfall-output") again.insert(again.end(), {"-o", dir.file("again-q.tif")});
    const testutil::Output rerun = ops(again);
    ASSERT_EQ(rerun.status, 0) << rerun.err;
    EXPECT_TRUE(sameBits(readBand(dir.file("again.tif")).cells, b.cells));
  }
}

// The critical rainfall keeps +inf where a slope holds even when saturated; the
// statistics in the file are those of the finite cells, and say how many were left out.
TEST_F(OutputProvenance, RainfallStatisticsAreThoseOfItsFiniteCells) {
  // In the Float32 pass the cells are read back already rounded to float, so the expected figures
  // are computed from the values the file really holds.
  for (const bool float32 : {false, true}) {
    SCOPED_TRACE(float32 ? "Float32" : "Float64");
    const std::string rain = dir.file(float32 ? "rain32.tif" : "rain.tif");
    std::vector<std::string> args = {"pipeline", dir.file("dem.tif"), "--density", "1700", "--friction-angle", "35",
                                     "--transmissivity", "10", "--rainfall-output", rain, "-o", dir.file("q.tif")};
    if (float32) args.push_back("--float32");
    const testutil::Output run = ops(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const Band b = readBand(rain);
    long long positive = 0, negative = 0, finite = 0, nodata = 0;
    // Starting from the infinities, the first finite cell replaces both limits.
    double lo = HUGE_VAL, hi = -HUGE_VAL, sum = 0.0;
    // The nodata test has to come first: -9999 is a finite number and would otherwise become the
    // minimum and distort the mean.
    for (const double v : b.cells) {
      if (v == -9999.0) ++nodata;
      else if (std::isinf(v)) ++(v > 0 ? positive : negative);
      else {
        ++finite;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        sum += v;
      }
    }
    // With no infinite cell the run would prove nothing about leaving them out, and with no finite
    // cell the divisions below would be by zero.
    ASSERT_GT(positive, 0) << "the fixture's plateau should be stable even when saturated";
    ASSERT_GT(finite, 0);
    const double mean = sum / static_cast<double>(finite);
    // A second pass, since the deviations need the finished mean. The sum is divided by the number
    // of finite cells, not by one less, so the file must carry the population form of the standard
    // deviation.
    double ss = 0.0;
    for (const double v : b.cells)
      if (v != -9999.0 && std::isfinite(v)) ss += (v - mean) * (v - mean);
    const double stddev = std::sqrt(ss / static_cast<double>(finite));
    // at throws when the item is missing, which fails the test, whereas [] would give an empty
    // string that strtod reads as 0.
    auto number = [&](const char* key) { return std::strtod(b.bandMetadata.at(key).c_str(), nullptr); };
    // The minimum and maximum are cell values, so they must survive being written as text and read
    // back exactly. The mean and the deviation are sums whose rounding depends on the order of
    // adding, so they get a small tolerance.
    EXPECT_EQ(number("STATISTICS_MINIMUM"), lo);
    EXPECT_EQ(number("STATISTICS_MAXIMUM"), hi);
    EXPECT_NEAR(number("STATISTICS_MEAN"), mean, 1e-12 * std::fabs(mean) + 1e-12);
    EXPECT_NEAR(number("STATISTICS_STDDEV"), stddev, 1e-9 * stddev + 1e-12);
    // The share is of all 480 cells, nodata and infinite ones included, so each cell left out
    // lowers it by 100 / 480, about 0.208.
    EXPECT_NEAR(number("STATISTICS_VALID_PERCENT"), 100.0 * static_cast<double>(finite) / (W * H), 1e-12);
    EXPECT_EQ(b.bandMetadata.at("TERRASTAB_POSITIVE_INFINITE_CELLS"), std::to_string(positive));
    // The item is required even when no cell is -inf, and must then read 0.
    EXPECT_EQ(b.bandMetadata.at("TERRASTAB_NEGATIVE_INFINITE_CELLS"), std::to_string(negative));

    // What gdalinfo prints: the file's numbers, no NaN, and no side file made.
    const testutil::Output info = testutil::run({kGdalInfo, "-stats", rain});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out.find("nan"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Mean="), std::string::npos) << info.out;
    // When a file carries no statistics, GDAL computes them and saves them beside a raster opened
    // for reading. No such file therefore shows that gdalinfo used the stored numbers.
    EXPECT_FALSE(testutil::exists(rain + ".aux.xml"));
  }
}

// An output without infinities carries its statistics too, with no count of left-out cells.
TEST_F(OutputProvenance, StatisticsOfAnOrdinaryOutput) {
  const Band b = readBand(dir.file("slope.tif"));
  ASSERT_EQ(b.bandMetadata.count("STATISTICS_MEAN"), 1u);
  // Here the item must be absent altogether, not present with a count of 0.
  EXPECT_EQ(b.bandMetadata.count("TERRASTAB_POSITIVE_INFINITE_CELLS"), 0u);
  double lo = HUGE_VAL;
  long long valid = 0;
  for (const double v : b.cells)
    if (v != -9999.0) {
      lo = std::min(lo, v);
      ++valid;
    }
  // Compared exactly, as for the rainfall: the minimum is one of the cells.
  EXPECT_EQ(std::strtod(b.bandMetadata.at("STATISTICS_MINIMUM").c_str(), nullptr), lo);
  EXPECT_NEAR(std::strtod(b.bandMetadata.at("STATISTICS_VALID_PERCENT").c_str(), nullptr),
              100.0 * static_cast<double>(valid) / (W * H), 1e-12);
}

// A Cloud-Optimized GeoTIFF (written through a copy) keeps the description, unit,
// metadata and statistics.
TEST_F(OutputProvenance, CloudOptimizedGeoTiffKeepsThem) {
  // The encoding is not the default one, so the unit and the parameter checked below can't come
  // out right from defaults alone.
  const testutil::Output run =
      ops({"slope", dir.file("dem.tif"), "--encoding", "degrees", "--cog", "-o", dir.file("cog.tif")});
  ASSERT_EQ(run.status, 0) << run.err;
  Band b = readBand(dir.file("cog.tif"));
  EXPECT_EQ(b.description, "slope");
  EXPECT_EQ(b.unit, "degree");
  EXPECT_EQ(b.metadata["TERRASTAB_COMMAND"], "slope");
  EXPECT_EQ(b.metadata["TERRASTAB_PARAMETER_ENCODING"], "degrees");
  // Tests that the statistics came through, not their values.
  EXPECT_EQ(b.bandMetadata.count("STATISTICS_MEAN"), 1u);
}

// The table: every kind has a key, a description, and the units said in the docs.
TEST(OutputMeaningTable, KeysAreDistinctAndUnitsAsDocumented) {
  // Counts how often each key text occurs. The table pairs a kind with its meaning, and two
  // different kinds could still carry the same text, which would make their rasters
  // indistinguishable by it.
  std::map<std::string, int> keys;
  for (const auto& [kind, m] : raster::outputTable()) {
    EXPECT_FALSE(m.kind.empty());
    EXPECT_FALSE(m.description.empty());
    ++keys[m.kind];
  }
  for (const auto& [key, n] : keys) EXPECT_EQ(n, 1) << key;
  // The slope's unit depends on the encoding, passed here as a number: 4 gives degrees and 0
  // radians.
  EXPECT_EQ(raster::slopeMeaning(4).unit, "degree");
  EXPECT_EQ(raster::slopeMeaning(0).unit, "radian");
  EXPECT_EQ(raster::outputMeaning(raster::OutputKind::CriticalRainfall).unit, "mm/day");
  EXPECT_EQ(raster::outputMeaning(raster::OutputKind::Curvature).unit, "m-1");
  // The rerun in the first test relies on this spelling, capitals with underscores for dashes,
  // because lowerDashes turns it back into the option.
  EXPECT_EQ(raster::parameterKey("friction-angle"), "TERRASTAB_PARAMETER_FRICTION_ANGLE");
}

}  // namespace

#ifdef TERRASTAB_MPI_EXE
// terrastab-mpi takes the description and unit from the same table and names itself;
// its text outputs get the side file too (without statistics), or none with --no-aux.
TEST_F(OutputProvenance, TerrastabMpiOutputsSayTheSame) {
  // The launcher's options must stand before the program's path, since what follows the path goes
  // to the program. Oversubscribing allows two processes on a machine with a single slot, and Open
  // MPI refuses to start as root without the extra flag.
  auto mpi = [](std::vector<std::string> args) {
    std::vector<std::string> argv = {TERRASTAB_MPIEXEC, "--oversubscribe", "-n", "2"};
    if (::geteuid() == 0) argv.push_back("--allow-run-as-root");
    argv.push_back(TERRASTAB_MPI_EXE);
    argv.insert(argv.end(), args.begin(), args.end());
    return testutil::run(argv);
  };
  testutil::Output run = mpi({"slope", dir.file("dem.tif"), "--encoding", "degrees", "-q", "-o", dir.file("m.tif")});
  ASSERT_EQ(run.status, 0) << run.err;
  Band b = readBand(dir.file("m.tif"));
  EXPECT_EQ(b.description, "slope");
  EXPECT_EQ(b.unit, "degree");
  EXPECT_EQ(b.metadata["TERRASTAB_PROGRAM"], "terrastab-mpi");
  EXPECT_EQ(b.metadata["TERRASTAB_COMMAND"], "slope");
  EXPECT_EQ(b.metadata["TERRASTAB_PARAMETER_ENCODING"], "degrees");
  // The lambda runs at once, as the argument is evaluated, and writes o.tif with terrastab-ops.
  // The comparison of means after it reads the same file, so it has to stay below. Two processes
  // must give the same bits as the other program, not just close values.
  EXPECT_TRUE(sameBits(b.cells, [&] {
    EXPECT_EQ(ops({"slope", dir.file("dem.tif"), "--encoding", "degrees", "-o", dir.file("o.tif")}).status, 0);
    return readBand(dir.file("o.tif")).cells;
  }()));
  // The statistics are those of the whole grid, the same as terrastab-ops writes.
  EXPECT_EQ(b.bandMetadata["STATISTICS_MEAN"], readBand(dir.file("o.tif")).bandMetadata["STATISTICS_MEAN"]);

  // The ASCII grid format has no place for a description, unit or metadata, so GDAL takes those
  // checked below from the .aux.xml file beside it.
  run = mpi({"curvature", dir.file("dem.tif"), "-q", "-o", dir.file("c.asc")});
  ASSERT_EQ(run.status, 0) << run.err;
  Band c = readBand(dir.file("c.asc"));
  EXPECT_EQ(c.description, "curvature, positive in hollows");
  EXPECT_EQ(c.unit, "m-1");
  EXPECT_EQ(c.metadata["TERRASTAB_PROGRAM"], "terrastab-mpi");
  run = mpi({"curvature", dir.file("dem.tif"), "-q", "--no-aux", "-o", dir.file("d.asc")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(testutil::exists(dir.file("d.asc.aux.xml")));
  // The whole text is compared, so leaving out the side file must not change a character of the
  // grid itself.
  EXPECT_EQ(testutil::readText(dir.file("d.asc")), testutil::readText(dir.file("c.asc")));
}
#endif
