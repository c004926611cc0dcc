// Whole-field and whole-grid arithmetic, counting, reclassing and thresholding.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "grid/grid.h"

namespace {

// ND is the nodata value the grids here use unless a test passes another. A cell is invalid when
// it equals its own grid's nodata value or is NaN, so several tests mix both kinds to see that
// each is handled.
constexpr double ND = -9999.0;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A one-row Grid per field, each field given by its values.
Grid rowGrid(const std::vector<std::vector<double>>& fields, double nodata = ND) {
  // The column count is taken from the first field, so later fields need at least as many values
  // and the list must not be empty. {{1.0, ND}, {1.0, ND}} gives 2 columns, 1 row and 2 fields.
  Grid g(static_cast<int>(fields[0].size()), 1, 0.0, 0.0, 1.0, nodata, static_cast<int>(fields.size()));
  for (int f = 0; f < g.nfields(); ++f)
    for (int c = 0; c < g.ncols(); ++c) g.cell(c, 0, f) = fields[static_cast<std::size_t>(f)][static_cast<std::size_t>(c)];
  return g;
}

std::vector<double> row(const Grid& g, int field) {
  std::vector<double> v;
  for (int c = 0; c < g.ncols(); ++c) v.push_back(g.cell(c, 0, field));
  return v;
}

// Equality that also tells NaN from NaN and +0 from -0.
void expectSame(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
  // A failed ASSERT_EQ returns from this helper but not from the calling test; it keeps the loop
  // from reading past the end of want.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t k = 0; k < got.size(); ++k) {
    // NaN never compares equal, even to itself, so EXPECT_EQ would fail on a matching pair.
    if (std::isnan(want[k])) {
      EXPECT_TRUE(std::isnan(got[k])) << what << " cell " << k << ": " << got[k];
    } else {
      EXPECT_EQ(got[k], want[k]) << what << " cell " << k;
      EXPECT_EQ(std::signbit(got[k]), std::signbit(want[k])) << what << " cell " << k;
    }
  }
}

}  // namespace

TEST(Arithmetic, AddScalarWritesNodataForInvalidSource) {
  Grid g = rowGrid({{0.0, 0.0, 0.0}, {1.5, ND, kNaN}});
  // Field 0 is the destination and field 1 the source: 1.5 + 2.0 = 3.5, while the nodata and NaN
  // sources both put ND over the 0.0 that was there.
  g.addScalar(0, 1, 2.0);
  expectSame(row(g, 0), {3.5, ND, ND}, "addScalar");
  Grid all = rowGrid({{ND, ND}});
  all.addScalar(0, 0, 5.0);  // same field as source and destination
  expectSame(row(all, 0), {ND, ND}, "all nodata");
}

TEST(Arithmetic, CountingNodataAndNaN) {
  Grid g = rowGrid({{1.0, ND, 2.0, ND, kNaN, 1.0}});
  EXPECT_EQ(g.countValid(0), 3);  // NaN is never valid
  // The NaN cell matches any value searched for.
  EXPECT_EQ(g.countValue(ND, 0), 3);
  // The two cells holding 1.0 plus the NaN cell make 3; the search for 7.0 below finds the NaN
  // cell alone.
  EXPECT_EQ(g.countValue(1.0, 0), 3);
  EXPECT_EQ(g.countValue(7.0, 0), 1);
  Grid plain = rowGrid({{1.0, ND, 2.0, ND}});
  EXPECT_EQ(plain.countValue(ND, 0), static_cast<int>(plain.cellCount()) - plain.countValid(0));
}

TEST(Arithmetic, ReclassListingNodataMakesCellsValid) {
  Grid g = rowGrid({{1.0, ND, 2.0, 3.0}});
  const double values[] = {ND, 2.0};
  // The first argument is the length of the list. A listed nodata value is replaced like any
  // other, so ND and 2.0 both become 7.0.
  g.reclass(2, values, 7.0, 0);
  expectSame(row(g, 0), {1.0, 7.0, 7.0, 3.0}, "reclass");
  EXPECT_EQ(g.countValid(0), 4);
}

