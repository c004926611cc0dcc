#include <gtest/gtest.h>

#include "grid/grid.h"
#include "test_util.h"

using testutil::TempDir;

TEST(GridIo, DefaultGridWritesSixHeaderLines) {
  TempDir dir;
  Grid g;
  ASSERT_EQ(g.writeGrid(dir.file("g.asc").c_str(), 0, FORMAT_ARCINFO, 0.0, 0.0), GRID_OK);
  EXPECT_EQ(testutil::readText(dir.file("g.asc")),
            "ncols 0\nnrows 0\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n");
}
