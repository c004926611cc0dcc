// Surfer ASCII grids, the z range, and the two further listings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "grid/grid.h"
#include "test_util.h"

using testutil::TempDir;

namespace {

// Fills each cell with column + 10 * row, so with up to ten columns a value tells its place: 12 is
// column 2 of row 1, and swapped axes show up at once.
Grid ramp(int ncols, int nrows, double cellsize = 1.0, double xll = 0.0, double yll = 0.0) {
  Grid g(ncols, nrows, xll, yll, cellsize, -9999.0, 1);
  for (int r = 0; r < nrows; ++r)
    for (int c = 0; c < ncols; ++c) g.cell(c, r, 0) = c + 10.0 * r;
  return g;
}

}  // namespace

TEST(Surfer, WrittenHeaderAndReadBack) {
  TempDir dir;
  Grid g = ramp(4, 3);
  g.cell(1, 1, 0) = -9999.0;
  const std::string name = dir.file("g.grd");
  auto out = testutil::capture([&] { return g.writeGrid(name.c_str(), 0, FORMAT_SURFER, 0.0, 0.0); });
  ASSERT_EQ(out.status, GRID_OK);
  // The range 0.0, 0.0 makes writeGrid take the z range from the data and report it. The -9999
  // cell is left out, or it would be the minimum.
  EXPECT_EQ(out.err, "min: 0, max: 23\n");
  EXPECT_EQ(testutil::readText(name), "DSAA\n4 3\n0 3\n0 2\n0 23\n0\t1\t2\t3\t\n10\t-9999\t12\t13\t\n20\t21\t22\t23\t\n");

  Grid back;
  ASSERT_EQ(back.readGrid(name.c_str(), 0, FORMAT_SURFER), GRID_OK);
  EXPECT_EQ(back.xcellsize, 1.0);
  EXPECT_EQ(back.ycellsize, 1.0);
  EXPECT_EQ(back.cellsize, 1.0);
  EXPECT_EQ(back.xllcorner, 0.0);
  // The header has no place for a nodata value, so the grid read back gets the Surfer blanking
  // value, not the -9999 it was written with.
  EXPECT_EQ(back.nodata, 1.70141e38);
  EXPECT_EQ(back.cell(1, 1, 0), -9999.0);  // a value like any other under the blanking value
  EXPECT_EQ(back.isValid(1, 1, 0), 1);
}

TEST(Surfer, CellSizesFromTheHeader) {
  struct Case {
    const char* header;
    double xcell, ycell, cell;
  };
  // The expected cell size of an axis is (max - min + 1) / count: 0 to 29 over 10 columns gives 30
  // / 10 = 3, and 0 to 990 over 100 gives 9.91. cellsize is the mean of both axes, (3 + 1) / 2 =
  // 2.
  const Case cases[] = {
      {"DSAA\n11 11\n10 20\n0 10\n0 1\n", 1.0, 1.0, 1.0},
      {"DSAA\n10 10\n0 29\n0 9\n0 1\n", 3.0, 1.0, 2.0},
      {"DSAA\n100 10\n0 990\n0 9\n0 1\n", 9.91, 1.0, (9.91 + 1.0) / 2.0},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    std::string text = c.header;
    int n = 0;
    std::sscanf(c.header, "DSAA %d", &n);
    int rows = 0;
    std::sscanf(c.header, "DSAA %*d %d", &rows);
    // The reader refuses a file with fewer than columns * rows values, so the body is filled up
    // with ones.
    for (int k = 0; k < n * rows; ++k) text += "1 ";
    testutil::writeText(dir.file("g.grd"), text);
    Grid g;
    ASSERT_EQ(g.readGrid(dir.file("g.grd").c_str(), 0, FORMAT_SURFER), GRID_OK);
    EXPECT_EQ(g.xcellsize, c.xcell);
    EXPECT_EQ(g.ycellsize, c.ycell);
    EXPECT_EQ(g.cellsize, c.cell);
  }
}

TEST(Surfer, RefusedFiles) {
  const std::pair<const char*, const char*> cases[] = {
      {"DSBB\n1 1\n0 0\n0 0\n0 0\n5\n", "no DSAA at its start"},
      {"DSAA\n0 3\n0 1\n0 1\n0 0\n", "the column count '0' is not a whole number from 1"},
      {"DSAA\n2 2\n0 1\n0 1\n0\n", "the header ends before the value of z maximum on line 6"},
      {"DSAA\n2 2\n0 1\n0 one\n0 1\n1 2 3 4\n", "the value of y maximum 'one' is not a number on line 4"},
      {"DSAA\n2 2\n0 1\n0 1\n0 1\n1 2 3\n", "it holds 3 of the 4 values"},
      {"", "no DSAA at its start"},
  };
  TempDir dir;
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    testutil::writeText(dir.file("g.grd"), text);
    Grid g;
    auto out = testutil::capture([&] { return g.readGrid(dir.file("g.grd").c_str(), 0, FORMAT_SURFER); });
    EXPECT_EQ(out.status, GRID_BAD_DATA);
    EXPECT_NE(out.err.find(message), std::string::npos) << out.err;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(out.err.rfind("readGrid: grid ", 0), 0u);
  }
}