TEST(Arithmetic, PlusAndMinusFieldLeaveDestinationWhereEitherIsNodata) {
  // dst/src pairs: valid/valid, valid/nodata, nodata/valid, nodata/nodata, valid/NaN.
  const std::vector<double> dst = {5.0, 5.0, ND, ND, 5.0};
  const std::vector<double> src = {2.0, ND, 2.0, ND, kNaN};
  Grid p = rowGrid({dst, src});
  // Just the first pair changes, 5 + 2 = 7. Unlike addScalar and addGrid, an invalid source cell
  // leaves the old destination value instead of writing nodata.
  p.plusField(0, 1);
  expectSame(row(p, 0), {7.0, 5.0, ND, ND, 5.0}, "plusField");
  Grid m = rowGrid({dst, src});
  m.minusField(0, 1);
  expectSame(row(m, 0), {3.0, 5.0, ND, ND, 5.0}, "minusField");
}

TEST(Arithmetic, ThresholdAtAndAroundT) {
  const std::vector<double> src = {1.0, 2.0, 3.0, ND};
  Grid g = rowGrid({src, {0, 0, 0, 0}, {0, 0, 0, 0}});
  // The comparison is strict, so 2.0 at t = 2.0 gives 0. A second argument of 1 swaps the 0 and 1
  // results but leaves nodata as nodata.
  g.threshold(2.0, 0, 0, 1);
  g.threshold(2.0, 1, 0, 2);
  expectSame(row(g, 1), {0.0, 0.0, 1.0, ND}, "threshold above t");
  expectSame(row(g, 2), {1.0, 1.0, 0.0, ND}, "inverted threshold");
  g.threshold(2.0, 0, 0, 0);  // in place
  expectSame(row(g, 0), {0.0, 0.0, 1.0, ND}, "in place");
}

TEST(Arithmetic, ScalarOperationsChainOnFieldZeroOnly) {
  Grid g = rowGrid({{1.0, ND}, {1.0, ND}});
  // The calls work on g itself and can be chained: 2, then 2 + 3 = 5, 5 * 4 = 20, 20 - 1 = 19 and
  // 19 / 2 = 9.5.
  g.setAll(2.0).addAll(3.0).multiplyAll(4.0).subtractAll(1.0).divideAll(2.0);
  // The nodata cell is overwritten like any other; the Grid's nodata stays.
  expectSame(row(g, 0), {9.5, 9.5}, "field 0");
  expectSame(row(g, 1), {1.0, ND}, "field 1");
  EXPECT_EQ(g.nodata, ND);
  Grid h = rowGrid({{1.0, ND}});
  h.addAll(1.0).multiplyAll(-1.0);
  expectSame(row(h, 0), {-2.0, 9998.0}, "nodata cells shift and scale too");
}

TEST(Arithmetic, DivideAllByZero) {
  Grid g = rowGrid({{3.0, -2.0, 0.0, ND}});
  // The results follow IEEE arithmetic: 0/0 is NaN and the rest take the sign of the cell. The
  // nodata cell is divided too, and -9999 gives -inf.
  g.divideAll(0.0);
  expectSame(row(g, 0), {kInf, -kInf, kNaN, -kInf}, "divideAll(0)");
}

TEST(Arithmetic, AssignCopiesDeeplyAndKeepsStamp) {
  Grid src(2, 2, 10.0, 20.0, 5.0, -1.0, 3);
  for (int f = 0; f < 3; ++f) src.fill(f + 0.5, f);
  src.setTimeStamp(42);
  Grid g(3, 3, 0.0, 0.0, 1.0, ND, 1);
  g.setTimeStamp(7);
  // Index 2 does not exist in the 2 x 2 source, so a cursor that survived assign would point
  // outside the grid. The loop over cursor() below requires it back at 0.
  ASSERT_EQ(g.setCurPos(2, 1), GRID_OK);
  g.assign(src);
  EXPECT_EQ(g.timeStamp(), 7);
  EXPECT_EQ(g.nfields(), 3);
  EXPECT_EQ(g.ncols(), 2);
  EXPECT_EQ(g.xllcorner, 10.0);
  EXPECT_EQ(g.cellsize, 5.0);
  EXPECT_EQ(g.nodata, -1.0);
  EXPECT_EQ(g.cell(1, 1, 2), 2.5);
  src.fill(9.0, 2);
  EXPECT_EQ(g.cell(1, 1, 2), 2.5);  // no shared storage
  for (int v : g.cursor()) EXPECT_EQ(v, 0);

  Grid& self = g;
  // An assign that dropped its storage before copying would lose the values here.
  g.assign(self);
  EXPECT_EQ(g.nfields(), 3);
  EXPECT_EQ(g.cell(1, 1, 2), 2.5);
  g = self;  // operator= goes through assign
  EXPECT_EQ(g.cell(0, 0, 1), 1.5);
}

