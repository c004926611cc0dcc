// The Grid's random generator (its state is the time stamp) and the random fills.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "grid/grid.h"
#include "test_util.h"

namespace {

constexpr int32_t kStamp = 1000000000;
constexpr double ND = -9999.0;

// The plain minimal-standard recurrence in 64-bit arithmetic, started from the
// stamp XOR the mask: what the masked Schrage form must reproduce draw by draw.
struct ReferenceSequence {
  int64_t s;
  explicit ReferenceSequence(int32_t stamp) : s(static_cast<int64_t>(stamp ^ 123459876)) {}
  double next() {
    s = (s * 16807) % 2147483647;
    if (s < 0) s += 2147483647;
    return static_cast<double>(s) * 4.656612875245797e-10;
  }
};

// Every field filled with one value, and the given stamp. (Set after construction:
// a copy would take a stamp of its own from the clock.)
void prepare(Grid& g, double fillValue, int32_t stamp = kStamp) {
  for (int f = 0; f < g.nfields(); ++f) g.fill(fillValue, f);
  g.setTimeStamp(stamp);
}

// The cells of a field that hold something other than nodata, as (col, row) -> value.
std::map<std::pair<int, int>, double> classed(const Grid& g, int field) {
  std::map<std::pair<int, int>, double> m;
  for (int r = 0; r < g.nrows(); ++r)
    for (int c = 0; c < g.ncols(); ++c)
      if (g.cell(c, r, field) != g.nodata) m[{c, r}] = g.cell(c, r, field);
  return m;
}

// The stamp a fresh Grid with kStamp holds after `draws` draws.
int32_t stampAfter(int draws) {
  Grid g;
  prepare(g, ND);
  for (int k = 0; k < draws; ++k) g.ranDouble();
  return g.timeStamp();
}

}  // namespace

TEST(Random, PinnedFirstDrawAndStoredWord) {
  Grid g;
  g.setTimeStamp(kStamp);
  EXPECT_EQ(g.ranDouble(), 0.3110274846251251);
  // The stored word is the generator's state masked again.
  EXPECT_EQ(g.timeStamp(), 667926437 ^ 123459876);
}

TEST(Random, PinnedRanIntSequence) {
  Grid g;
  g.setTimeStamp(kStamp);
  std::vector<int> got;
  for (int k = 0; k < 10; ++k) got.push_back(g.ranInt(9));
  EXPECT_EQ(got, (std::vector<int>{3, 4, 1, 6, 4, 6, 2, 8, 5, 0}));
}

TEST(Random, MatchesPlainRecurrenceForAnyStamp) {
  // Extreme and negative stamps exercise the sign handling of Schrage's form.
  std::vector<int32_t> stamps = {0, 1, -1, INT32_MIN, INT32_MAX, kStamp, 123459877, -123459876};
  const testutil::Seed seed;
  std::mt19937 rng(seed);
  for (int k = 0; k < 50; ++k) stamps.push_back(static_cast<int32_t>(rng()));
  for (int32_t stamp : stamps) {
    Grid g;
    g.setTimeStamp(stamp);
    ReferenceSequence ref(stamp);
    for (int k = 0; k < 200; ++k) {
      const double want = ref.next();
      ASSERT_EQ(g.ranDouble(), want) << "stamp " << stamp << " draw " << k << " (seed " << seed << ")";
    }
  }
}

TEST(Random, RanIntZeroAndBounds) {
  const testutil::Seed seed;
  Grid g;
  g.setTimeStamp(static_cast<int32_t>(seed));
  for (int k = 0; k < 1000; ++k) ASSERT_EQ(g.ranInt(0), 0) << "seed " << seed;
  for (int n : {1, 2, 5, 9}) {
    std::vector<int> seen(static_cast<std::size_t>(n) + 1, 0);
    for (int k = 0; k < 20000; ++k) {
      const int v = g.ranInt(n);
      ASSERT_GE(v, 0) << "n " << n << " seed " << seed;
      ASSERT_LE(v, n) << "n " << n << " seed " << seed;
      ++seen[static_cast<std::size_t>(v)];
    }
    // Both end values are reachable; they come about half as often as inner ones.
    EXPECT_GT(seen.front(), 0) << "n " << n << " seed " << seed;
    EXPECT_GT(seen.back(), 0) << "n " << n << " seed " << seed;
    if (n >= 2) {
      EXPECT_LT(seen.front(), seen[1]) << "n " << n << " seed " << seed;
    }
  }
}

