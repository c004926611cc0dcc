// The Grid's lifecycle, fields, per-field operations and cell access.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "grid/grid.h"
#include "test_util.h"

namespace {

// Checks Grid in memory, without files: defaults, access outside the cells, adding and dropping
// fields, copying, reshaping and whole-field operations. makeGrid gives each cell the value 100 *
// field + 10 * row + column, so a value tells where it came from: 111 is field 1, row 1, column 1.
// This stays unambiguous up to 10 columns and 10 rows. Its corner (10, 20) and cell size 5 differ
// from the defaults, so a header that was kept can be told from one that was reset.
Grid makeGrid(int ncols, int nrows, int nfields = 1) {
  Grid g(ncols, nrows, 10.0, 20.0, 5.0, -9999.0, nfields);
  for (int f = 0; f < nfields; ++f)
    for (int r = 0; r < nrows; ++r)
      for (int c = 0; c < ncols; ++c) g.cell(c, r, f) = 100.0 * f + 10.0 * r + c;
  return g;
}

}  // namespace

TEST(Grid, DefaultGrid) {
  Grid g;
  EXPECT_EQ(g.ncols(), 0);
  EXPECT_EQ(g.nrows(), 0);
  EXPECT_EQ(g.nfields(), 1);
  EXPECT_EQ(g.cellsize, 1.0);
  EXPECT_EQ(g.xcellsize, 1.0);
  EXPECT_EQ(g.ycellsize, 1.0);
  EXPECT_EQ(g.nodata, -9999.0);
  EXPECT_EQ(g.xllcorner, 0.0);
  EXPECT_EQ(g.yllcorner, 0.0);
}

