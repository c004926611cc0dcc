// The direction table, neighbour access, the cursor and the neighbourhood queries.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "grid/direction.h"
#include "grid/grid.h"
#include "test_util.h"

namespace {

constexpr double kNodata = -9999.0;
constexpr double kSqrt2 = 1.4142135623730951;

// A 4 x 3 grid (4 columns, 3 rows) whose cell (c, r) holds 10 * c + r, so every
// value names its cell; field 1 is a copy.
Grid numbered() {
  Grid g(4, 3, 0.0, 0.0, 1.0, kNodata, 1);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) g.cell(c, r, 0) = 10.0 * c + r;
  g.addField(0);
  return g;
}

std::array<int, 6> cursorOf(const Grid& g) {
  std::array<int, 6> rec{};
  g.storeCurPos(rec.data());
  return rec;
}

}  // namespace

// The table written out by hand: offsets, kind, opposite and step factor.
TEST(Direction, TablePinned) {
  struct Row {
    int d, di, dj, opposite, diagonal;
    double factor;
  };
  const Row table[] = {
      {0, +1, 0, 4, 0, 1.0},     {1, +1, +1, 5, 1, kSqrt2}, {2, 0, +1, 6, 0, 1.0},  {3, -1, +1, 7, 1, kSqrt2},
      {4, -1, 0, 0, 0, 1.0},     {5, -1, -1, 1, 1, kSqrt2}, {6, 0, -1, 2, 0, 1.0},  {7, +1, -1, 3, 1, kSqrt2},
  };
  Grid g = numbered();
  for (const Row& t : table) {
    SCOPED_TRACE("direction " + std::to_string(t.d));
    EXPECT_EQ(dir::kDi[t.d], t.di);
    EXPECT_EQ(dir::kDj[t.d], t.dj);
    EXPECT_EQ(dir::opposite(t.d), t.opposite);
    EXPECT_EQ(Grid::isDiagonal(t.d), t.diagonal);
    EXPECT_EQ(stepFactor(t.d), t.factor);
    EXPECT_EQ(g.get_i(2, t.d), 2 + t.di);
    EXPECT_EQ(g.get_j(1, t.d), 1 + t.dj);
    // at reads the neighbour's own value.
    EXPECT_EQ(g.at(2, 1, t.d, 0), 10.0 * (2 + t.di) + (1 + t.dj));
    EXPECT_EQ(g.at(2, 1, t.d, 1), 10.0 * (2 + t.di) + (1 + t.dj));
  }
  // Codes outside 0..7: isDiagonal says 1 for all of them; stepFactor goes by parity.
  struct Invalid {
    int d;
    int diagonal;
    double factor;
  };
  const Invalid invalid[] = {{8, 1, 1.0},          {9, 1, kSqrt2},       {-1, 1, kSqrt2},
                             {-2, 1, 1.0},         {INT_MAX, 1, kSqrt2}, {INT_MIN, 1, 1.0}};
  for (const Invalid& t : invalid) {
    EXPECT_EQ(Grid::isDiagonal(t.d), t.diagonal) << t.d;
    EXPECT_EQ(stepFactor(t.d), t.factor) << t.d;
    EXPECT_FALSE(dir::isValidCode(t.d)) << t.d;
  }
}

