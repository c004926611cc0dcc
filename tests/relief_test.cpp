// The terrain layers: hillshade and aspect against gdaldem on a random DEM (the
// largest difference printed), their edge, nodata and flat conventions, the same
// doubles for any thread count, through stripes of a raster as on the whole grid
// (the C++ interface), and the usage errors of their options.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "raster_fixture.h"
#include "terrastab/core.h"
#include "test_util.h"

namespace {

// A fixed path, so the comparison doesn't depend on PATH. Where the program is absent, the two
// tests that need it are skipped.
constexpr const char* kGdaldem = "/usr/bin/gdaldem";
// Shared by the DEM, the view and the expectations. The elevations made below lie between 260 and
// 355 or are 250, so none of them equals it.
constexpr double kNodata = -9999.0;

// Runs the command line program under test. The arguments come by value, so putting the program's
// name in front leaves the caller's vector alone.
testutil::Output ops(std::vector<std::string> args) {
  args.insert(args.begin(), TERRASTAB_OPS_EXE);
  return testutil::run(args);
}

// Joins argument lists. A bare braced list can't be an operand, which is why the calls spell out
// std::vector<std::string>{...}.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A random DEM that gdaldem's single precision holds exactly: a smooth relief with
// noise, in 64ths of a unit below 1000, so that both programs read the same numbers
// and gdaldem's sums of four of them are exact too (what differs is then only what
// each does with the gradients); a few nodata cells and a flat 5 x 5 patch whose
// inner 3 x 3 cells have both gradients 0.
struct Dem {
  int width = 61, height = 83;  // several blocks of a GeoTIFF's strips: streamed in stripes
  std::vector<double> cells;
  // The cells whose whole 3 x 3 window lies in the flat patch of columns 10 to 14 and rows 20 to
  // 24. For (11, 21) the window covers columns 10 to 12 and rows 20 to 22; a cell on the patch's
  // rim would see noise outside it.
  bool flat(int c, int r) const { return c >= 11 && c <= 13 && r >= 21 && r <= 23; }
};

Dem randomDem(unsigned seed) {
  Dem d;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> noise(0.0, 15.0);
  std::uniform_int_distribution<int> hole(0, 99);
  const double phase = noise(rng);
  for (int r = 0; r < d.height; ++r)
    for (int c = 0; c < d.width; ++c) {
      double z = 300.0 + 40.0 * std::sin(c / 6.0 + phase) * std::cos(r / 9.0) + noise(rng);
      // The patch comes first and the hole is drawn in the else branch, so no nodata cell can fall
      // into the patch and its 9 inner cells stay usable.
      if (c >= 10 && c <= 14 && r >= 20 && r <= 24) z = 250.0;
      else if (hole(rng) == 0) z = kNodata;
      // For example 300.01 * 64 = 19200.64 rounds to 19201, giving 300.015625. Below 1024 that
      // takes at most 16 significant bits, and a sum of four 18, well within the 24 of a float.
      d.cells.push_back(z == kNodata ? z : std::round(z * 64.0) / 64.0);
    }
  return d;
}

void writeDem(const std::string& name, const Dem& d) {
  rasterfixture::RasterPlan plan = rasterfixture::sized(d.width, d.height, kNodata);
  plan.float32 = true;
  rasterfixture::write(name, plan, {d.cells});
}

// The view points at the cells of d without copying them, so d must outlive it. Its cell size has
// to agree with that of the raster written by writeDem; otherwise the gradients, and with them the
// doubles compared, would differ.
terrastab::FieldView viewOf(const Dem& d) {
  terrastab::FieldView v{d.cells.data(), d.width, d.height, 0, {}};
  v.header.cellsize = v.header.xcellsize = v.header.ycellsize = 10.0;
  v.header.nodata = kNodata;
  return v;
}

bool hasGdaldem() { return ::access(kGdaldem, X_OK) == 0; }

// Cells on the rim lack a full 3 x 3 window, and both programs give them no value.
bool edge(const Dem& d, int c, int r) { return c == 0 || r == 0 || c == d.width - 1 || r == d.height - 1; }

// Looks at the whole window, the cell itself included, and ignores positions outside the grid,
// which edge() deals with.
bool nextToNodata(const Dem& d, int c, int r) {
  for (int dr = -1; dr <= 1; ++dr)
    for (int dc = -1; dc <= 1; ++dc) {
      const int cc = c + dc, rr = r + dr;
      if (cc >= 0 && rr >= 0 && cc < d.width && rr < d.height && d.cells[rr * d.width + cc] == kNodata) return true;
    }
  return false;
}

}  // namespace

