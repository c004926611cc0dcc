// The priority-flood fill against its defining equation: a checker of the equation
// at every cell, a plain relaxation that converges to the lowest solution, both
// queue variants, and the first method's sink test afterwards.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "terrain/priority_flood.h"
#include "terrain/sinks.h"
#include "test_util.h"

using testutil::gridOf;
using testutil::Rows;
using testutil::rowsOf;

namespace {

constexpr double kNodata = -9999.0;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }
bool sameBits(const Rows& a, const Rows& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t r = 0; r < a.size(); ++r) {
    if (a[r].size() != b[r].size()) return false;
    for (std::size_t c = 0; c < a[r].size(); ++c)
      if (!sameBits(a[r][c], b[r][c])) return false;
  }
  return true;
}

std::string show(const Rows& rows) {
  std::string s;
  char buf[40];
  for (const auto& row : rows) {
    for (double v : row) {
      std::snprintf(buf, sizeof buf, "%.17g ", v);
      s += buf;
    }
    s += "\n";
  }
  return s;
}

// The equation's pieces, written out here on their own rather than taken from the
// code under test.
bool isValid(double v) { return v == v && v != kNodata; }
double plus(double m, double inc) {
  const double s = m + inc;
  return s != m ? s : std::nextafter(m, kInf);
}

struct Shape {
  int nrows, ncols;
  explicit Shape(const Rows& z) : nrows(static_cast<int>(z.size())), ncols(z.empty() ? 0 : static_cast<int>(z[0].size())) {}
  bool inside(int r, int c) const { return r >= 0 && c >= 0 && r < nrows && c < ncols; }
};

// Valid, on the outer ring or next to a cell that is not valid.
bool isOutlet(const Rows& z, int r, int c) {
  const Shape s(z);
  if (!isValid(z[r][c])) return false;
  for (int dr = -1; dr <= 1; ++dr)
    for (int dc = -1; dc <= 1; ++dc) {
      if (dr == 0 && dc == 0) continue;
      if (!s.inside(r + dr, c + dc) || !isValid(z[r + dr][c + dc])) return true;
    }
  return false;
}

double lowestAround(const Rows& zp, int r, int c) {
  double m = kInf;
  for (int dr = -1; dr <= 1; ++dr)
    for (int dc = -1; dc <= 1; ++dc)
      if ((dr != 0 || dc != 0) && zp[r + dr][c + dc] < m) m = zp[r + dr][c + dc];
  return m;
}

// The right side of the equation at an interior valid cell.
double rightSide(const Rows& z, const Rows& zp, int r, int c, double inc) {
  const double m = lowestAround(zp, r, c);
  return z[r][c] > m ? z[r][c] : plus(m, inc);
}

// Every cell against the equation; empty when all hold, else the first failure.
std::string equationFailure(const Rows& z, const Rows& zp, double inc) {
  const Shape s(z);
  for (int r = 0; r < s.nrows; ++r)
    for (int c = 0; c < s.ncols; ++c) {
      const double want = (!isValid(z[r][c]) || isOutlet(z, r, c)) ? z[r][c] : rightSide(z, zp, r, c, inc);
      if (!sameBits(zp[r][c], want))
        return "cell (" + std::to_string(c) + ", " + std::to_string(r) + "): " + std::to_string(zp[r][c]) +
               " instead of " + std::to_string(want);
      if (isValid(z[r][c]) && !(zp[r][c] >= z[r][c])) return "cell lowered at (" + std::to_string(c) + ", " +
                                                            std::to_string(r) + ")";
    }
  return {};
}

// Plain relaxation: from the input upward, set every interior valid cell to the
// right side until nothing changes. The right side never falls as m rises and
// never lies below z, so the values climb to the lowest solution and stop there.
Rows relax(const Rows& z, double inc) {
  const Shape s(z);
  Rows zp = z;
  for (bool changed = true; changed;) {
    changed = false;
    for (int r = 0; r < s.nrows; ++r)
      for (int c = 0; c < s.ncols; ++c) {
        if (!isValid(z[r][c]) || isOutlet(z, r, c)) continue;
        const double v = rightSide(z, zp, r, c, inc);
        if (!sameBits(v, zp[r][c])) {
          zp[r][c] = v;
          changed = true;
        }
      }
  }
  return zp;
}

Rows flood(const Rows& z, double inc, FloodQueues queues, std::int64_t* raised = nullptr) {
  Grid g = gridOf(z, 1.0, kNodata);
  EXPECT_EQ(priorityFloodFill(g, 0, inc, queues, raised), GRID_OK);
  return rowsOf(g, 0);
}

int sinksLeft(const Rows& zp) {
  Grid g = gridOf(zp, 1.0, kNodata);
  return checkForSinks(g, 0, -1);
}

