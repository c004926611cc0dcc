// Steepest-descent flow directions, distances to the outlet and do_FlowDistance.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "terrain/flow.h"
#include "terrain/flow_ops.h"
#include "terrain/sinks.h"
#include "test_util.h"

using testutil::TempDir;

namespace {

// Checks the flow directions and outlet distances of small elevation grids, first step by step and
// then through do_FlowDistance with real files. A test grid carries elevation, codes and distances
// in fields 0, 1 and 2, and the distance step needs the codes to be in place first. Expected
// results come from hand-worked tables and from a second, recursive calculation that reads the
// elevations alone. Comparisons are mostly exact, so the order in which step lengths are added
// matters. The last tests cover refused arguments, failing steps and what goes to standard output
// and standard error.
constexpr double kNd = -9999.0;
// Expected slopes and distances are built from the same constant as the steps they check, so
// values like 1.5 / S can be compared exactly.
constexpr double S = dir::kSqrt2;
using testutil::Rows;

// A Grid holding `rows` in field 0; fields 1 (directions) and 2 (distances) follow.
Grid gridOf(const Rows& rows, double cellsize = 1.0, double nodata = kNd) {
  return testutil::gridOf(rows, cellsize, nodata, 3);
}
using testutil::rowsOf;

// Directions into field 1, distances into field 2 (started as nodata); returns
// what the distance step wrote on standard error.
std::string flowAndDistance(Grid& g, int verbose = 0) {
  // Runs outside the capture below, so its output never mixes with the distance step's text that
  // callers compare.
  computeFlowDirections(g, 0, 1, 0);
  // An outlet that no path reaches keeps this fill, which is why the lone cell cases expect nodata
  // rather than 0.
  g.fill(g.nodata, 2);
  return testutil::capture([&] {
           computeDistances(g, 1, 2, verbose);
           return 0;
         })
      .err;
}

// One such pair is written for each outlet the scan meets too early; the case with two lone cells
// expects it twice.
const char* kInvalidLines = "get_j: invalid direction ...\nget_i: invalid direction ...\n";

// The 4 x 4 example: the elevation before and after the second sink method
// (increment 0.5, 3 passes), its flow codes and its distances.
const Rows kExampleDem = {{5, 5, 5, 5}, {5, 2, 4, 5}, {5, 4, 4, 5}, {5, 5, 5, 3}};
// The corner outlet goes from 3 to nodata plus the increment, -9998.5, which stays a valid
// elevation and is far below its neighbours. The pit of 2 rises to 4.5, level with two neighbours
// but above the 4 to its south-east, so it drains.
const Rows kExampleFilled = {{5, 5, 5, 5}, {5, 4.5, 4.5, 5}, {5, 4.5, 4, 5}, {5, 5, 5, -9999 + 0.5}};
// Codes run clockwise from east: 0 is east, 1 south-east, 2 south, up to 7 north-east, and -1
// marks an outlet. The 4.5 at row 1, column 1 gets 1, because the drop of 0.5 to the south-east
// beats the level neighbours.
const Rows kExampleCodes = {{1, 2, 2, 3}, {0, 1, 2, 3}, {0, 0, 1, 2}, {7, 7, 0, -1}};
// Each distance is summed from the outlet back to the cell, one step at a time.
const Rows kExampleDistances = {{S + S + S, S + S + 1, S + 1 + 1, S + 1 + S},
                                {S + S + 1, S + S, S + 1, S + S},
                                {S + 1 + 1, S + 1, S, 1.0},
                                {S + 1 + S, S + S, 1.0, 0.0}};

// Directions and distances written down as plainly as possible: the steepest
// descent as a loop, the distance as a recursion (with the cell where a cycle of
// level cells closes taken as an outlet).
class Reference {
 public:
  // Two passes: the codes of the whole grid must exist before the first distance, because a walk
  // may lead to cells that the scan has not met yet. Only field 0 of the Grid is read, so results
  // already stored in fields 1 and 2 cannot influence the reference.
  explicit Reference(const Grid& g) : g_(g), nc_(g.ncols()), nr_(g.nrows()) {
    code_.assign(g.cellCount(), g.nodata);
    dist_.assign(g.cellCount(), g.nodata);
    onStack_.assign(g.cellCount(), false);
    closes_.assign(g.cellCount(), false);
    for (int r = 0; r < nr_; ++r) {
      for (int c = 0; c < nc_; ++c) {
        const double z = g.cell(c, r, 0);
        if (!validValue(z, g.nodata)) continue;
        // Same start value that steepestDescent is expected to return when no neighbour is valid;
        // being negative, it turns into code -1 below.
        double best = -1000000.0;
        int d = -1;
        for (int k = 0; k < 8; ++k) {
          // Border cells ask for positions one step outside the grid here, so this relies on
          // Grid::cell accepting them and giving a value that does not count as valid.
          const double zn = g.cell(c + dir::kDi[k], r + dir::kDj[k], 0);
          if (!validValue(zn, g.nodata)) continue;
          // Odd directions are the diagonals, whose run is longer by the square root of 2.
          const double slope = (z - zn) / (k % 2 == 1 ? g.cellsize * S : g.cellsize);
          // The strict comparison keeps the first direction among equal slopes. With >= a flat
          // cell would point to its last level neighbour and the expected codes would change.
          if (slope > best) best = slope, d = k;
        }
        // Only a negative best slope makes an outlet. A slope of exactly 0 keeps its direction, so
        // level cells drain into each other and can form cycles.
        code_[at(c, r)] = best < 0.0 ? -1 : d;
      }
    }
    // The scan order is part of the result: it decides where a walk enters a cycle, and so which
    // of its cells becomes the outlet.
    for (int r = 0; r < nr_; ++r) {
      for (int c = 0; c < nc_; ++c) {
        if (!valid(code(c, r)) || valid(dist_[at(c, r)])) continue;
        const int d = static_cast<int>(code(c, r));
        // An outlet gets no 0 here. It is written only when a walk from a higher or level cell
        // arrives, so an outlet without inflow keeps nodata.
        if (d < 0 || d > 7) continue;
        if (valid(code(c + dir::kDi[d], r + dir::kDj[d]))) distance(c, r);
      }
    }
  }
  // Answers nodata outside the grid, so callers may ask for a neighbour without a bounds check;
  // dist() has no such guard.
  double code(int c, int r) const { return inside(c, r) ? code_[at(c, r)] : g_.nodata; }
  double dist(int c, int r) const { return dist_[at(c, r)]; }

