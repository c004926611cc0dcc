// The stability operations: q/T from slope and area grids, and the pipelines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <functional>
#include <vector>

#include "grid/grid.h"
#include "stability/qovert.h"
#include "terrastab/terrastab.h"
#include "test_util.h"

using testutil::TempDir;

namespace {

// A 7 x 7 slope falling to the south-east with one pit (a sink) in its interior.
std::vector<std::vector<double>> demRows(bool withPit) {
  std::vector<std::vector<double>> rows(7, std::vector<double>(7));
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 7; ++c) rows[r][c] = 100.0 - 3.0 * r - 2.0 * c;
  // The pit replaces 100 - 9 - 6 = 85 with 60. The lowest of its eight neighbours, rows[4][4], is
  // 80, so the cell has no way out until it is filled.
  if (withPit) rows[3][3] = 60.0;
  return rows;
}

// Positions of a message's lines in the captured standard error, in order.
bool inOrder(const std::string& text, const std::vector<std::string>& parts) {
  std::size_t at = 0;
  for (const auto& p : parts) {
    at = text.find(p, at);
    if (at == std::string::npos) return false;
    // The search goes on behind the match, so parts can't overlap and a part listed twice must
    // occur twice. Other text between two parts is accepted.
    at += p.size();
  }
  return true;
}

// The check is an EXPECT because an ASSERT needs a function returning void; after a failed read
// the test goes on with whatever g holds.
Grid readBack(const std::string& name) {
  Grid g;
  EXPECT_EQ(g.readGrid(name.c_str(), 0, FORMAT_ARCINFO), GRID_OK);
  return g;
}

}  // namespace

TEST(QoverTOperation, ListsTheCohesionlessGrid) {
  TempDir dir;
  const std::string slope = dir.file("slope.asc"), area = dir.file("area.asc");
  // The nodata cell is at column 2 of row 0 here and at column 1 of row 1 in the area grid, so two
  // of the six cells lack one of their inputs.
  testutil::writeText(slope, testutil::arcInfoText({{0.1, 0.5, -9999}, {0.9, 0.3, 0.2}}, 5.0));
  testutil::writeText(area, testutil::arcInfoText({{10, 20, 30}, {40, -9999, 60}}, 5.0));
  auto out = testutil::capture([&] { return do_QoverT(slope.c_str(), area.c_str(), nullptr, 0, 0, 1700.0f, 35.0f, 1); });
  ASSERT_EQ(out.status, GRID_OK);
  EXPECT_EQ(out.err, "Reading slope grid ...\nReading area grid ...\nComputing q/T ...\nWriting q/T grid ...\n");
  Grid g;
  ASSERT_EQ(g.readGrid(slope.c_str(), 0, FORMAT_ARCINFO), GRID_OK);
  // Fields 1 and 2 must exist before they are used: the slope stays in field 0, the area is read
  // into field 1 and q/T is computed into field 2.
  ASSERT_EQ(g.addField(-1), GRID_OK);
  ASSERT_EQ(g.addField(-1), GRID_OK);
  ASSERT_EQ(g.readGrid(area.c_str(), 1, FORMAT_ARCINFO), GRID_OK);
  computeQoverT(g, 0, 1, 2, 0, 1700.0, 35.0, 0);
  // The expected text comes from the same computation called directly, so the comparison covers
  // the operation's reading, argument passing and output, not the formula's values.
  auto expected = testutil::capture([&] { return g.list(2, FORMAT_ARCINFO, 0.0, 0.0); });
  EXPECT_EQ(out.out, expected.out);
}

TEST(QoverTOperation, AreaGridWithAnotherHeaderIsRefused) {
  TempDir dir;
  const std::string slope = dir.file("slope.asc"), area = dir.file("area.asc"), qt = dir.file("qt.asc");
  testutil::writeText(slope, testutil::arcInfoText({{0.1, 0.5}}, 5.0));
  // Both grids are one row of two cells of size 5 with nodata -9999. Only xllcorner differs, 1
  // against 0, and that alone must be enough for a refusal.
  testutil::writeText(area, testutil::arcInfoText({{10, 20}}, 5.0, -9999.0, 1.0));
  auto out = testutil::capture([&] { return do_QoverT(slope.c_str(), area.c_str(), qt.c_str(), 0, 0, 1700.0f, 35.0f, 1); });
  EXPECT_EQ(out.status, GRID_HEADER_MISMATCH);
  EXPECT_EQ(out.err, "Reading slope grid ...\nReading area grid ...\nreadGrid: grid " + area +
                         " has a different header ...\nError reading area grid!");
  EXPECT_FALSE(testutil::exists(qt));
}

