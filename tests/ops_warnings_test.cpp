// terrastab-ops warns on standard error about outputs the text formats cannot hold
// as computed; the exported operations print nothing of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/grid.h"
#include "terrastab/terrastab.h"
#include "test_util.h"

namespace {

const std::string kOps = TERRASTAB_OPS_EXE;

// A 5 x 5 bowl near `level`: a rim 0.1 above one pit in the middle.
std::string bowl(double level) {
  testutil::Rows rows(5, std::vector<double>(5, level + 0.1));
  rows[2][2] = level;
  return testutil::arcInfoText(rows, 10.0);
}

}  // namespace

TEST(OpsWarnings, FillIncrementBelowTheTextResolution) {
  // 8 digits write elevations near 1234.5 in steps of 0.0001: a pit raised 0.00001
  // above its rim reads back level with it, a sink again.
  testutil::TempDir dir;
  const std::string dem = dir.file("dem.asc"), filled = dir.file("filled.asc");
  testutil::writeText(dem, bowl(1234.5));
  const std::string demTif = dir.file("dem.tif");
  ASSERT_EQ(testutil::run({kOps, "convert", dem, "-o", demTif}).status, 0);
  struct Case {
    std::vector<std::string> argv;
    bool warned;
  };
  const std::vector<Case> cases = {
      {{kOps, "remove-sinks", dem, "--increment", "0.00001", "-o", filled}, true},
      {{kOps, "remove-sinks", dem, "--increment", "0.001", "-o", filled}, false},
      {{kOps, "remove-sinks2", dem, "--increment", "0.00001", "-o", filled}, true},
      {{kOps, "pipeline", dem, "--increment", "0.00001", "--density", "1700", "--friction-angle", "35",
        "--sink-output", filled, "-o", dir.file("q.asc")},
       true},
      // Runs that hold the elevation in memory (the priority flood, a raster
      // elevation) warn alike.
      {{kOps, "remove-sinks", dem, "--increment", "0.00001", "--fill", "priority-flood", "-o", filled}, true},
      {{kOps, "remove-sinks", dem, "--increment", "0.001", "--fill", "priority-flood", "-o", filled}, false},
      {{kOps, "pipeline", dem, "--increment", "0.00001", "--density", "1700", "--friction-angle", "35", "--fill",
        "priority-flood", "--sink-output", filled, "-o", dir.file("q.asc")},
       true},
      {{kOps, "remove-sinks", demTif, "--increment", "0.00001", "-o", filled}, true},
      // No filled grid written: nothing to warn about.
      {{kOps, "pipeline", dem, "--increment", "0.00001", "--density", "1700", "--friction-angle", "35", "-o",
        dir.file("q.asc")},
       false},
  };
  for (const Case& c : cases) {
    std::string label;
    for (std::size_t k = 1; k < c.argv.size(); ++k) label += c.argv[k] + " ";
    SCOPED_TRACE(label);
    const auto r = testutil::run(c.argv);
    EXPECT_LT(r.status, 11) << r.err;
    const bool warned = r.err.find("is below the resolution of the written grid text: its 8 significant digits "
                                   "write elevations near 1234.6 in steps of 0.0001") != std::string::npos;
    EXPECT_EQ(warned, c.warned) << r.err;
  }
  // What the warning is about: the written grid holds the sinks again (the pit and
  // the eight cells level with the border around it), and says so.
  const auto r = testutil::run({kOps, "remove-sinks", dem, "--increment", "0.00001", "-q", "-o", filled});
  EXPECT_NE(r.err.find("terrastab-ops: warning: the written grid " + filled + " holds 9 sinks again"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(testutil::run({kOps, "check-sinks", filled, "-q"}).status, 1);
  // The operation itself prints nothing of it.
  const auto quiet = testutil::capture([&] { return do_RemoveSinks(dem.c_str(), filled.c_str(), 0, 1e-5f, 100, 0); });
  EXPECT_EQ(quiet.status, GRID_OK);
  EXPECT_EQ(quiet.err.find("warning"), std::string::npos) << quiet.err;
}

TEST(OpsWarnings, Surf2ArcOfDifferentCellSizes) {
  testutil::TempDir dir;
  const std::string square = dir.file("square.grd"), oblong = dir.file("oblong.grd");
  // The ranges run from the first to the last cell's corner plus one coordinate unit:
  // 3 columns over 0 to 29 are 10 wide, 2 rows over 0 to 19 are 10 high, over 0 to 9
  // 5 high.
  testutil::writeText(square, "DSAA\n3 2\n0 29\n0 19\n1 6\n1 2 3\n4 5 6\n");
  testutil::writeText(oblong, "DSAA\n3 2\n0 29\n0 9\n1 6\n1 2 3\n4 5 6\n");
  auto r = testutil::run({kOps, "surf2arc", square, "-q", "-o", dir.file("square.asc")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  r = testutil::run({kOps, "surf2arc", oblong, "-q", "-o", dir.file("oblong.asc")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "terrastab-ops: warning: the cell sizes of " + oblong +
                       " differ (x 10, y 5); an ArcInfo grid has one cell size, and the converted grid has their "
                       "mean, 7.5, so its extent differs from the Surfer grid's.\n");
  const auto quiet = testutil::capture([&] { return do_Surf2Arc(oblong.c_str(), dir.file("o2.asc").c_str(), 0); });
  EXPECT_EQ(quiet.status, GRID_OK);
  EXPECT_EQ(quiet.err, "");
}