 private:
  bool inside(int c, int r) const { return c >= 0 && r >= 0 && c < nc_ && r < nr_; }
  bool valid(double v) const { return validValue(v, g_.nodata); }
  // The cast comes before the product, so a large grid's row offset is not computed in int.
  std::size_t at(int c, int r) const { return static_cast<std::size_t>(r) * nc_ + c; }

  // Follows the codes down to an outlet, a cell already measured or a cell of its own path, then
  // adds one step per cell on the way back. Depth equals path length, so this suits small grids
  // only.
  double distance(int c, int r) {
    const int f = static_cast<int>(code(c, r));
    if (f < 0 || f > 7) return dist_[at(c, r)] = 0.0;
    if (valid(dist_[at(c, r)])) return dist_[at(c, r)];
    // Meeting a cell of the current path means a cycle. For two level cells A and B, the walk goes
    // A, B, A: A is marked and set to 0, and B then becomes one step.
    if (onStack_[at(c, r)]) {
      closes_[at(c, r)] = true;
      return dist_[at(c, r)] = 0.0;
    }
    onStack_[at(c, r)] = true;
    const double down = distance(c + dir::kDi[f], r + dir::kDj[f]);
    onStack_[at(c, r)] = false;
    // The closing cell already holds its 0. Without this return the unwinding would overwrite it:
    // with cell size 2, B is 2 and A would become 4.
    if (closes_[at(c, r)]) return 0.0;
    // The step is added to the sum from below, so rounding builds up from the outlet upwards;
    // another order could differ in the last bit and fail the bitwise comparison.
    return dist_[at(c, r)] = down + (f % 2 == 1 ? g_.cellsize * S : g_.cellsize);
  }

  // Held by reference, so the Grid must outlive this object.
  const Grid& g_;
  int nc_, nr_;
  // Nodata means no result yet in both; a valid distance also tells the scan and the recursion
  // that the cell is done.
  std::vector<double> code_, dist_;
  std::vector<bool> onStack_, closes_;
};

}  // namespace

// ---- directions ---------------------------------------------------------------------