TEST(Pipeline, SinkStepChoicesAndResult) {
  TempDir dir;
  const std::string dem = dir.file("dem.asc");
  testutil::writeText(dem, testutil::arcInfoText(demRows(true), 10.0));
  const std::string filled = dir.file("filled.asc"), slope = dir.file("slope.asc"), area = dir.file("area.asc"),
                    qt = dir.file("qt.asc");

  // "!" skips the sink step: the pit stays, and the area step finds it.
  auto out = testutil::capture([&] {
    return do_Velkor(dem.c_str(), "!", slope.c_str(), area.c_str(), qt.c_str(), 0, 0.01f, 1700.0f, 35.0f, 1);
  });
  // The status is nonzero, yet the run isn't cut short: its messages go on to the writing of the
  // q/T grid.
  EXPECT_EQ(out.status, 10);
  EXPECT_TRUE(inOrder(out.err, {"Reading elevation grid ...\n", "Computing slope ...\n", "Writing slope grid ...\n",
                                "Initializing area grid ...\n", "Checking for sinks ...\n",
                                "Writing area grid ...\n", "Computing q/T ...\n", "Writing q/T grid ...\n"}))
      << out.err;
  EXPECT_EQ(out.err.find("Removing sinks"), std::string::npos);
  EXPECT_FALSE(testutil::exists(dir.file("!")));
  // Read now, because the next run writes its slope grid to the same name.
  Grid unfilledSlope = readBack(slope);

  // A null name runs the sink step without writing its grid.
  out = testutil::capture([&] {
    return do_Velkor(dem.c_str(), nullptr, slope.c_str(), nullptr, qt.c_str(), 0, 0.01f, 1700.0f, 35.0f, 1);
  });
  EXPECT_EQ(out.status, GRID_OK);
  EXPECT_NE(out.err.find("Removing sinks"), std::string::npos);
  EXPECT_EQ(out.err.find("Writing sink removed grid"), std::string::npos);
  Grid filledSlope = readBack(slope);
  // Column 3, row 2 is the cell right above the pit, at 100 - 6 - 6 = 88. It drops 28 to the pit
  // while that stays at 60, and less once the pit is raised.
  EXPECT_NE(unfilledSlope.cell(3, 2, 0), filledSlope.cell(3, 2, 0));  // its neighbour sees the fill

  // A file name runs it and writes the filled elevation.
  out = testutil::capture([&] {
    return do_Velkor(dem.c_str(), filled.c_str(), nullptr, nullptr, qt.c_str(), 0, 0.01f, 1700.0f, 35.0f, 0);
  });
  EXPECT_EQ(out.status, GRID_OK);
  Grid f = readBack(filled);
  EXPECT_GT(f.cell(3, 3, 0), 60.0);
  EXPECT_EQ(f.cell(0, 0, 0), 100.0);
  // Verbose 0: none of the operation's messages, but the passes still report.
  EXPECT_EQ(out.err.find("Reading elevation grid"), std::string::npos);
  EXPECT_NE(out.err.find("\nNumber of sinks: 1\n"), std::string::npos);
}