TEST(Neighbourhood, Bounds) {
  Grid g = numbered();
  // Corner (0, 0): only E, SE and S are inside.
  for (int d = 0; d < 8; ++d) {
    const bool inside = d == 0 || d == 1 || d == 2;
    EXPECT_EQ(g.at(0, 0, d, 0), inside ? g.cell(dir::kDi[d], dir::kDj[d], 0) : kNodata) << d;
    EXPECT_EQ(g.isValidNeighbour(0, 0, d, 0), inside ? 1 : 0) << d;
  }
  // Column 0: W, SW and NW are outside; the last row has no S.
  for (int d : {3, 4, 5}) EXPECT_EQ(g.isValidNeighbour(0, 1, d, 0), 0) << d;
  for (int d : {0, 1, 2, 6, 7}) EXPECT_EQ(g.isValidNeighbour(0, 1, d, 0), 1) << d;
  for (int d : {1, 2, 3}) EXPECT_EQ(g.isValidNeighbour(1, 2, d, 0), 0) << d;
  // A field the Grid lacks reads as nodata; a nodata or NaN neighbour is not valid.
  EXPECT_EQ(g.at(1, 1, 0, 2), kNodata);
  EXPECT_EQ(g.at(1, 1, 0, -1), kNodata);
  g.cell(2, 1, 0) = kNodata;
  g.cell(1, 2, 0) = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(g.isValidNeighbour(1, 1, 0, 0), 0);
  EXPECT_EQ(g.isValidNeighbour(1, 1, 2, 0), 0);
  EXPECT_EQ(g.isValidNeighbour(1, 1, 4, 0), 1);
  // Writing through an off-grid neighbour cannot change the nodata value.
  g.at(0, 0, 4, 0) = 5.0;
  EXPECT_EQ(g.nodata, kNodata);
  EXPECT_EQ(g.at(0, 0, 4, 0), kNodata);
  // get_i / get_j do not test the bounds, and do not overflow at the ends of int.
  auto out = testutil::capture([&] {
    EXPECT_EQ(g.get_i(0, 4), -1);
    EXPECT_EQ(g.get_j(g.nrows() - 1, 2), g.nrows());
    EXPECT_EQ(g.get_i(INT_MAX, 0), INT_MIN);
    EXPECT_EQ(g.get_j(INT_MIN, 6), INT_MAX);
    EXPECT_EQ(g.at(INT_MAX, 0, 1, 0), kNodata);
    EXPECT_EQ(g.neighbourMax(INT_MIN, INT_MIN, 0), kNodata);
    return 0;
  });
  EXPECT_EQ(out.err, "");
}

// Invalid directions: each operation's message (once) and its result.
TEST(Neighbourhood, InvalidDirectionMessages) {
  struct Case {
    const char* what;
    std::function<double(Grid&)> call;
    double result;
    const char* err;
  };
  const Case cases[] = {
      {"at yields the cell itself", [](Grid& g) { return g.at(2, 1, 8, 0); }, 21.0, "at: invalid direction ...\n"},
      {"at, negative code", [](Grid& g) { return g.at(2, 1, -1, 0); }, 21.0, "at: invalid direction ...\n"},
      {"at, cell itself outside", [](Grid& g) { return g.at(-1, 1, 8, 0); }, kNodata, "at: invalid direction ...\n"},
      {"at from the cursor", [](Grid& g) { return g.at(9, 0); }, 12.0, "at: invalid direction ...\n"},
      {"isValidNeighbour of a valid cell", [](Grid& g) { return g.isValidNeighbour(2, 1, 8, 0); }, 1.0,
       "at: invalid direction ...\n"},
      {"isValidNeighbour of a nodata cell", [](Grid& g) { return g.isValidNeighbour(3, 2, 8, 0); }, 0.0,
       "at: invalid direction ...\n"},
      {"isValidNeighbour from the cursor", [](Grid& g) { return g.isValidNeighbour(-3, 0); }, 1.0,
       "at: invalid direction ...\n"},
      {"get_i", [](Grid& g) { return g.get_i(5, 8); }, -8.0, "get_i: invalid direction ...\n"},
      {"get_i from the cursor", [](Grid& g) { return g.get_i(-1); }, -8.0, "get_i: invalid direction ...\n"},
      {"get_j", [](Grid& g) { return g.get_j(5, 8); }, -8.0, "get_j: invalid direction ...\n"},
      {"get_j from the cursor", [](Grid& g) { return g.get_j(8); }, -8.0, "get_j: invalid direction ...\n"},
      {"goTo yields nodata", [](Grid& g) { return g.goTo(2, 1, 8); }, kNodata, "goTo: invalid direction ...\n"},
      {"goTo from the cursor", [](Grid& g) { return g.goTo(-1); }, kNodata, "goTo: invalid direction ...\n"},
      {"storeCurPos without a record", [](Grid& g) { return g.storeCurPos(nullptr); }, -1.0,
       "storeCurPos: position not stored!\n"},
      {"restoreCurPos without a record", [](Grid& g) { return g.restoreCurPos(nullptr); }, -1.0,
       "restoreCurPos: position not restored!\n"},
      {"valid direction: no message", [](Grid& g) { return g.at(2, 1, 7, 0); }, 30.0, ""},
  };
  for (const Case& c : cases) {
    Grid g = numbered();
    g.cell(3, 2, 0) = kNodata;
    ASSERT_EQ(g.setCurPos(2, 1), GRID_OK);
    ASSERT_EQ(g.setCurPos(1, 2), GRID_OK);
    const auto before = cursorOf(g);
    double result = 0.0;
    auto out = testutil::capture([&] {
      result = c.call(g);
      return 0;
    });
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(out.err, c.err) << c.what;
    EXPECT_EQ(out.out, "") << c.what;
    EXPECT_EQ(cursorOf(g), before) << c.what;  // none of these moves the cursor
    EXPECT_EQ(g.nodata, kNodata) << c.what;
  }
}