TEST(FlowDirection, StraightOrDiagonalBySlope) {
  struct Case {
    double diagonal;  // elevation of the south-east neighbour; the east one is 9
    int code;
    double slope;
  };
  // The drop to the east is 1 over a run of 1. To the south-east, 1.4 / S is about 0.99 and loses,
  // while 1.5 / S is about 1.06 and wins.
  for (const Case& k : {Case{8.6, 0, 1.0}, Case{8.5, 1, 1.5 / S}}) {
    Grid g = gridOf({{20, 20, 20}, {20, 10, 9}, {20, 20, k.diagonal}});
    // 99 is no direction, so the check on d fails if the call leaves it unwritten.
    int d = 99;
    EXPECT_EQ(steepestDescent(g, 1, 1, 0, &d), k.slope) << k.diagonal;
    EXPECT_EQ(d, k.code) << k.diagonal;
    EXPECT_EQ(flowDirection(g, 1, 1, 0), k.code) << k.diagonal;
  }
}

TEST(FlowDirection, LevelHigherAndMissingNeighbours) {
  struct Case {
    const char* what;
    double centre;
    double neighbour[8];  // by Direction
    double slope;         // of the steepest descent
    int direction;        // that gives it
    int code;
  };
  // The slope's direction and the final code can differ: when all neighbours are 1 higher, the
  // gentlest rise is diagonal, -1 / S in direction 1, yet the code is -1 because nothing is level
  // or lower.
  const Case cases[] = {
      {"all level", 5, {5, 5, 5, 5, 5, 5, 5, 5}, 0.0, 0, 0},
      {"first level one", 5, {6, 6, 6, 5, 6, 6, 5, 6}, 0.0, 3, 3},
      {"all higher", 5, {6, 6, 6, 6, 6, 6, 6, 6}, -1.0 / S, 1, -1},
      {"no valid neighbour", 5, {kNd, kNd, kNd, kNd, kNd, kNd, kNd, kNd}, -1000000.0, -1, -1},
      {"nodata cell", kNd, {1, 1, 1, 1, 1, 1, 1, 1}, -1000000.0, -1, -1},
      {"lower one behind nodata", 5, {kNd, 6, 6, 6, 6, 6, 6, 4}, 1.0 / S, 7, 7},
  };
  for (const Case& k : cases) {
    // The zeros are only placeholders; the loop below replaces all eight of them.
    Grid g = gridOf({{0, 0, 0}, {0, k.centre, 0}, {0, 0, 0}});
    for (int d = 0; d < 8; ++d) g.cell(1 + dir::kDi[d], 1 + dir::kDj[d], 0) = k.neighbour[d];
    int d = 99;
    EXPECT_EQ(steepestDescent(g, 1, 1, 0, &d), k.slope) << k.what;
    EXPECT_EQ(d, k.direction) << k.what;
    // The direction pointer is optional, and leaving it out must not change the slope.
    EXPECT_EQ(steepestDescent(g, 1, 1, 0, nullptr), k.slope) << k.what;
    EXPECT_EQ(flowDirection(g, 1, 1, 0), k.code) << k.what;
  }
}

// ---- distances ----------------------------------------------------------------------

TEST(FlowDistance, ExampleAfterSinkRemoval) {
  Grid g = gridOf(kExampleFilled);
  const std::string err = flowAndDistance(g);
  EXPECT_EQ(rowsOf(g, 1), kExampleCodes);
  EXPECT_EQ(rowsOf(g, 2), kExampleDistances);
  EXPECT_EQ(err, "") << "every path reaches the corner before the scan does";
}

TEST(FlowDistance, NodataCellsGetNodataInBothOutputs) {
  Grid g = gridOf({{3, 3, 3, 3}, {2, kNd, 2, 2}, {1, 1, 1, 0}}, 10.0);
  flowAndDistance(g);
  EXPECT_EQ(g.cell(1, 1, 1), kNd);
  EXPECT_EQ(g.cell(1, 1, 2), kNd);
  // The level 1s of the bottom row pass flow east, as the first level neighbour wins, so each
  // valid cell finally reaches the corner of 0.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      if (c != 1 || r != 1) {
        EXPECT_NE(g.cell(c, r, 2), kNd) << c << "," << r;
      }
  EXPECT_EQ(g.cell(3, 2, 2), 0.0);
  // From elevation 2, the corner gives 2 / (10 * S), about 0.141, against 0.1 for the 1 straight
  // below, so the path is a single diagonal step.
  EXPECT_EQ(g.cell(2, 1, 2), 10.0 * S);
}