// All the properties on one grid.
void expectFloodProperties(const Rows& z, double inc) {
  SCOPED_TRACE("grid:\n" + show(z) + "increment " + std::to_string(inc));
  std::int64_t raised = -1;
  const Rows pit = flood(z, inc, FloodQueues::PitQueue, &raised);
  const Rows plain = flood(z, inc, FloodQueues::PriorityOnly);
  EXPECT_EQ(equationFailure(z, pit, inc), "") << "result:\n" << show(pit);
  EXPECT_TRUE(sameBits(pit, plain)) << "pit queue:\n" << show(pit) << "priority queue only:\n" << show(plain);
  const Rows ref = relax(z, inc);
  EXPECT_TRUE(sameBits(pit, ref)) << "flood:\n" << show(pit) << "relaxation:\n" << show(ref);
  EXPECT_EQ(sinksLeft(pit), 0);
  std::int64_t changed = 0;
  for (std::size_t r = 0; r < z.size(); ++r)
    for (std::size_t c = 0; c < z[r].size(); ++c) changed += sameBits(z[r][c], pit[r][c]) ? 0 : 1;
  EXPECT_EQ(raised, changed);
}

struct HandCase {
  const char* name;
  Rows z;
  double inc;
  Rows want;
};

TEST(PriorityFlood, HandMadeGrids) {
  const double big = 1e16;  // doubles 2 apart: an increment of 0.5 is absorbed
  const HandCase cases[] = {
      {"bowl: every interior cell raised from the rim",
       {{5, 5, 5, 5, 5}, {5, 1, 2, 3, 5}, {5, 2, 0, 3, 5}, {5, 3, 3, 3, 5}, {5, 5, 5, 5, 5}},
       0.01,
       {{5, 5, 5, 5, 5},
        {5, 5 + 0.01, 5 + 0.01, 5 + 0.01, 5},
        {5, 5 + 0.01, 5 + 0.01 + 0.01, 5 + 0.01, 5},
        {5, 5 + 0.01, 5 + 0.01, 5 + 0.01, 5},
        {5, 5, 5, 5, 5}}},
      {"single-cell pit", {{3, 3, 3}, {3, 2, 3}, {3, 3, 3}}, 0.5, {{3, 3, 3}, {3, 3.5, 3}, {3, 3, 3}}},
      {"pit spills through the low rim cell",
       {{3, 3, 3, 3}, {3, 0, 2, 3}, {3, 2, 2, 3}, {3, 3, 1, 3}},
       0.5,
       {{3, 3, 3, 3}, {3, 2.5, 2.5, 3}, {3, 2, 2, 3}, {3, 3, 1, 3}}},
      {"cells above the spill level keep their values",
       {{9, 9, 9, 9, 9}, {9, 7, 1, 6, 9}, {9, 7, 7, 5, 9}, {9, 9, 9, 9, 4}},
       1.0,
       {{9, 9, 9, 9, 9}, {9, 7, 6, 6, 9}, {9, 7, 7, 5, 9}, {9, 9, 9, 9, 4}}},
      {"a cell next to nodata is an outlet",
       {{5, 5, 5, 5}, {5, 1, kNodata, 5}, {5, 1, 1, 5}, {5, 5, 5, 5}},
       0.5,
       {{5, 5, 5, 5}, {5, 1, kNodata, 5}, {5, 1, 1, 5}, {5, 5, 5, 5}}},
      {"a NaN cell is not valid", {{5, 5, 5}, {5, 1, kNaN}, {5, 5, 5}}, 0.5, {{5, 5, 5}, {5, 1, kNaN}, {5, 5, 5}}},
      {"absorbed increment: the next double above",
       {{big, big, big}, {big, big - 8, big}, {big, big, big}},
       0.5,
       {{big, big, big}, {big, big + 2, big}, {big, big, big}}},
      {"flat: a pyramid of increments",
       {{1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}},
       0.25,
       {{1, 1, 1, 1, 1}, {1, 1.25, 1.25, 1.25, 1}, {1, 1.25, 1.5, 1.25, 1}, {1, 1.25, 1.25, 1.25, 1}, {1, 1, 1, 1, 1}}},
      {"grids of one or two rows have only outlets", {{3, 1, 3}, {3, 1, 3}}, 0.5, {{3, 1, 3}, {3, 1, 3}}},
  };
  for (const HandCase& hc : cases) {
    SCOPED_TRACE(hc.name);
    const Rows got = flood(hc.z, hc.inc, FloodQueues::PitQueue);
    EXPECT_TRUE(sameBits(got, hc.want)) << show(got);
    expectFloodProperties(hc.z, hc.inc);
  }
}

TEST(PriorityFlood, RefusesBadIncrementsAndMissingFields) {
  const Rows z = {{3, 3, 3}, {3, 2, 3}, {3, 3, 3}};
  for (double inc : {0.0, -1.0, kNaN, kInf}) {
    Grid g = gridOf(z);
    EXPECT_EQ(priorityFloodFill(g, 0, inc), GRID_BAD_ARGUMENT) << inc;
    EXPECT_EQ(checkThenFloodFill(g, 0, inc, 0), GRID_BAD_ARGUMENT) << inc;
    EXPECT_TRUE(sameBits(rowsOf(g, 0), z));
  }
  Grid g = gridOf(z);
  EXPECT_EQ(priorityFloodFill(g, 3, 0.5), GRID_NO_FIELD);
  Grid empty;
  EXPECT_EQ(priorityFloodFill(empty, 0, 0.5), GRID_OK);
}

