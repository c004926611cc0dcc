// The program's command line, run as a process.
#include <gtest/gtest.h>

#include "grid/grid.h"
#include "stability/qovert.h"
#include "test_util.h"

using testutil::TempDir;

namespace {

const std::string kExe = TERRASTAB_EXE;

// Compared byte for byte, so the two spaces before <soil depth> and the tabs count. The tests pass
// the bare name "terrastab", although kExe is what they start.
std::string usageFor(const std::string& name) {
  return "usage:\n\t" + name +
         " <slope grid> <area grid> <saturation constant> <critical angle>  <soil depth> <cohesion> [<format>]\n"
         "formats:\n\t0 = arcinfo ascii (default)\n\t1 = surfer ascii\nexample:\n\t" +
         name + " slope.grd area.grd 1700 45 1.0 2000 > qovert.grd\n";
}

// Members initialise in declaration order, so dir has to stay ahead of the two paths built from
// it. Each grid has its nodata in a different cell: slope at column 2 of row 0, area at column 1
// of row 1, so either input alone being nodata gets exercised.
struct Fixture {
  TempDir dir;
  std::string slope = dir.file("slope.asc");
  std::string area = dir.file("area.asc");
  Fixture() {
    testutil::writeText(slope, testutil::arcInfoText({{0.5, 0.2, -9999}, {0.9, 0.0, 0.3}}, 10.0));
    testutil::writeText(area, testutil::arcInfoText({{100, 50, 20}, {10, -9999, 400}}, 10.0));
  }
};

}  // namespace

TEST(CommandLine, UsageOnWrongArgumentCount) {
  // Two grids and four numbers make six arguments, seven with the format; 5 and 8 fall just
  // outside that range.
  for (int extra : {5, 8}) {
    std::vector<std::string> argv = {kExe};
    for (int k = 0; k < extra; ++k) argv.push_back("1");
    auto r = testutil::run(argv);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, usageFor("terrastab"));
    EXPECT_EQ(r.out, "");
  }
}

TEST(CommandLine, ListsTheCohesiveGridOfTheFourSoilNumbers) {
  Fixture f;
  auto r = testutil::run({kExe, f.slope, f.area, "1700", "45", "1.0", "2000"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "Reading slope grid ...\nReading area grid ...\nComputing q/T ...\nWriting q/T grid ...\n");
  // Density 1700, friction angle 45, depth 1, cohesion 2000, slopes in radians.
  Grid g(3, 2, 0.0, 0.0, 10.0, -9999.0, 2);
  const double s[] = {0.5, 0.2, -9999, 0.9, 0.0, 0.3}, a[] = {100, 50, 20, 10, -9999, 400};
  // k runs along the rows: k = 4 is column 1 of row 1, with slope 0.0 in field 0 and the area
  // nodata in field 1.
  for (int k = 0; k < 6; ++k) {
    g.cell(k % 3, k / 3, 0) = s[k];
    g.cell(k % 3, k / 3, 1) = a[k];
  }
  std::string expected = "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n";
  for (int r2 = 0; r2 < 2; ++r2) {
    for (int c = 0; c < 3; ++c) {
      char buf[64];
      // The tab follows the last value too, so each row ends in a tab and a newline.
      std::snprintf(buf, sizeof buf, "%.8g\t", qOverTCohesive(g, c, r2, 0, 1, 0, 1700.0, 45.0, 1.0, 2000.0));
      expected += buf;
    }
    expected += "\n";
  }
  EXPECT_EQ(r.out, expected);
  EXPECT_FALSE(testutil::exists(f.dir.file("slope.asc.old")));
}

TEST(CommandLine, FailuresGiveTheStatusMagnitude) {
  Fixture f;
  const std::string other = f.dir.file("other.asc");
  // Same 3 by 2 shape as the slope grid; the cell size of 20 against 10 is what makes the headers
  // differ.
  testutil::writeText(other, testutil::arcInfoText({{1, 2, 3}, {4, 5, 6}}, 20.0));
  auto r = testutil::run({kExe, f.dir.file("missing.asc"), f.area, "1700", "45", "1", "2000"});
  EXPECT_EQ(r.status, 22);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Reading slope grid ...\nreadGrid: Can't open " + f.dir.file("missing.asc") +
                       " ...\nError reading slope grid!\n");
  r = testutil::run({kExe, f.slope, other, "1700", "45", "1", "2000"});
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("readGrid: grid " + other + " has a different header ...\nError reading area grid!"),
            std::string::npos);
}

TEST(CommandLine, NumbersMustBeDecimal) {
  Fixture f;
  // strtod would take "nan" and "0x10" whole and the leading 12 of "12x", so a plain strtod call
  // is not enough to pass.
  for (const char* bad : {"abc", "12x", "", "nan", "0x10"}) {
    auto r = testutil::run({kExe, f.slope, f.area, "1700", bad, "1", "2000"});
    EXPECT_EQ(r.status, 1) << bad;
    EXPECT_EQ(r.err, usageFor("terrastab") + "<critical angle> is not a decimal number: '" + bad + "'\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST(CommandLine, FormatArgument) {
  Fixture f;
  // Surfer copies of the fixtures (row order is irrelevant here).
  Grid g;
  ASSERT_EQ(g.readGrid(f.slope.c_str(), 0, FORMAT_ARCINFO), GRID_OK);
  // Both conversions go through field 0 of g, so this write must come before the next read
  // replaces the cells.
  testutil::capture([&] { return g.writeGrid(f.dir.file("slope.grd").c_str(), 0, FORMAT_SURFER, 0.0, 0.0); });
  ASSERT_EQ(g.readGrid(f.area.c_str(), 0, FORMAT_ARCINFO), GRID_OK);
  testutil::capture([&] { return g.writeGrid(f.dir.file("area.grd").c_str(), 0, FORMAT_SURFER, 0.0, 0.0); });
  // "1.9" selects Surfer just as "1" does: the fraction is dropped, not rounded up to 2.
  for (const char* arg : {"1", "1.9"}) {
    auto r = testutil::run({kExe, f.dir.file("slope.grd"), f.dir.file("area.grd"), "1700", "45", "1", "2000", arg});
    EXPECT_EQ(r.status, 0) << r.err;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(r.out.rfind("DSAA\n3 2\n", 0), 0u) << arg;
  }
  // Other numbers and plain words fall back to ArcInfo without an error, unlike the soil numbers,
  // which are refused.
  for (const char* arg : {"0", "2", "3", "surfer"}) {
    auto r = testutil::run({kExe, f.slope, f.area, "1700", "45", "1", "2000", arg});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("ncols 3\n", 0), 0u) << arg;
  }
}

TEST(CommandLine, FailedStandardOutputIsAnError) {
  Fixture f;
  // On Linux, writes to /dev/full fail with "no space left". exec replaces the shell, so the
  // status is the program's own, and the single quotes keep paths with spaces whole.
  const std::string script = "exec '" + kExe + "' '" + f.slope + "' '" + f.area + "' 1700 45 1 2000 > /dev/full";
  auto r = testutil::run({"/bin/sh", "-c", script});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("list: Error writing standard output ...\nError writing q/T grid!"), std::string::npos)
      << r.err;
}