TEST(Cursor, HistoryStoreAndRestore) {
  Grid g = numbered();
  EXPECT_EQ(cursorOf(g), (std::array<int, 6>{0, 0, 0, 0, 0, 0}));
  for (int k = 1; k <= 3; ++k) ASSERT_EQ(g.setCurPos(k, k - 1), GRID_OK);
  const std::array<int, 6> expected{3, 2, 2, 1, 1, 0};
  EXPECT_EQ(cursorOf(g), expected);
  EXPECT_EQ(g.cursor(), expected);
  // Refused positions change none of the six.
  for (auto [i, j] : {std::pair{4, 0}, {0, 3}, {-1, 0}, {0, -1}, {INT_MIN, INT_MAX}}) {
    EXPECT_EQ(g.setCurPos(i, j), GRID_OUTSIDE) << i << "," << j;
    EXPECT_EQ(cursorOf(g), expected);
  }
  // A copy starts at (0, 0) with an empty history.
  const Grid copy(g);
  EXPECT_EQ(copy.cursor(), (std::array<int, 6>{0, 0, 0, 0, 0, 0}));
  // Restore writes back the record as it is.
  Grid other = numbered();
  int rec[6];
  ASSERT_EQ(g.storeCurPos(rec), GRID_OK);
  ASSERT_EQ(other.restoreCurPos(rec), GRID_OK);
  EXPECT_EQ(other.cursor(), expected);
  // setCurPos from another Grid takes its current position, if it fits here.
  Grid small(2, 2, 0.0, 0.0, 1.0, kNodata, 1);
  EXPECT_EQ(small.setCurPos(g), GRID_OUTSIDE);
  EXPECT_EQ(small.cursor(), (std::array<int, 6>{0, 0, 0, 0, 0, 0}));
  ASSERT_EQ(g.setCurPos(1, 1), GRID_OK);
  EXPECT_EQ(small.setCurPos(g), GRID_OK);
  EXPECT_EQ(small.cursor(), (std::array<int, 6>{1, 1, 0, 0, 0, 0}));
}