// Ours writes doubles and gdaldem rounds to whole bytes, so the two can differ by up to half a
// unit even when they agree about the light. First the missing cells must coincide, then the
// largest difference of the others is measured.
TEST(Relief, HillshadeWithinHalfAByteOfGdaldem) {
  if (!hasGdaldem()) GTEST_SKIP() << "no " << kGdaldem;
  const testutil::Seed seed;
  testutil::TempDir dir;
  const Dem dem = randomDem(seed);
  const std::string in = dir.file("dem.tif");
  writeDem(in, dem);
  struct Case {
    const char* name;
    std::vector<std::string> ours, theirs;
  };
  // Each row pairs the options of the two programs that mean the same light. The multidirectional
  // row gives no azimuth, as our program refuses the two together.
  const std::vector<Case> cases = {
      {"default light", {}, {}},
      {"low western light, z 2.5", {"--azimuth", "260", "--altitude", "20", "--z-factor", "2.5"},
       {"-az", "260", "-alt", "20", "-z", "2.5"}},
      {"multidirectional", {"--multidirectional", "--altitude", "55"}, {"-multidirectional", "-alt", "55"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string ours = dir.file("ours.tif"), theirs = dir.file("theirs.tif");
    // The cases share their file names. Removing the outputs first means that a run which writes
    // nothing can't pass on the result of the case before.
    std::remove(ours.c_str());
    std::remove(theirs.c_str());
    testutil::Output r = ops(std::vector<std::string>{"hillshade", in, "-o", ours, "-q"} + k.ours);
    ASSERT_EQ(r.status, 0) << r.err;
    r = testutil::run(std::vector<std::string>{kGdaldem, "hillshade", in, theirs, "-q"} + k.theirs);
    ASSERT_EQ(r.status, 0) << r.err;
    const rasterfixture::Raster a = rasterfixture::readRaster(ours), b = rasterfixture::readRaster(theirs);
    ASSERT_EQ(a.cells.size(), dem.cells.size());
    ASSERT_EQ(b.cells.size(), dem.cells.size());
    EXPECT_EQ(a.type, GDT_Float64);
    EXPECT_EQ(b.type, GDT_Byte);
    double largest = 0.0;
    for (int row = 0; row < dem.height; ++row)
      for (int c = 0; c < dem.width; ++c) {
        const std::size_t k2 = static_cast<std::size_t>(row) * dem.width + c;
        // Edges and windows touching nodata: nodata here, 0 (gdaldem's nodata byte) there.
        const bool missing = edge(dem, c, row) || nextToNodata(dem, c, row);
        // Comparing two bools checks both directions: a value where nodata belongs fails just as
        // nodata in place of a value does.
        ASSERT_EQ(a.cells[k2] == kNodata, missing) << "column " << c << " row " << row;
        ASSERT_EQ(b.cells[k2] == 0.0, missing) << "column " << c << " row " << row;
        if (missing) continue;
        // Shades start at 1, which keeps 0 free for gdaldem's nodata byte and makes the test of b
        // above unambiguous.
        ASSERT_GE(a.cells[k2], 1.0);
        ASSERT_LE(a.cells[k2], 255.0);
        largest = std::max(largest, std::fabs(a.cells[k2] - b.cells[k2]));
      }
    std::printf("hillshade %s: largest difference to gdaldem's byte %.6f\n", k.name, largest);
    // 0.5 is the rounding to a byte; the small rest leaves room for the arithmetic of the two
    // programs.
    EXPECT_LE(largest, 0.5 + 1e-3);
  }
}

// Aspects can be compared directly once three groups are separated: missing cells, flat cells,
// where each program has its own convention, and the rest, where the angle counts.
TEST(Relief, AspectWithinATenThousandthOfADegreeOfGdaldem) {
  if (!hasGdaldem()) GTEST_SKIP() << "no " << kGdaldem;
  const testutil::Seed seed;
  testutil::TempDir dir;
  const Dem dem = randomDem(seed);
  const std::string in = dir.file("dem.tif");
  writeDem(in, dem);
  struct Case {
    const char* name;
    std::vector<std::string> ours, theirs;
    // What a flat cell holds in our output and in gdaldem's for this case.
    double oursFlat, theirsFlat;
    double theirsMissing;  // -zero_for_flat leaves gdaldem's output without nodata: 0 there too
  };
  const std::vector<Case> cases = {
      {"flat -1 (gdaldem: its nodata)", {}, {}, -1.0, kNodata, kNodata},
      {"flat 0 (gdaldem -zero_for_flat)", {"--flat-value", "0"}, {"-zero_for_flat"}, 0.0, 0.0, 0.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string ours = dir.file("ours.tif"), theirs = dir.file("theirs.tif");
    std::remove(ours.c_str());
    std::remove(theirs.c_str());
    testutil::Output r = ops(std::vector<std::string>{"aspect", in, "-o", ours, "-q"} + k.ours);
    ASSERT_EQ(r.status, 0) << r.err;
    r = testutil::run(std::vector<std::string>{kGdaldem, "aspect", in, theirs, "-q"} + k.theirs);
    ASSERT_EQ(r.status, 0) << r.err;
    const rasterfixture::Raster a = rasterfixture::readRaster(ours), b = rasterfixture::readRaster(theirs);
    ASSERT_EQ(a.cells.size(), dem.cells.size());
    ASSERT_EQ(b.cells.size(), dem.cells.size());
    double largest = 0.0;
    int flats = 0;
    for (int row = 0; row < dem.height; ++row)
      for (int c = 0; c < dem.width; ++c) {
        const std::size_t i = static_cast<std::size_t>(row) * dem.width + c;
        const bool missing = edge(dem, c, row) || nextToNodata(dem, c, row);
        ASSERT_EQ(a.cells[i] == kNodata, missing) << "column " << c << " row " << row;
        // Missing cells are settled before the flat ones and leave the loop here, so their marker
        // values don't enter the largest difference.
        if (missing) {
          ASSERT_EQ(b.cells[i], k.theirsMissing);
          continue;
        }
        if (dem.flat(c, row)) {
          ++flats;
          ASSERT_EQ(a.cells[i], k.oursFlat);
          ASSERT_EQ(b.cells[i], k.theirsFlat);
          continue;
        }
        ASSERT_GE(a.cells[i], 0.0);
        ASSERT_LT(a.cells[i], 360.0);
        const double d = std::fabs(a.cells[i] - b.cells[i]);
        // Angles close on themselves, so the shorter way round counts: 359.99995 against 0.00003
        // differ by 359.99992 directly, but by 0.00008 across north.
        largest = std::max(largest, std::min(d, 360.0 - d));
      }
    // Confirms that the flat branch was really reached for the 3 x 3 inner cells; otherwise its
    // checks could pass without having run.
    EXPECT_EQ(flats, 9);
    std::printf("aspect %s: largest difference to gdaldem %.3g degrees\n", k.name, largest);
    EXPECT_LE(largest, 1e-4);
  }
}

// The C++ interface computes each layer once from the whole grid in memory. The program then
// computes it from the file with 1 and with 2 threads, and both rasters must repeat those doubles
// bit for bit.
TEST(Relief, SameDoublesForAnyThreadsAndThroughTheCppInterface) {
  const testutil::Seed seed;
  testutil::TempDir dir;
  const Dem dem = randomDem(seed);
  const std::string in = dir.file("dem.tif");
  writeDem(in, dem);
  const terrastab::FieldView view = viewOf(dem);
  terrastab::HillshadeOptions multi;
  multi.multidirectional = true;
  multi.zFactor = 3.0;
  // Pairs the program's arguments with the result of the equivalent call. The lambda lets the list
  // be filled step by step and still be const.
  const std::vector<std::pair<std::vector<std::string>, terrastab::FieldResult>> cases = [&] {
    std::vector<std::pair<std::vector<std::string>, terrastab::FieldResult>> c;
    c.emplace_back(std::vector<std::string>{"hillshade"}, terrastab::hillshade(view));
    c.emplace_back(std::vector<std::string>{"hillshade", "--multidirectional", "--z-factor", "3"},
                   terrastab::hillshade(view, multi));
    // 400 lies outside the range of an aspect, so a flat cell can't be mistaken for a real
    // direction.
    c.emplace_back(std::vector<std::string>{"aspect", "--flat-value", "400"}, terrastab::aspect(view, {400.0}));
    return c;
  }();
  for (const auto& [args, field] : cases) {
    // The number of arguments tells the two hillshade cases apart in a failure message: 1 and 4.
    SCOPED_TRACE(args[0] + " " + std::to_string(args.size()));
    ASSERT_EQ(field.status, terrastab::Status::Ok);
    for (const char* threads : {"1", "2"}) {
      const std::string out = dir.file(std::string("t") + threads + ".tif");
      // --threads belongs to the program as a whole and stands before the subcommand.
      const testutil::Output r =
          ops(std::vector<std::string>{"--threads", threads} + args + std::vector<std::string>{in, "-o", out, "-q"});
      ASSERT_EQ(r.status, 0) << r.err;
      const rasterfixture::Raster a = rasterfixture::readRaster(out);
      // The sizes must agree before memcmp, which reads that many doubles from both sides.
      ASSERT_EQ(a.cells.size(), dem.cells.size());
      EXPECT_EQ(std::memcmp(a.cells.data(), field.field.data(), a.cells.size() * sizeof(double)), 0)
          << "threads " << threads << ": the raster's stripes differ from the C++ interface's whole grid";
    }
  }
}

// The same limits are checked at two doors: the program ends with status 2 and a reason, the C++
// interface returns Status::BadArgument.
TEST(Relief, OptionsOutsideTheirRangeAreUsageErrorsAndTheCppInterfaceRefusesThem) {
  testutil::TempDir dir;
  const std::string dem = std::string(TERRASTAB_EXAMPLES) + "/dem.asc";
  const std::string out = dir.file("h.asc");
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  const std::vector<Case> cases = {
      {{"hillshade", "--altitude", "95"}, "the altitude must be 0 to 90 degrees"},
      {{"hillshade", "--altitude", "-1"}, "the altitude must be 0 to 90 degrees"},
      {{"hillshade", "--z-factor", "0"}, "the z factor must be above 0"},
      {{"hillshade", "--multidirectional", "--azimuth", "10"}, "excludes"},
      {{"hillshade", "--azimuth", "north"}, "not a decimal number"},
      {{"aspect", "--flat-value", "flat"}, "not a decimal number"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args[1]);
    const testutil::Output r = ops(k.args + std::vector<std::string>{dem, "-o", out});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(k.said), std::string::npos) << r.err;
    // The output must not appear: the options are refused before a result is written.
    EXPECT_FALSE(testutil::exists(out));
  }
  const std::vector<double> cells(9, 1.0);
  terrastab::FieldView v{cells.data(), 3, 3, 0, {}};
  terrastab::HillshadeOptions o;
  o.altitude = 91.0;
  EXPECT_EQ(terrastab::hillshade(v, o).status, terrastab::Status::BadArgument);
  // The altitude goes back to a valid value, so the refusals that follow can come from the z
  // factor alone.
  o.altitude = 45.0;
  o.zFactor = -1.0;
  EXPECT_EQ(terrastab::hillshade(v, o).status, terrastab::Status::BadArgument);
  // Comparisons with NaN are false, so a check written as "zFactor <= 0" would let it through.
  // This call holds the check to a form that rejects it.
  o.zFactor = std::nan("");
  EXPECT_EQ(terrastab::hillshade(v, o).status, terrastab::Status::BadArgument);
}

namespace {

// The cells of a raster written by a run.
std::vector<double> cellsOf(const std::string& name) { return rasterfixture::readRaster(name).cells; }

// Two empty vectors count as equal, and the guard keeps memcmp from being given their possibly
// null pointers. The callers assert the expected size separately, so empty results can't pass as a
// match.
bool sameBytes(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

}  // namespace

// One run writes the slope, the area and the index. The test recomputes the index from the first
// two, then has the program do so from the same files, and wants identical bits both times.
TEST(Relief, WetnessIndexIsLnOfAreaOverTanSlopeOfTheWrittenGrids) {
  const testutil::Seed seed;
  testutil::TempDir dir;
  const Dem dem = randomDem(seed);
  const std::string in = dir.file("dem.tif");
  writeDem(in, dem);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // The expected exit status: 0, or 10 for the run that keeps its sinks. -1 leaves open which of
    // the two it is.
    int status;
  };
  // Kept sinks leave the flat patch flat: its inner cells have a slope of 0.
  const std::vector<Case> cases = {
      {"priority flood", {"--fill", "priority-flood"}, 0},
      {"raise fill", {"--increment", "0.05"}, -1},
      {"sinks kept", {"--keep-sinks"}, 10},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string s = dir.file("s.tif"), a = dir.file("a.tif"), w = dir.file("w.tif"), w2 = dir.file("w2.tif");
    for (const std::string& f : {s, a, w, w2}) std::remove(f.c_str());
    testutil::Output r = ops(std::vector<std::string>{"wetness-index", in, "--slope-output", s, "--area-output", a,
                                                      "-o", w, "-q"} +
                             k.args);
    if (k.status >= 0) ASSERT_EQ(r.status, k.status) << r.err;
    ASSERT_TRUE(r.status == 0 || r.status == 10) << r.err;
    const std::vector<double> slope = cellsOf(s), area = cellsOf(a), index = cellsOf(w);
    ASSERT_EQ(index.size(), dem.cells.size());
    int flat = 0, valid = 0;
    for (std::size_t i = 0; i < index.size(); ++i) {
      // The index stays nodata where the slope or the area is missing, and also where the slope or
      // the area is 0, since the quotient or its logarithm would not be finite.
      double expected = kNodata;
      if (slope[i] != kNodata && area[i] != kNodata) {
        const double t = std::tan(slope[i]);
        // The slope is taken in radians. An area of 200 and a tangent of 0.1 give ln(2000), about
        // 7.6. As the bits are compared, the order of operations matters: ln(area) - ln(tan) may
        // differ in the last place.
        if (t > 0.0 && area[i] > 0.0) expected = std::log(area[i] / t);
        if (t == 0.0) ++flat;
      }
      if (expected != kNodata) ++valid;
      ASSERT_EQ(std::memcmp(&index[i], &expected, sizeof(double)), 0)
          << "cell " << i << ": " << index[i] << " where ln(" << area[i] << " / tan(" << slope[i] << ")) is "
          << expected;
    }
    // Guards against a grid of mere nodata, which would agree with an expectation of mere nodata;
    // more than half of the 5063 cells must carry a value.
    EXPECT_GT(valid, static_cast<int>(index.size()) / 2);
    // At least the 9 inner cells of the patch must have slope 0, so the branch for a zero tangent
    // has been exercised.
    if (std::string(k.name) == "sinks kept") EXPECT_GE(flat, 9);
    // From the written slope and area grids: the same bytes.
    r = ops({"wetness-index", "--slope", s, "--area", a, "-o", w2, "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(sameBytes(cellsOf(w2), index));
  }
}

// A layer written by the pipeline must equal the one its own subcommand makes from the pipeline's
// intermediate grids. The pipeline runs once per thread count; the subcommands work on the grids
// of the run with 1 thread.
TEST(Relief, PipelineLayersAreTheSubcommandsOfItsOwnGridsForAnyThreads) {
  const testutil::Seed seed;
  testutil::TempDir dir;
  const Dem dem = randomDem(seed);
  const std::string in = dir.file("dem.tif");
  writeDem(in, dem);
  // The thread count becomes part of the file name, as in 1shade.tif and 2shade.tif, so the second
  // run doesn't overwrite the first.
  auto f = [&](const std::string& prefix, const std::string& name) { return dir.file(prefix + name); };
  for (const char* threads : {"1", "2"}) {
    const std::string p = threads;
    const testutil::Output r = ops({"--threads", threads, "pipeline-cohesive", in, "--fill", "priority-flood",
                                    "--density", "1700", "--friction-angle", "35", "--soil-depth", "1", "--cohesion",
                                    "2000", "--sink-output", f(p, "filled.tif"), "--slope-output", f(p, "slope.tif"),
                                    "--area-output", f(p, "area.tif"), "--hillshade-output", f(p, "shade.tif"),
                                    "--azimuth", "200", "--altitude", "35", "--aspect-output", f(p, "aspect.tif"),
                                    "--aspect-flat-value", "0", "--wetness-index-output", f(p, "twi.tif"), "-o",
                                    f(p, "q.tif"), "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // The layers of the sink-free elevation and of the run's slope and area.
  struct Layer {
    const char* output;
    std::vector<std::string> args;
  };
  // The options must repeat those of the pipeline run above, here azimuth 200, altitude 35 and
  // flat value 0, or the bytes would differ for that reason alone.
  const std::vector<Layer> layers = {
      {"shade.tif", {"hillshade", f("1", "filled.tif"), "--azimuth", "200", "--altitude", "35"}},
      {"aspect.tif", {"aspect", f("1", "filled.tif"), "--flat-value", "0"}},
      {"twi.tif", {"wetness-index", "--slope", f("1", "slope.tif"), "--area", f("1", "area.tif")}},
  };
  for (const Layer& l : layers) {
    SCOPED_TRACE(l.output);
    const std::string alone = f("alone-", l.output);
    const testutil::Output r = ops(l.args + std::vector<std::string>{"-o", alone, "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<double> one = cellsOf(f("1", l.output));
    ASSERT_EQ(one.size(), dem.cells.size());
    EXPECT_TRUE(sameBytes(one, cellsOf(alone)));
    // Equality with the run on 2 threads carries the comparison with the subcommand over to that
    // run as well.
    EXPECT_TRUE(sameBytes(one, cellsOf(f("2", l.output)))) << "threads 1 and 2 differ";
  }
}

TEST(Relief, WetnessIndexAndLayerOptionsRefusedWithTheirReason) {
  testutil::TempDir dir;
  const std::string dem = std::string(TERRASTAB_EXAMPLES) + "/dem.asc";
  const std::string out = dir.file("w.asc");
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  // The example DEM also serves as slope and area: what is refused is the combination or range of
  // the options, so the cells don't matter. The pipeline row with an azimuth but no hillshade
  // output must name the option that is lacking.
  const std::vector<Case> cases = {
      {{"wetness-index", "-o", out}, "give an elevation grid (DEM) or --slope and --area"},
      {{"wetness-index", dem, "--slope", dem, "--area", dem, "-o", out}, "not both"},
      {{"wetness-index", dem, "--encoding", "degrees", "-o", out}, "--encoding goes with --slope"},
      {{"wetness-index", "--slope", dem, "--area", dem, "--fill", "priority-flood", "-o", out},
       "--fill goes with an elevation grid"},
      {{"pipeline", dem, "--density", "1700", "--friction-angle", "35", "--azimuth", "10", "-o", out},
       "--hillshade-output"},
      {{"pipeline", dem, "--density", "1700", "--friction-angle", "35", "--hillshade-output", dir.file("h.asc"),
        "--altitude", "100", "-o", out},
       "the altitude must be 0 to 90 degrees"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.said);
    const testutil::Output r = ops(k.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(k.said), std::string::npos) << r.err;
    // Covers the main output, the hillshade file of the last case and temporary files alike: the
    // folder must still be empty.
    EXPECT_EQ(testutil::listing(dir.path()).size(), 0u);
  }
}