// Random grids built to hold what depressions look like: terraces of a few levels
// (flats and plateaus), single-cell pits, nested basins, nodata holes and NaN cells,
// with increments that are exact, inexact and absorbed.
Rows randomTerrain(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> size(1, 11), level(0, 6), pct(0, 99);
  const int nrows = size(rng), ncols = size(rng);
  const bool huge = pct(rng) < 15;  // magnitudes that absorb the increment
  const double base = huge ? 1e16 : 0.0;
  const double step = huge ? 2.0 : (pct(rng) < 50 ? 1.0 : 0.3);
  Rows z(nrows, std::vector<double>(ncols));
  for (auto& row : z)
    for (double& v : row) v = base + step * level(rng);
  // Nested basins: concentric squares, each lower than the ring around it.
  if (pct(rng) < 50 && nrows > 2 && ncols > 2) {
    const int cr = std::uniform_int_distribution<int>(1, nrows - 2)(rng);
    const int cc = std::uniform_int_distribution<int>(1, ncols - 2)(rng);
    for (int radius = 3; radius >= 0; --radius)
      for (int r = cr - radius; r <= cr + radius; ++r)
        for (int c = cc - radius; c <= cc + radius; ++c)
          if (r > 0 && c > 0 && r < nrows - 1 && c < ncols - 1) z[r][c] = base + step * (radius - 2);
  }
  const int holes = pct(rng) % 4 == 0 ? 0 : pct(rng) % 12;
  for (auto& row : z)
    for (double& v : row) {
      const int p = pct(rng);
      if (p < holes) v = kNodata;
      else if (p < holes + 2) v = kNaN;
    }
  return z;
}

TEST(PriorityFlood, MatchesEquationAndRelaxationOnRandomGrids) {
  const testutil::Seed seed;
  std::mt19937_64 rng(seed);
  const double increments[] = {0.5, 0.25, 1.0, 0.1, 0.3};
  for (int k = 0; k < 400; ++k) {
    const Rows z = randomTerrain(rng);
    const double inc = increments[std::uniform_int_distribution<int>(0, 4)(rng)];
    expectFloodProperties(z, inc);
    if (::testing::Test::HasFailure()) return;
  }
}

// Wider grids for the queues and the edge paths: the relaxation is slow there, so
// the equation, the two variants and the sink test decide.
TEST(PriorityFlood, QueueVariantsAgreeOnLargerGrids) {
  const testutil::Seed seed;
  std::mt19937_64 rng(seed);
  for (int k = 0; k < 20; ++k) {
    std::uniform_int_distribution<int> size(20, 90), level(0, 40), pct(0, 99);
    const int nrows = size(rng), ncols = size(rng);
    Rows z(nrows, std::vector<double>(ncols));
    for (auto& row : z)
      for (double& v : row) {
        const int p = pct(rng);
        v = p < 2 ? kNodata : p < 3 ? kNaN : 0.5 * level(rng);
      }
    const double inc = k % 2 == 0 ? 0.01 : 0.5;
    const Rows pit = flood(z, inc, FloodQueues::PitQueue);
    const Rows plain = flood(z, inc, FloodQueues::PriorityOnly);
    EXPECT_EQ(equationFailure(z, pit, inc), "");
    EXPECT_TRUE(sameBits(pit, plain));
    EXPECT_EQ(sinksLeft(pit), 0);
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(PriorityFlood, CheckThenFloodFillRunsOnlyWhenTheCheckFindsSinks) {
  const Rows pit = {{3, 3, 3}, {3, 2, 3}, {3, 3, 3}};
  const Rows sinkFree = {{3, 3, 3}, {3, 4, 3}, {3, 3, 3}};
  Grid g = gridOf(pit);
  const testutil::Output out = testutil::capture([&] { return checkThenFloodFill(g, 0, 0.5, 1); });
  EXPECT_EQ(out.status, GRID_OK);
  EXPECT_EQ(out.err,
            "checkForSinks: 1 sinks found in elevation grid!\nFilling depressions (priority flood) ...\n"
            "Done filling depressions ...\n");
  EXPECT_TRUE(sameBits(rowsOf(g, 0), {{3, 3, 3}, {3, 3.5, 3}, {3, 3, 3}}));
  Grid h = gridOf(sinkFree);
  const testutil::Output quiet = testutil::capture([&] { return checkThenFloodFill(h, 0, 0.5, 1); });
  EXPECT_EQ(quiet.err, "");
  EXPECT_TRUE(sameBits(rowsOf(h, 0), sinkFree));
}

}  // namespace