TEST(Cursor, MovingAndCurrentCell) {
  Grid g = numbered();
  g.cell(1, 1, 1) = kNodata;
  EXPECT_EQ(g.moveTo(2, 1, 0), 21.0);
  EXPECT_EQ(g.cursor(), (std::array<int, 6>{2, 1, 0, 0, 0, 0}));
  // Outside: the cursor stays and the cell at the unchanged position is yielded.
  EXPECT_EQ(g.moveTo(7, 1, 1), 21.0);
  EXPECT_EQ(g.cursor(), (std::array<int, 6>{2, 1, 0, 0, 0, 0}));
  // The cursor forms read around the current position.
  EXPECT_EQ(g.at(5, 0), 10.0);
  EXPECT_EQ(g.get_i(0), 3);
  EXPECT_EQ(g.get_j(2), 2);
  EXPECT_EQ(g.isValidNeighbour(5, 1), 1);
  EXPECT_EQ(g.isValidNeighbour(4, 1), 0);  // (1, 1) is nodata in field 1 ...
  EXPECT_EQ(g.isValidNeighbour(4, 0), 1);  // ... but not in field 0
  // goTo moves to the neighbour and yields its cell of field 0.
  EXPECT_EQ(g.goTo(4), 11.0);
  EXPECT_EQ(g.cursor(), (std::array<int, 6>{1, 1, 2, 1, 0, 0}));
  EXPECT_EQ(g.isValidCurPos(0), 1);
  EXPECT_EQ(g.isValidCurPos(1), 0);
  EXPECT_EQ(g.goTo(3, 2, 5), 21.0);
  EXPECT_EQ(g.cursor(), (std::array<int, 6>{2, 1, 1, 1, 2, 1}));
  // A neighbour outside: the cursor stays and the current cell of field 0 is yielded.
  EXPECT_EQ(g.goTo(3, 1, 0), 21.0);
  EXPECT_EQ(g.cursor(), (std::array<int, 6>{2, 1, 1, 1, 2, 1}));
  // The current cell can be written.
  g.atCurPos(1) = -4.5;
  EXPECT_EQ(g.cell(2, 1, 1), -4.5);
  EXPECT_EQ(g.atCurPos(5), kNodata);
}

TEST(Cursor, FindValueBlocks) {
  // Columns 0..3, rows 0..3; the values 7 and 8 each appear twice; (0, 3) becomes NaN.
  const double grid[4][4] = {
      // c=0 c=1 c=2 c=3      (row r)
      {5, 0, 7, 0},  // r=0
      {0, 1, 8, 0},  // r=1
      {6, 7, 1, 8},  // r=2
      {0, 9, 2, 3},  // r=3
  };
  struct Case {
    const char* what;
    double value;
    int backward, i, j, field;
    GridStatus status;
    int foundC, foundR;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"forward, columns outer: (1, 2) before (2, 0)", 7, 0, 1, 0, 0, GRID_OK, 1, 2},
      {"forward skips the rows above j in column i", 7, 0, 2, 1, 0, GRID_NOT_FOUND, 0, 0},
      {"forward skips rows before j in every column", 8, 0, 0, 2, 0, GRID_OK, 3, 2},
      {"forward, value only in an earlier column", 6, 0, 1, 0, 0, GRID_NOT_FOUND, 0, 0},
      {"forward, value only in earlier rows", 5, 0, 0, 1, 0, GRID_NOT_FOUND, 0, 0},
      {"forward, start cell itself", 1, 0, 1, 1, 0, GRID_OK, 1, 1},
      {"backward, columns descending", 8, 1, 3, 3, 0, GRID_OK, 3, 2},
      {"backward, rows descending within a column", 7, 1, 2, 3, 0, GRID_OK, 2, 0},
      {"backward stays left of i", 9, 1, 0, 3, 0, GRID_NOT_FOUND, 0, 0},
      {"backward stays above j", 2, 1, 3, 2, 0, GRID_NOT_FOUND, 0, 0},
      {"backward to the origin", 5, 1, 3, 3, 0, GRID_OK, 0, 0},
      {"NaN never matches", nan, 0, 0, 0, 0, GRID_NOT_FOUND, 0, 0},
      {"start outside", 5, 0, 4, 0, 0, GRID_OUTSIDE, 0, 0},
      {"start above the grid", 5, 1, 0, -1, 0, GRID_OUTSIDE, 0, 0},
      {"no such field", 5, 0, 0, 0, 1, GRID_OUTSIDE, 0, 0},
  };
  for (const Case& c : cases) {
    Grid g(4, 4, 0.0, 0.0, 1.0, kNodata, 1);
    for (int r = 0; r < 4; ++r)
      for (int col = 0; col < 4; ++col) g.cell(col, r, 0) = grid[r][col];
    g.cell(0, 3, 0) = nan;  // passed over, never matched
    ASSERT_EQ(g.setCurPos(3, 3), GRID_OK);
    const auto before = g.cursor();
    EXPECT_EQ(g.findValue(c.value, c.backward, c.i, c.j, c.field), c.status) << c.what;
    if (c.status == GRID_OK)
      EXPECT_EQ(g.cursor(), (std::array<int, 6>{c.foundC, c.foundR, 3, 3, 0, 0})) << c.what;
    else
      EXPECT_EQ(g.cursor(), before) << c.what;
  }
  // The cursor form starts at the current position.
  Grid g(3, 3, 0.0, 0.0, 1.0, kNodata, 1);
  g.fill(0.0, 0);
  g.cell(0, 2, 0) = 4.0;
  g.cell(2, 0, 0) = 4.0;
  ASSERT_EQ(g.setCurPos(1, 1), GRID_OK);
  EXPECT_EQ(g.findValue(4.0, 0, 0), GRID_NOT_FOUND);
  EXPECT_EQ(g.findValue(4.0, 1, 0), GRID_NOT_FOUND);
  ASSERT_EQ(g.setCurPos(0, 0), GRID_OK);
  EXPECT_EQ(g.findValue(4.0, 0, 0), GRID_OK);
  EXPECT_EQ(g.cursor()[0], 0);
  EXPECT_EQ(g.cursor()[1], 2);
}