TEST(Arithmetic, GridWithGridWritesNodataWhereEitherSideIsInvalid) {
  // Each side judged against its own nodata value.
  Grid a = rowGrid({{5.0, 5.0, ND, -1.0}, {1.0, 1.0, 1.0, 1.0}});
  Grid b = rowGrid({{2.0, -1.0, 2.0, ND}}, -1.0);
  Grid sum = a;
  // In the last column -1 is valid in a and -9999 is valid in b, so the cells are really
  // subtracted: -1 + 9999 = 9998. Invalid results take a's nodata value, ND.
  a.subtractGrid(b);
  expectSame(row(a, 0), {3.0, ND, ND, -1.0 - ND}, "subtractGrid field 0");
  expectSame(row(a, 1), {ND, ND, ND, ND}, "a field the other Grid lacks");
  sum.addGrid(b);
  expectSame(row(sum, 0), {7.0, ND, ND, -1.0 + ND}, "addGrid field 0");
}

TEST(Arithmetic, GridWithGridIgnoresCornersAndCellSizes) {
  Grid a(2, 1, 0.0, 0.0, 1.0, ND, 1);
  Grid b(2, 1, 100.0, 50.0, 30.0, ND, 1);
  a.setAll(4.0);
  b.setAll(1.0);
  // The counts of columns and rows match, which is enough: 4 - 1 + 1 + 1 = 5.
  a.subtractGrid(b).addGrid(b).addGrid(b);
  expectSame(row(a, 0), {5.0, 5.0}, "chained");
}

TEST(ArithmeticDeathTest, GridWithGridOfUnequalSizeEndsTheProcess) {
  // This style runs each death test in a freshly started copy of the test program rather than in a
  // bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Grid a(3, 2, 0.0, 0.0, 1.0, ND, 1);
  Grid wider(4, 2, 0.0, 0.0, 1.0, ND, 1);
  Grid taller(3, 3, 0.0, 0.0, 1.0, ND, 1);
  // The parent receives just the low 8 bits of an exit status, so -7 arrives as 249.
  const int status = -7 & 0xff;  // exit(-7) as the parent sees it
  EXPECT_EXIT(a.subtractGrid(wider), testing::ExitedWithCode(status),
              "^Error- Attempt to perform subtraction on grids of unequal dimension\\.\n$");
  EXPECT_EXIT(a.subtractGrid(taller), testing::ExitedWithCode(status), "subtraction on grids of unequal dimension");
  EXPECT_EXIT(a.addGrid(wider), testing::ExitedWithCode(status), "addition on grids of unequal dimension");
}

TEST(Arithmetic, SetBorderOnThinAndSquareGrids) {
  Grid oneRow(4, 1, 0.0, 0.0, 1.0, ND, 1);
  // The single row is both the top and the bottom border, so no cell keeps the 0.0.
  oneRow.setAll(0.0).setBorder(9.0, 0);
  expectSame(row(oneRow, 0), {9.0, 9.0, 9.0, 9.0}, "one row");

  Grid oneCol(1, 3, 0.0, 0.0, 1.0, ND, 1);
  oneCol.setAll(0.0).setBorder(9.0, 0);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(oneCol.cell(0, r, 0), 9.0) << r;

  Grid sq(3, 3, 0.0, 0.0, 1.0, ND, 2);
  sq.fill(0.0, 1);
  sq.setBorder(9.0, 1);
  // Eight of the nine cells lie on the border; the centre cell alone keeps its 0.0.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(sq.cell(c, r, 1), (c == 1 && r == 1) ? 0.0 : 9.0) << c << "," << r;
}