// An outlet the scan meets before any path has reached it is reported on standard
// error; it keeps nodata unless a later path reaches it.
TEST(FlowDistance, OutletsTheScanMeetsFirst) {
  struct Case {
    const char* what;
    Rows dem;
    int verbose;
    Rows distances;
    std::string err;
  };
  const std::string progress = "Computing distance to outlet ...\n";
  // In "reached later" the scan reports the 1 at column 0 first. The walk from column 1 then sets
  // it to 0 and itself to 2, and column 2 adds another step for 4.
  const Case cases[] = {
      {"lone cell", {{kNd, kNd, kNd}, {kNd, 5, kNd}, {kNd, kNd, kNd}}, 0,
       {{kNd, kNd, kNd}, {kNd, kNd, kNd}, {kNd, kNd, kNd}}, kInvalidLines},
      {"lone cell, verbose", {{kNd, kNd, kNd}, {kNd, 5, kNd}, {kNd, kNd, kNd}}, 1,
       {{kNd, kNd, kNd}, {kNd, kNd, kNd}, {kNd, kNd, kNd}}, progress + kInvalidLines},
      {"reached later", {{1, 2, 3}}, 0, {{0.0, 2.0, 4.0}}, kInvalidLines},
      {"two lone cells", {{4, kNd, 7}}, 0, {{kNd, kNd, kNd}}, std::string(kInvalidLines) + kInvalidLines},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Grid g = gridOf(k.dem, 2.0);
    EXPECT_EQ(flowAndDistance(g, k.verbose), k.err);
    EXPECT_EQ(rowsOf(g, 2), k.distances);
  }
}

// Level cells pointing at each other: the cell where the walk comes back to its
// own path is taken as the outlet, and the others count back from it.
TEST(FlowDistance, CycleClosesAtAnOutlet) {
  struct Case {
    const char* what;
    Rows dem;
    Rows codes;
    Rows distances;
  };
  // In the flat square the walk from the top left goes east twice and south twice. The bottom
  // right corner can only look west, its neighbour points back east, and the path closes at that
  // corner, which gets 0.
  const Case cases[] = {
      {"two level cells", {{kNd, 5, 5, kNd}}, {{kNd, 0, 4, kNd}}, {{kNd, 0, 2, kNd}}},
      {"walk enters the cycle", {{kNd, 6, 5, 5, kNd}}, {{kNd, 0, 0, 4, kNd}}, {{kNd, 2, 0, 2, kNd}}},
      {"cycle met first, then fed", {{kNd, 5, 5, 6, kNd}}, {{kNd, 0, 4, 4, kNd}}, {{kNd, 0, 2, 4, kNd}}},
      {"flat square", {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}}, {{0, 0, 2}, {0, 0, 2}, {0, 0, 4}},
       {{8, 6, 4}, {6, 4, 2}, {4, 2, 0}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Grid g = gridOf(k.dem, 2.0);
    EXPECT_EQ(flowAndDistance(g), "");
    EXPECT_EQ(rowsOf(g, 1), k.codes);
    EXPECT_EQ(rowsOf(g, 2), k.distances);
  }
}

TEST(FlowDistance, MatchesPlainRecursionBitForBit) {
  const testutil::Seed seed;
  std::mt19937 rng(seed);
  for (int round = 0; round < 300; ++round) {
    // Few distinct heights give flats, cycles, ties and unreached outlets.
    const testutil::RandomTerrain t = testutil::randomTerrain(rng, 7, 3, kNd);
    Grid g = gridOf(t.rows, t.cellsize);
    const int nr = g.nrows(), nc = g.ncols();
    flowAndDistance(g);
    const Reference ref(g);
    for (int r = 0; r < nr; ++r) {
      for (int c = 0; c < nc; ++c) {
        ASSERT_EQ(g.cell(c, r, 1), ref.code(c, r)) << "round " << round << " cell " << c << "," << r;
        // Comparing the bits also separates 0.0 from -0.0 and catches a last-bit difference caused
        // by another order of addition.
        ASSERT_EQ(std::bit_cast<uint64_t>(g.cell(c, r, 2)), std::bit_cast<uint64_t>(ref.dist(c, r)))
            << "round " << round << " cell " << c << "," << r << ": " << g.cell(c, r, 2) << " vs "
            << ref.dist(c, r);
      }
    }
  }
}

// A channel one cell wide falling toward increasing rows: the scan starts at its
// top, whose path runs through every cell of the channel.
TEST(FlowDistance, PathOfTwoMillionCellsNeedsNoCallStack) {
  const int n = 2000000;
  Grid g(3, n, 0.0, 0.0, 1.0, kNd, 3);
  double* z = g.data(0);
  // Elevations fall by 1 per row from 2000000 to 1, and the nodata columns on both sides leave
  // south as the only way down.
  for (int r = 0; r < n; ++r) {
    z[g.index(0, r)] = kNd;
    z[g.index(1, r)] = n - r;
    z[g.index(2, r)] = kNd;
  }
  EXPECT_EQ(flowAndDistance(g), "");
  const double* code = g.data(1);
  const double* dist = g.data(2);
  long wrong = 0;
  // Distances are whole numbers that a double holds exactly, so != is a fair test. Mismatches are
  // counted so that a fault gives one failure instead of millions.
  for (int r = 0; r < n - 1; ++r) wrong += code[g.index(1, r)] != 2.0 || dist[g.index(1, r)] != n - 1.0 - r;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(code[g.index(1, n - 1)], -1.0);
  EXPECT_EQ(dist[g.index(1, n - 1)], 0.0);
  EXPECT_EQ(dist[g.index(0, 5)], kNd);
}

// ---- do_FlowDistance ----------------------------------------------------------------

TEST(DoFlowDistance, ExampleEndToEnd) {
  TempDir dir;
  testutil::writeText(dir.file("dem.asc"), testutil::arcInfoText(kExampleDem));
  const auto out = testutil::capture([&] {
    return do_FlowDistance(dir.file("dem.asc").c_str(), dir.file("filled.asc").c_str(), dir.file("dir.asc").c_str(),
                           dir.file("dist.asc").c_str(), 0, 0, 0.5, 3, 0);
  });
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.out, "");
  EXPECT_EQ(out.err.find("invalid direction"), std::string::npos) << out.err;

  Grid filled, codes, distances;
  // The reads are asserted because the comparisons below make no sense on a Grid that was not
  // filled.
  ASSERT_EQ(filled.readGrid(dir.file("filled.asc").c_str(), 0, 0), GRID_OK);
  ASSERT_EQ(codes.readGrid(dir.file("dir.asc").c_str(), 0, 0), GRID_OK);
  ASSERT_EQ(distances.readGrid(dir.file("dist.asc").c_str(), 0, 0), GRID_OK);
  EXPECT_EQ(rowsOf(filled, 0), kExampleFilled);
  EXPECT_EQ(rowsOf(codes, 0), kExampleCodes);
  // The files hold 8 significant digits.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(distances.cell(c, r, 0), kExampleDistances[r][c], 1e-7);
}