TEST(Random, RanFillCountZeroFillsEveryCellOnceWhenDistinct) {
  Grid g(4, 3, 0.0, 0.0, 1.0, ND, 1);
  prepare(g, ND);
  g.ranFill(0, 3, 1, 0);
  ASSERT_EQ(g.countValid(0), 12);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      const double v = g.cell(c, r, 0);
      EXPECT_TRUE(v == 1.0 || v == 2.0 || v == 3.0) << c << "," << r << ": " << v;
    }
}

TEST(Random, RanFillCountZeroWithoutDistinctMakesOneDrawPerCell) {
  // Without distinct no draw is rejected: each accepted draw is column, row, class.
  Grid g(3, 2, 0.0, 0.0, 1.0, ND, 1);
  prepare(g, ND);
  g.ranFill(0, 4, 0, 0);
  EXPECT_EQ(g.timeStamp(), stampAfter(3 * 6));
}

TEST(Random, RanFillPinnedCells) {
  Grid g(10, 10, 0.0, 0.0, 1.0, ND, 1);
  prepare(g, ND);
  g.ranFill(3, 10, 1, 0);
  const std::map<std::pair<int, int>, double> want = {{{3, 4}, 2.0}, {{6, 4}, 7.0}, {{2, 8}, 6.0}};
  EXPECT_EQ(classed(g, 0), want);
}

TEST(Random, RanFillMaskedNonPositiveCountWritesNothing) {
  for (int count : {0, -1, -100}) {
    Grid g(3, 3, 0.0, 0.0, 1.0, ND, 2);
    prepare(g, 5.0);
    g.fill(ND, 1);
    g.ranFillMasked(count, 4, 1, 0, 1);
    EXPECT_EQ(g.countValid(1), 0) << count;
    EXPECT_EQ(g.timeStamp(), kStamp) << count;
  }
}

TEST(Random, RanFillMaskedRejectsMaskAndTakenCellsWithoutDrawingAClass) {
  struct Case {
    const char* name;
    bool presetTarget;
    std::map<std::pair<int, int>, double> want;
  };
  // The mask lacks (6, 4); in the second case the target already holds (6, 2).
  const std::vector<Case> cases = {
      {"mask rejection", false, {{{3, 4}, 2.0}, {{6, 2}, 9.0}, {{5, 0}, 7.0}}},
      {"mask and distinct rejection", true, {{{6, 2}, 5.0}, {{3, 4}, 2.0}, {{8, 5}, 1.0}, {{6, 8}, 6.0}}},
  };
  for (const Case& c : cases) {
    Grid g(10, 10, 0.0, 0.0, 1.0, ND, 2);
    prepare(g, 1.0);
    g.cell(6, 4, 0) = ND;
    g.fill(ND, 1);
    if (c.presetTarget) g.cell(6, 2, 1) = 5.0;
    g.ranFillMasked(3, 10, 1, 0, 1);
    EXPECT_EQ(classed(g, 1), c.want) << c.name;
  }
}

TEST(Random, ClassEqualToNodataCanBeDrawnAgain) {
  // Nodata 1 and one class: every write stores 1, which still reads as nodata,
  // so the single cell takes all three writes (three draws each).
  Grid g(1, 1, 0.0, 0.0, 1.0, 1.0, 2);
  g.setTimeStamp(kStamp);
  g.cell(0, 0, 0) = 5.0;
  g.cell(0, 0, 1) = 1.0;
  g.ranFillMasked(3, 1, 1, 0, 1);
  EXPECT_EQ(g.cell(0, 0, 1), 1.0);
  EXPECT_EQ(g.timeStamp(), stampAfter(9));
}

TEST(Random, SequenceRunsOnAcrossOperations) {
  Grid a(5, 5, 0.0, 0.0, 1.0, ND, 1);
  prepare(a, ND);
  Grid b(5, 5, 0.0, 0.0, 1.0, ND, 1);
  prepare(b, ND);
  a.ranFill(4, 3, 1, 0);
  b.ranFill(4, 3, 1, 0);
  EXPECT_EQ(a.timeStamp(), b.timeStamp());
  EXPECT_EQ(a.ranDouble(), b.ranDouble());
  EXPECT_NE(a.timeStamp(), kStamp);
}