TEST(Surfer, SecondGridComparesGeometryNotNodata) {
  TempDir dir;
  Grid g = ramp(3, 2);
  testutil::capture([&] { return g.writeGrid(dir.file("a.grd").c_str(), 0, FORMAT_SURFER, 0.0, 0.0); });
  // The geometry differs from a.grd only by 1e-7 in the x maximum, which must still be a mismatch.
  testutil::writeText(dir.file("b.grd"), "DSAA\n3 2\n0 2.0000001\n0 1\n0 1\n1 2 3 4 5 6\n");
  Grid in;
  ASSERT_EQ(in.readGrid(dir.file("a.grd").c_str(), 0, FORMAT_SURFER), GRID_OK);
  // The grid's nodata value now differs from the one the file brings, and the next read must
  // accept it nonetheless.
  in.setNodata(-1.0);
  ASSERT_EQ(in.addField(-1), GRID_OK);
  EXPECT_EQ(in.readGrid(dir.file("a.grd").c_str(), 1, FORMAT_SURFER), GRID_OK);
  auto out = testutil::capture([&] { return in.readGrid(dir.file("b.grd").c_str(), 1, FORMAT_SURFER); });
  EXPECT_EQ(out.status, GRID_HEADER_MISMATCH);
}

TEST(Surfer, ZRange) {
  TempDir dir;
  Grid g(3, 2, 0.0, 0.0, 1.0, -9999.0, 1);
  const double v[] = {-3.5, 12.0, -9999.0, 4.0, 0.0, 7.0};
  for (int k = 0; k < 6; ++k) g.cell(k % 3, k / 3, 0) = v[k];
  auto out = testutil::capture([&] { return g.list(0, FORMAT_SURFER, 0.0, 0.0); });
  EXPECT_EQ(out.err, "min: -3.5, max: 12\n");
  EXPECT_NE(out.out.find("\n-3.5 12\n"), std::string::npos);
  // A range other than 0, 0 is written as given, although the data run from -3.5 to 12, and no min
  // and max are reported.
  out = testutil::capture([&] { return g.list(0, FORMAT_SURFER, 0.0, 5.0); });
  EXPECT_EQ(out.err, "");
  EXPECT_NE(out.out.find("\n0 5\n"), std::string::npos);
  out = testutil::capture([&] { return g.listError(0, FORMAT_SURFER, 0.0, 0.0); });
  EXPECT_EQ(out.out, "");
  EXPECT_EQ(out.err.rfind("DSAA\n3 2\n0 2\n0 1\n-3.5 12\n-3.5\t", 0), 0u) << out.err;

  g.fill(-9999.0, 0);
  // Without a valid cell the minimum ends above the maximum, whereas a grid that has no cells
  // answers -9999 for both.
  EXPECT_EQ(g.minValue(0), 1e101);
  EXPECT_EQ(g.maxValue(0), -1e101);
  out = testutil::capture([&] { return g.list(0, FORMAT_SURFER, 0.0, 0.0); });
  EXPECT_NE(out.out.find("\n1e+101 -1e+101\n"), std::string::npos);
  Grid empty;
  EXPECT_EQ(empty.minValue(0), -9999.0);
  EXPECT_EQ(empty.maxValue(0), -9999.0);
}

TEST(Surfer, ZeroSignFollowsColumnOrder) {
  // Columns are visited outer: the first zero met in column 0 decides the sign.
  Grid g(2, 2, 0.0, 0.0, 1.0, -9999.0, 1);
  // Row by row, the 0.0 at column 1, row 0 would be met first; column by column it is the -0.0 at
  // column 0, row 1. The two compare equal, so the later doesn't replace the earlier, and signbit
  // is needed to tell them apart.
  g.cell(0, 0, 0) = 5.0;
  g.cell(1, 0, 0) = 0.0;
  g.cell(0, 1, 0) = -0.0;
  g.cell(1, 1, 0) = 3.0;
  EXPECT_TRUE(std::signbit(g.minValue(0)));
}

TEST(Surfer, ListXYZ) {
  Grid g = ramp(2, 2, 10.0, 100.0, 200.0);
  auto out = testutil::capture([&] { return g.listXYZ(0); });
  EXPECT_EQ(out.out, "100 200 0\n110 200 1\n100 210 10\n110 210 11\n");
  ASSERT_EQ(g.addField(0), GRID_OK);
  // Field -1 lists every field, each followed by a space, hence the space at the line end that a
  // single field lacks.
  out = testutil::capture([&] { return g.listXYZ(-1); });
  EXPECT_EQ(out.out, "100 200 0 0 \n110 200 1 1 \n100 210 10 10 \n110 210 11 11 \n");
}