TEST(DoFlowDistance, ListsTheDistancesWithoutAName) {
  TempDir dir;
  testutil::writeText(dir.file("dem.asc"), testutil::arcInfoText(kExampleDem));
  const auto out = testutil::capture(
      [&] { return do_FlowDistance(dir.file("dem.asc").c_str(), nullptr, nullptr, nullptr, 0, 0, 0.5, 3, 1); });
  EXPECT_EQ(out.status, 0);
  // The expected listing is produced from the known filled grid by the separate steps, so the text
  // must match without spelling out its layout here.
  Grid expected = gridOf(kExampleFilled);
  flowAndDistance(expected);
  const auto listing = testutil::capture([&] { return expected.list(2, 0, 0.0, 0.0); });
  EXPECT_EQ(out.out, listing.out);
  for (const char* line : {"Reading elevation grid ...\n", "Computing flow direction ...\n",
                           "Computing distance to outlet ...\n", "Writing distance to outlet grid grid ...\n"})
    EXPECT_NE(out.err.find(line), std::string::npos) << line;
  // Steps whose output name is null must be skipped altogether, including their progress lines.
  EXPECT_EQ(out.err.find("Writing sink removed grid"), std::string::npos);
  EXPECT_EQ(out.err.find("Writing flow direction grid"), std::string::npos);
}