TEST(Pipeline, OnlyTheQoverTGridIsListedWithoutNames) {
  TempDir dir;
  const std::string dem = dir.file("dem.asc");
  testutil::writeText(dem, testutil::arcInfoText(demRows(false), 10.0));
  auto out = testutil::capture(
      [&] { return do_Velkor(dem.c_str(), nullptr, nullptr, nullptr, nullptr, 0, 0.01f, 1700.0f, 35.0f, 0); });
  ASSERT_EQ(out.status, GRID_OK);
  // Only the elevation grid and no backup in the folder.
  EXPECT_FALSE(testutil::exists(dem + ".old"));
  Grid g;
  const std::string listed = dir.file("listed.asc");
  testutil::writeText(listed, out.out);
  ASSERT_EQ(g.readGrid(listed.c_str(), 0, FORMAT_ARCINFO), GRID_OK);
  for (int k = 0; k < 7; ++k) {
    // The pairs are column and row of a cell on the top, bottom, left and right edge; k = 2 gives
    // (2, 0), (2, 6), (0, 2) and (6, 2). The whole outer ring must be nodata.
    for (auto [c, r] : {std::pair{k, 0}, {k, 6}, {0, k}, {6, k}}) EXPECT_EQ(g.cell(c, r, 0), -9999.0);
  }
  // A value in the centre shows that the ring check doesn't pass merely because the whole grid is
  // nodata.
  EXPECT_NE(g.cell(3, 3, 0), -9999.0);
}

TEST(Pipeline, CohesiveWithoutCohesionEqualsCohesionless) {
  TempDir dir;
  const std::string dem = dir.file("dem.asc");
  testutil::writeText(dem, testutil::arcInfoText(demRows(true), 10.0));
  auto a = testutil::capture(
      [&] { return do_Velkor(dem.c_str(), nullptr, nullptr, nullptr, nullptr, 0, 0.01f, 1700.0f, 30.0f, 0); });
  auto b = testutil::capture([&] {
    return do_VelkorCF(dem.c_str(), nullptr, nullptr, nullptr, nullptr, 0, 0.01f, 1700.0f, 30.0f, 1.5f, 0.0f, 0);
  });
  EXPECT_EQ(a.status, GRID_OK);
  EXPECT_EQ(b.status, GRID_OK);
  EXPECT_EQ(a.out, b.out);
  auto c = testutil::capture([&] {
    return do_VelkorCF(dem.c_str(), nullptr, nullptr, nullptr, nullptr, 0, 0.01f, 1700.0f, 30.0f, 1.5f, 5000.0f, 0);
  });
  // Only one argument changed from the run before, 0 to 5000, so a different listing proves that
  // it reaches the result.
  EXPECT_NE(a.out, c.out);
}

TEST(Pipeline, EndlessFillIncrementsAreRefusedBeforeReading) {
  TempDir dir;
  // No such file is created, so a run that opened its input before checking the increment would
  // end with another status.
  const std::string missing = dir.file("missing.asc");
  // NaN is in the list because each ordered comparison with it is false: a test such as inc <= 0
  // alone would let it pass.
  for (float inc : {0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN()}) {
    auto out = testutil::capture(
        [&] { return do_Velkor(missing.c_str(), nullptr, nullptr, nullptr, nullptr, 0, inc, 1700.0f, 35.0f, 1); });
    EXPECT_EQ(out.status, GRID_BAD_ARGUMENT) << inc;
    EXPECT_EQ(out.err, "Error: the fill increment must be a finite number greater than 0!");
    out = testutil::capture([&] {
      return do_VelkorCF(missing.c_str(), nullptr, nullptr, nullptr, nullptr, 0, inc, 1700.0f, 35.0f, 1, 1, 0);
    });
    EXPECT_EQ(out.status, GRID_BAD_ARGUMENT) << inc;
  }
  // Without a sink step the increment plays no part.
  const std::string dem = dir.file("dem.asc");
  // The grid must have no pit here: with one, a run that skips the sink step ends with status 10,
  // as SinkStepChoicesAndResult shows.
  testutil::writeText(dem, testutil::arcInfoText(demRows(false), 10.0));
  auto out = testutil::capture(
      [&] { return do_Velkor(dem.c_str(), "!", nullptr, nullptr, nullptr, 0, 0.0f, 1700.0f, 35.0f, 0); });
  EXPECT_EQ(out.status, GRID_OK);
}