TEST(Grid, CellOutsideReadsNodataAndWritesCannotChangeIt) {
  Grid g = makeGrid(3, 2);
  // One index at a time is out of range, just below or just above the 3 columns, 2 rows and 1
  // field.
  const int outside[][3] = {{-1, 0, 0}, {3, 0, 0}, {0, -1, 0}, {0, 2, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const auto& o : outside) {
    EXPECT_EQ(g.cell(o[0], o[1], o[2]), -9999.0);
    EXPECT_EQ(g.isValid(o[0], o[1], o[2]), 0);
    g.cell(o[0], o[1], o[2]) = 42.0;  // lands in scratch space
    // Would fail if cell() handed out a reference to nodata itself. The read after it also
    // requires the scratch value to be set anew on each outside access, or it would return 42.
    EXPECT_EQ(g.nodata, -9999.0);
    EXPECT_EQ(g.cell(o[0], o[1], o[2]), -9999.0);
  }
  EXPECT_EQ(g.cell(2, 1, 0), 12.0);
}

TEST(Grid, ValidityRule) {
  Grid g = makeGrid(2, 1);
  g.cell(0, 0, 0) = std::numeric_limits<double>::quiet_NaN();
  // Doubles near 9999 are about 1.8e-12 apart, so this is a different number from -9999; validity
  // is an exact comparison.
  g.cell(1, 0, 0) = -9999.000000001;
  EXPECT_EQ(g.isValid(0, 0, 0), 0);  // NaN is never valid
  EXPECT_EQ(g.isValid(1, 0, 0), 1);  // differs in some digit
  g.cell(1, 0, 0) = -9999.0;
  EXPECT_EQ(g.isValid(1, 0, 0), 0);
}

TEST(Grid, AddAndDropFields) {
  Grid g = makeGrid(3, 2);
  ASSERT_EQ(g.addField(0), GRID_OK);
  EXPECT_EQ(g.nfields(), 2);
  EXPECT_EQ(g.cell(2, 1, 1), 12.0);
  while (g.nfields() < MAX_FIELDS) ASSERT_EQ(g.addField(-1), GRID_OK);
  auto out = testutil::capture([&] { return g.addField(-1); });
  EXPECT_EQ(out.status, GRID_NO_MEMORY);
  // The message counts the field that was asked for, so 21 is MAX_FIELDS + 1 and must change along
  // with that limit.
  EXPECT_EQ(out.err, "Not enough memory for 21 fields ...\n");
  EXPECT_EQ(g.nfields(), MAX_FIELDS);
  while (g.nfields() > 0) ASSERT_EQ(g.dropField(), GRID_OK);
  // The last field can be dropped as well; only with no field left is the call refused.
  EXPECT_EQ(g.dropField(), GRID_NO_FIELD);
}

TEST(Grid, CopyIsDeepWithCursorAtOrigin) {
  Grid g = makeGrid(3, 3, 2);
  // Moves the source's cursor off the origin, so that the zeros expected in the copy cannot have
  // been inherited.
  ASSERT_EQ(g.setCurPos(2, 2), GRID_OK);
  Grid copy(g);
  // Changed after the copy was made: the copy still holding 111 shows that the cells are not
  // shared.
  g.cell(1, 1, 1) = -1.0;
  EXPECT_EQ(copy.cell(1, 1, 1), 111.0);
  EXPECT_EQ(copy.nfields(), 2);
  EXPECT_EQ(copy.cellsize, 5.0);
  EXPECT_EQ(copy.xllcorner, 10.0);
  for (int v : copy.cursor()) EXPECT_EQ(v, 0);
}

TEST(Grid, ReshapeAndRecreate) {
  Grid g = makeGrid(3, 2, 3);
  ASSERT_EQ(g.setCurPos(1, 1), GRID_OK);
  // With 0 as the third argument the corner and the cursor are kept; with 1, in the next call, the
  // header returns to its defaults and the cursor to the origin.
  ASSERT_EQ(g.reshape(4, 5, 0, 2), GRID_OK);  // rows first
  EXPECT_EQ(g.ncols(), 5);
  EXPECT_EQ(g.nrows(), 4);
  EXPECT_EQ(g.nfields(), 2);
  EXPECT_EQ(g.xllcorner, 10.0);
  EXPECT_EQ(g.cursor()[0], 1);
  ASSERT_EQ(g.reshape(4, 5, 1, 1), GRID_OK);
  EXPECT_EQ(g.xllcorner, 0.0);
  EXPECT_EQ(g.cellsize, 1.0);
  EXPECT_EQ(g.nodata, -9999.0);
  EXPECT_EQ(g.cursor()[0], 0);

  ASSERT_EQ(g.recreate(2, 3, 1, 30.0, 7.5, 0), GRID_OK);
  EXPECT_EQ(g.nfields(), 1);
  EXPECT_EQ(g.cellsize, 30.0);
  EXPECT_EQ(g.ycellsize, 30.0);
  // Column 2 exists only if recreate takes rows before columns; with the two swapped, this would
  // read nodata instead of 7.5.
  EXPECT_EQ(g.cell(2, 1, 0), 7.5);

  Grid other = makeGrid(2, 2, 2);
  other.setTimeStamp(5);
  // Takes over the shape, two fields included, but fills the cells with 1; the cells of other
  // arrive only with copyFrom, which leaves the time stamp behind.
  ASSERT_EQ(g.recreateLike(other, 1.0, 1), GRID_OK);
  EXPECT_EQ(g.nfields(), 2);
  EXPECT_EQ(g.cell(1, 1, 1), 1.0);
  ASSERT_EQ(g.copyFrom(other), GRID_OK);
  EXPECT_EQ(g.cell(1, 1, 1), 111.0);
  EXPECT_NE(g.timeStamp(), 5);
}

TEST(Grid, PerFieldOperations) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Grid g(3, 1, 0.0, 0.0, 1.0, -9999.0, 2);
  g.cell(0, 0, 0) = 1.0;
  g.cell(1, 0, 0) = -9999.0;
  g.cell(2, 0, 0) = nan;

  // Arguments are target field, value and mask field: where the mask is valid the target gets the
  // value, elsewhere nodata.
  g.fillValid(1, 0.0, 0);
  EXPECT_EQ(g.cell(0, 0, 1), 0.0);
  EXPECT_EQ(g.cell(1, 0, 1), -9999.0);
  EXPECT_EQ(g.cell(2, 0, 1), -9999.0);  // a NaN mask cell is not valid

  g.replaceNodata(1.70141e38, 1, 0);  // NaN cells match too
  EXPECT_EQ(g.nodata, 1.70141e38);
  EXPECT_EQ(g.cell(0, 0, 0), 1.0);
  EXPECT_EQ(g.cell(1, 0, 0), 1.70141e38);
  EXPECT_EQ(g.cell(2, 0, 0), 1.70141e38);
  // The nodata value belongs to the whole grid, so the -9999 left in field 1 no longer equals it.
  EXPECT_EQ(g.cell(1, 0, 1), -9999.0);  // other fields untouched

  g.setNodata(5.0);
  EXPECT_EQ(g.cell(1, 0, 0), 1.70141e38);  // cells untouched
  g.fill(2.0, 1);
  // The target comes first: field 0 receives the 2.0 just put in field 1.
  g.copyField(0, 1);
  EXPECT_EQ(g.cell(2, 0, 0), 2.0);
}