TEST(Neighbourhood, NeighbourMinMax) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<std::vector<double>> rows;  // 3 x 3 around the centre (1, 1)
    double min, max;
  };
  const Case cases[] = {
      {"mixed", {{4, 9, 2}, {6, 5, 7}, {3, 8, 1}}, 1, 9},
      {"lowest cell", {{4, 9, 2}, {6, 0, 7}, {3, 8, 1}}, 0, 9},
      {"highest cell", {{4, 9, 2}, {6, 10, 7}, {3, 8, 1}}, 1, 10},
      {"nodata and NaN neighbours are skipped", {{kNodata, 9, nan}, {6, 5, 7}, {nan, 8, kNodata}}, 5, 9},
      {"no valid neighbour", {{kNodata, kNodata, kNodata}, {kNodata, 5, nan}, {kNodata, kNodata, kNodata}}, 5, 5},
  };
  for (const Case& c : cases) {
    Grid g(3, 3, 0.0, 0.0, 1.0, kNodata, 1);
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 3; ++col) g.cell(col, r, 0) = c.rows[r][col];
    EXPECT_EQ(g.neighbourMin(1, 1, 0), c.min) << c.what;
    EXPECT_EQ(g.neighbourMax(1, 1, 0), c.max) << c.what;
    ASSERT_EQ(g.setCurPos(1, 1), GRID_OK);
    EXPECT_EQ(g.neighbourMin(0), c.min) << c.what;
    EXPECT_EQ(g.neighbourMax(0), c.max) << c.what;
  }
  // Outside the grid the start value is nodata, which a valid neighbour above it
  // replaces in the maximum but not in the minimum.
  Grid g = numbered();
  EXPECT_EQ(g.neighbourMax(-1, 1, 0), 2.0);
  EXPECT_EQ(g.neighbourMin(-1, 1, 0), kNodata);
  // A corner uses its three neighbours; a missing field gives nodata.
  EXPECT_EQ(g.neighbourMax(0, 0, 0), 11.0);
  EXPECT_EQ(g.neighbourMin(3, 2, 0), 21.0);
  EXPECT_EQ(g.neighbourMin(1, 1, 4), kNodata);
}