TEST(Pipeline, AFailingWriteEndsTheOperation) {
  TempDir dir;
  const std::string dem = dir.file("dem.asc"), area = dir.file("area.asc"), qt = dir.file("qt.asc");
  testutil::writeText(dem, testutil::arcInfoText(demRows(false), 10.0));
  // The folder no/folder doesn't exist, so the slope grid, which is written before the area and
  // q/T grids, can't be created.
  const std::string badSlope = dir.file("no/folder/slope.asc");
  auto out = testutil::capture([&] {
    return do_Velkor(dem.c_str(), nullptr, badSlope.c_str(), area.c_str(), qt.c_str(), 0, 0.01f, 1700.0f, 35.0f, 1);
  });
  EXPECT_EQ(out.status, GRID_CANT_CREATE);
  EXPECT_TRUE(inOrder(out.err, {"Writing slope grid ...\n", "writeGrid: Can't create " + badSlope + " ...\n",
                                "Error writing slope grid!"}));
  EXPECT_FALSE(testutil::exists(area));
  EXPECT_FALSE(testutil::exists(qt));
}

TEST(SinkSteps, AnIncrementLostInTheRoundingIsRefused) {
  TempDir dir;
  const std::string dem = dir.file("dem.asc"), out = dir.file("out.asc");
  auto rows = demRows(true);
  for (auto& r : rows)
    for (double& v : r) v += 1.0e6;  // increments below about 1e-10 vanish at this height
  testutil::writeText(dem, testutil::arcInfoText(rows, 10.0));
  const std::string message = "Error: the fill increment is too small to raise the elevations of this grid!";
  // Near 1e6 neighbouring doubles lie about 1.2e-10 apart, so adding 1e-12 rounds back to the same
  // number and a fill would never rise. All three calls have their messages on, which lets one
  // expected text serve for each.
  const std::vector<std::pair<const char*, std::function<int()>>> calls = {
      {"remove sinks", [&] { return do_RemoveSinks(dem.c_str(), out.c_str(), 0, 1e-12f, 100, 1); }},
      {"remove sinks, second method", [&] { return do_RemoveSinks2(dem.c_str(), out.c_str(), 0, 0, 1e-12, 3, 1); }},
      {"pipeline", [&] { return do_Velkor(dem.c_str(), nullptr, nullptr, nullptr, out.c_str(), 0, 1e-12f, 1700, 35, 1); }},
  };
  for (const auto& [what, call] : calls) {
    auto r = testutil::capture(call);
    EXPECT_EQ(r.status, GRID_BAD_ARGUMENT) << what;
    EXPECT_EQ(r.err, "Reading elevation grid ...\n" + message) << what;
    // The calls share this output name, so the run that succeeds has to come after the loop.
    EXPECT_FALSE(testutil::exists(out)) << what;
  }
  // A usable increment at that height fills the pit.
  auto r = testutil::capture([&] { return do_RemoveSinks(dem.c_str(), out.c_str(), 0, 0.01f, 100, 0); });
  EXPECT_EQ(r.status, GRID_OK);
}

TEST(SinkSteps, SecondMethodOutletsMustLieBelowTheElevations) {
  // nodata 0 and an increment of 10 would put the edge outlets at 10, above cells of
  // 1 to 8: two outlets end level and keep making each other sinks.
  TempDir dir;
  const std::string dem = dir.file("dem.asc"), out = dir.file("out.asc");
  // The last argument is the nodata value, so the 0 in the bottom row is a cell without data and
  // the lowest elevation is 1. An outlet at 0 + 10 = 10 isn't below that and is refused; 0 + 0.5 =
  // 0.5 is, and the second call passes.
  testutil::writeText(dem, testutil::arcInfoText({{10, 10, 10, 10}, {1, 8, 6, 10}, {0, 7, 8, 9}}, 1.0, 0.0));
  auto r = testutil::capture([&] { return do_RemoveSinks2(dem.c_str(), out.c_str(), 0, 0, 10.0, 5, 1); });
  EXPECT_EQ(r.status, GRID_BAD_ARGUMENT);
  EXPECT_EQ(r.err, "Reading elevation grid ...\nError: the nodata value plus the fill increment must lie below every "
                   "elevation for this sink removal!");
  EXPECT_FALSE(testutil::exists(out));
  r = testutil::capture([&] { return do_RemoveSinks2(dem.c_str(), out.c_str(), 0, 0, 0.5, 5, 0); });
  EXPECT_EQ(r.status, GRID_OK);
}