// With no pass the flat stays flat and its codes form a cycle; the operation still ends.
TEST(DoFlowDistance, NoPassOnAFlat) {
  TempDir dir;
  testutil::writeText(dir.file("dem.asc"), testutil::arcInfoText({{5, 5, 5}, {5, 5, 5}, {5, 5, 5}}));
  const auto out = testutil::capture([&] {
    return do_FlowDistance(dir.file("dem.asc").c_str(), nullptr, nullptr, dir.file("dist.asc").c_str(), 0, 0, 0.5,
                           0, 0);
  });
  EXPECT_EQ(out.status, 0);
  Grid distances;
  ASSERT_EQ(distances.readGrid(dir.file("dist.asc").c_str(), 0, 0), GRID_OK);
  // These are the flat square's distances from the cycle test, halved because a step here is 1
  // instead of 2.
  EXPECT_EQ(rowsOf(distances, 0), (Rows{{4, 3, 2}, {3, 2, 1}, {2, 1, 0}}));
}

TEST(DoFlowDistance, RefusesArgumentsThatWouldNotEnd) {
  struct Case {
    const char* what;
    double increment;
    int32_t passes;
    const char* message;
  };
  // NaN has its own row because it compares false with everything, so a plain test for increment
  // <= 0 would let it pass.
  const Case cases[] = {
      {"zero increment", 0.0, 3, kBadFillIncrementMessage},
      {"negative increment", -0.5, 3, kBadFillIncrementMessage},
      {"NaN increment", std::numeric_limits<double>::quiet_NaN(), 3, kBadFillIncrementMessage},
      {"negative passes", 0.5, -1, kBadMaxPassesMessage},
  };
  TempDir dir;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The input does not exist: nothing is read before the refusal.
    const auto out = testutil::capture([&] {
      return do_FlowDistance(dir.file("none.asc").c_str(), nullptr, nullptr, dir.file("dist.asc").c_str(), 0, 0,
                             k.increment, k.passes, 1);
    });
    EXPECT_EQ(out.status, GRID_BAD_ARGUMENT);
    // Verbose is 1, so an exact match also proves that no progress line came before the refusal.
    EXPECT_EQ(out.err, k.message);
    EXPECT_EQ(out.out, "");
  }

  // A nodata value above the elevations would make the lowest edge cell climb.
  testutil::writeText(dir.file("high.asc"), testutil::arcInfoText(kExampleDem, 1.0, 9999.0));
  const auto out = testutil::capture([&] {
    return do_FlowDistance(dir.file("high.asc").c_str(), nullptr, nullptr, dir.file("dist.asc").c_str(), 0, 0, 0.5,
                           3, 1);
  });
  EXPECT_EQ(out.status, GRID_BAD_ARGUMENT);
  // This refusal needs the nodata value from the file, so the reading line appears first, unlike
  // in the cases above.
  EXPECT_EQ(out.err, std::string("Reading elevation grid ...\n") + kNodataNotBelowMessage);
  EXPECT_FALSE(testutil::exists(dir.file("dist.asc")));
}

TEST(DoFlowDistance, FailuresReturnTheStepsStatus) {
  TempDir dir;
  testutil::writeText(dir.file("dem.asc"), testutil::arcInfoText(kExampleDem));
  const std::string dem = dir.file("dem.asc");
  // The folders in this path do not exist, so creating the file fails.
  const std::string bad = dir.file("no/such/file.asc");
  struct Case {
    const char* what;
    std::string input, sink, direction, distance;
    GridStatus status;
    const char* message;
  };
  // Each row breaks a single step and leaves the other output names empty, so the status and
  // message can only come from that step.
  const Case cases[] = {
      {"missing input", dir.file("none.asc"), "", "", "", GRID_CANT_OPEN, "Error reading elevation grid!"},
      {"sink grid", dem, bad, "", "", GRID_CANT_CREATE, "Error writing sink removed grid!"},
      {"direction grid", dem, "", bad, "", GRID_CANT_CREATE, "Error writing flow direction grid!"},
      {"distance grid", dem, "", "", bad, GRID_CANT_CREATE, "Error writing distance to outlet grid!"},
  };
  // Takes the string by reference because the returned pointer must stay valid during the call; a
  // copy would be gone on return.
  auto name = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const auto out = testutil::capture([&] {
      return do_FlowDistance(k.input.c_str(), name(k.sink), name(k.direction), name(k.distance), 0, 0, 0.5, 3, 1);
    });
    EXPECT_EQ(out.status, k.status);
    // Progress lines of the earlier steps come first, so only the end of the text is compared.
    EXPECT_TRUE(out.err.ends_with(k.message)) << out.err;
    // With a null distance name a run lists its distances on standard output, so empty output
    // shows that the sink and direction failures stopped it.
    EXPECT_EQ(out.out, "");
  }
}
