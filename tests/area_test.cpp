// Contributing area: the weight table, the flow partition, the upslope sums and
// do_Area.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "terrain/area.h"
#include "terrain/sinks.h"
#include "terrain/weight_table.h"
#include "terrastab/terrastab.h"
#include "test_util.h"

using testutil::TempDir;

namespace {

constexpr double kNd = -9999.0;
constexpr double kS = dir::kSqrt2;
using testutil::Rows;

// A Grid holding `rows` in field 0, with `nfields` fields in all.
Grid gridOf(const Rows& rows, double cellsize = 1.0, double nodata = kNd, int nfields = 2) {
  return testutil::gridOf(rows, cellsize, nodata, nfields);
}

// A plane falling by 1 per row toward increasing rows.
Rows plane(int ncols, int nrows) {
  Rows rows(nrows, std::vector<double>(ncols));
  for (int r = 0; r < nrows; ++r)
    for (int c = 0; c < ncols; ++c) rows[r][c] = 10.0 - r;
  return rows;
}

// A 5 x 5 bowl: a high rim, interior cells at 5 around one sink at 1 in the middle.
Rows bowl(double corner = 5.0) {
  return {{100, 100, 100, 100, 100},
          {100, corner, 5, 5, 100},
          {100, 5, 1, 5, 100},
          {100, 5, 5, 5, 100},
          {100, 100, 100, 100, 100}};
}

GridStatus area(Grid& g, int noDivide) { return computeContributingArea(g, 0, 1, noDivide, 0, nullptr, 0); }

// The contributing area written down as plainly as possible: the flow fractions of
// every interior cell toward each Direction, and the upslope sum as a recursion.
class ReferenceArea {
 public:
  ReferenceArea(const Grid& g, int noDivide) : g_(g), nc_(g.ncols()), nr_(g.nrows()) {
    sent_.assign(g.cellCount(), {});
    area_.assign(g.cellCount(), 0.0);
    for (int r = 0; r < nr_; ++r)
      for (int c = 0; c < nc_; ++c)
        if (!validValue(z(c, r), g.nodata)) area_[at(c, r)] = g.nodata;
    for (int r = 1; r < nr_ - 1; ++r) {
      for (int c = 1; c < nc_ - 1; ++c) {
        if (!validValue(z(c, r), g.nodata)) continue;
        double drops[8] = {};
        double sum = 0.0;
        for (int d = 0; d < 8; ++d) {
          const double zn = z(c + dir::kDi[d], r + dir::kDj[d]);
          if (!validValue(zn, g.nodata)) continue;
          drops[d] = (z(c, r) - zn) / stepFactor(d);
          if (drops[d] > 0.0) sum += drops[d];
        }
        for (int d = 0; d < 8; ++d)
          if (drops[d] > 0.0) sent_[at(c, r)][d] = drops[d] / sum;
      }
    }
    for (int r = 1; r < nr_ - 1; ++r)
      for (int c = 1; c < nc_ - 1; ++c) upslope(c, r);
    for (int r = 0; r < nr_; ++r) {
      for (int c = 0; c < nc_; ++c) {
        double& a = area_[at(c, r)];
        if (r == 0 || c == 0 || r == nr_ - 1 || c == nc_ - 1 || !validValue(z(c, r), g.nodata) || a == 0.0)
          a = g.nodata;
        else if (noDivide == 0)
          a = a / g.cellsize;
      }
    }
  }
  double operator()(int c, int r) const { return area_[at(c, r)]; }

 private:
  double z(int c, int r) const { return g_.cell(c, r, 0); }
  std::size_t at(int c, int r) const { return static_cast<std::size_t>(r) * nc_ + c; }
  bool interior(int c, int r) const { return c >= 1 && r >= 1 && c < nc_ - 1 && r < nr_ - 1; }

  double upslope(int c, int r) {
    if (area_[at(c, r)] != 0.0) return area_[at(c, r)];
    double a = g_.cellsize * g_.cellsize;
    for (int d : {4, 0, 2, 6, 3, 1, 5, 7}) {
      const int nc = c + dir::kDi[d];
      const int nr = r + dir::kDj[d];
      if (!interior(nc, nr)) continue;
      const double w = sent_[at(nc, nr)][dir::opposite(d)];
      if (w > 0.0) a = upslope(nc, nr) * w + a;
    }
    area_[at(c, r)] = a;
    return a;
  }

  const Grid& g_;
  int nc_, nr_;
  std::vector<std::array<double, 8>> sent_;
  std::vector<double> area_;
};

}  // namespace

// ---- the weight table ---------------------------------------------------------------

TEST(WeightTable, EachLinkIsOneSignedSlotSeenFromBothEnds) {
  const int nc = 4, nr = 3;
  for (int c = 0; c < nc; ++c) {
    for (int r = 0; r < nr; ++r) {
      for (int d = 0; d < 8; ++d) {
        const int c2 = c + dir::kDi[d], r2 = r + dir::kDj[d];
        if (c2 < 0 || r2 < 0 || c2 >= nc || r2 >= nr) continue;
        SCOPED_TRACE("cell " + std::to_string(c) + "," + std::to_string(r) + " direction " + std::to_string(d));
        WeightTable t(nc, nr);
        ASSERT_TRUE(t.allocated());
        t.setWeight(c, r, d, 0.25);
        EXPECT_EQ(t.weight(c, r, d), 0.25);
        EXPECT_EQ(t.weight(c2, r2, dir::opposite(d)), -0.25);
        int nonzero = 0;
        for (int cc = 0; cc < nc; ++cc)
          for (int rr = 0; rr < nr; ++rr)
            for (int dd = 0; dd < 8; ++dd) nonzero += t.weight(cc, rr, dd) != 0.0;
        EXPECT_EQ(nonzero, 2) << "one link, seen from its two ends, and nothing else";
        // Written from the other end, the same link is overwritten, not doubled.
        t.setWeight(c2, r2, dir::opposite(d), 0.5);
        EXPECT_EQ(t.weight(c, r, d), -0.5);
        EXPECT_EQ(t.weight(c2, r2, dir::opposite(d)), 0.5);
      }
    }
  }
}

TEST(WeightTable, OutsideTheTableIsZero) {
  WeightTable t(3, 3);
  ASSERT_TRUE(t.allocated());
  for (int d = 0; d < 8; ++d) t.setWeight(1, 1, d, 1.0 + d);
  // Every slot of the table holds a non-zero value once the edge cells link to
  // each other as well.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      for (int d = 0; d < 8; ++d)
        if (t.weight(c, r, d) == 0.0) t.setWeight(c, r, d, 9.0);

  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) {
      for (int d = 0; d < 8; ++d) {
        const int c2 = c + dir::kDi[d], r2 = r + dir::kDj[d];
        const bool out = c2 < 0 || r2 < 0 || c2 > 2 || r2 > 2;
        EXPECT_EQ(t.weight(c, r, d) == 0.0, out) << c << "," << r << " direction " << d;
      }
      EXPECT_EQ(t.weight(c, r, -1), 0.0);
      EXPECT_EQ(t.weight(c, r, 8), 0.0);
    }
  }
  for (int d = 0; d < 8; ++d) EXPECT_EQ(t.weight(1, 1, d), 1.0 + d);
  // A code that is not a Direction writes nothing.
  t.setWeight(1, 1, 8, 5.0);
  t.setWeight(1, 1, -4, 5.0);
  for (int d = 0; d < 8; ++d) EXPECT_EQ(t.weight(1, 1, d), 1.0 + d);
}

// ---- the computation ----------------------------------------------------------------

TEST(ContributingArea, PlaneSplitsFlowDownhill) {
  const double expected[5][5] = {{kNd, kNd, kNd, kNd, kNd},
                                 {kNd, 2.0, 2.0, 2.0, kNd},
                                 {kNd, 2 + kS, 4.0, 2 + kS, kNd},
                                 {kNd, 6 - kS, 4 * kS, 6 - kS, kNd},
                                 {kNd, kNd, kNd, kNd, kNd}};
  Grid specific = gridOf(plane(5, 5), 2.0);
  ASSERT_EQ(area(specific, 0), GRID_OK);
  Grid square = gridOf(plane(5, 5), 2.0);
  ASSERT_EQ(area(square, 1), GRID_OK);
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 5; ++c) {
      SCOPED_TRACE(std::to_string(c) + "," + std::to_string(r));
      EXPECT_DOUBLE_EQ(specific.cell(c, r, 1), expected[r][c]);
      if (expected[r][c] == kNd)
        EXPECT_EQ(square.cell(c, r, 1), kNd);
      else
        EXPECT_EQ(square.cell(c, r, 1), 2.0 * specific.cell(c, r, 1)) << "square units, cell size 2";
    }
  }
  EXPECT_EQ(specific.cell(2, 2, 0), 8.0) << "the elevation is left alone";
}

TEST(ContributingArea, GridsNarrowerThanThreeAreAllNodata) {
  for (auto [nc, nr] : {std::pair{2, 5}, {5, 2}, {1, 1}, {2, 2}, {1, 7}, {0, 0}}) {
    Grid g = gridOf(plane(nc, nr));
    g.fill(123.0, 1);
    ASSERT_EQ(area(g, 0), GRID_OK);
    for (int r = 0; r < nr; ++r)
      for (int c = 0; c < nc; ++c) EXPECT_EQ(g.cell(c, r, 1), kNd) << nc << " x " << nr;
  }
}

// All interior cells drain into the sink in the middle, each with its whole
// outflow; one interior cell is missing. Were it taken as an elevation it would
// either swallow its neighbours' flow (a low nodata value) or send flow of its own
// (a high one, or a NaN compared as a number), and the sink's area would show it.
TEST(ContributingArea, NodataCellsNeitherSendNorReceive) {
  struct Case {
    const char* what;
    double nodata;
    double missing;
  };
  for (const Case& k : {Case{"nodata below", -9999.0, -9999.0}, Case{"nodata above", 9999.0, 9999.0},
                        Case{"NaN cell", -9999.0, std::numeric_limits<double>::quiet_NaN()}}) {
    SCOPED_TRACE(k.what);
    Grid g = gridOf(bowl(k.missing), 2.0, k.nodata);
    ASSERT_EQ(area(g, 1), GRID_OK);
    EXPECT_EQ(g.cell(2, 2, 1), 8 * 4.0) << "the sink keeps its own and seven neighbours' areas";
    EXPECT_EQ(g.cell(1, 1, 1), k.nodata);
    for (auto [c, r] : {std::pair{2, 1}, {3, 1}, {1, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}})
      EXPECT_EQ(g.cell(c, r, 1), 4.0) << c << "," << r;
    for (int c = 0; c < 5; ++c) EXPECT_EQ(g.cell(c, 0, 1), k.nodata);
  }
}

TEST(ContributingArea, MatchesPlainRecursionBitForBit) {
  const testutil::Seed seed;
  std::mt19937 rng(seed);
  for (int round = 0; round < 300; ++round) {
    // Few distinct heights give flats, sinks and ties; some rounds use continuous heights.
    const testutil::RandomTerrain t = testutil::randomTerrain(rng, 8, 4, kNd);
    const int noDivide = static_cast<int>(rng() % 2);
    Grid g = gridOf(t.rows, t.cellsize);
    const int nr = g.nrows(), nc = g.ncols();
    ASSERT_EQ(area(g, noDivide), GRID_OK);
    const ReferenceArea ref(g, noDivide);
    for (int r = 0; r < nr; ++r)
      for (int c = 0; c < nc; ++c)
        ASSERT_EQ(std::bit_cast<uint64_t>(g.cell(c, r, 1)), std::bit_cast<uint64_t>(ref(c, r)))
            << "round " << round << " cell " << c << "," << r << ": " << g.cell(c, r, 1) << " vs " << ref(c, r);
  }
}

// Invariants of the partition that hold on any terrain: every interior cell with
// data holds at least its own cell area (with or without the division by the cell
// size). And nothing is lost or counted twice on the way down: on a grid that
// drains to its edges, the area leaving through the border equals the area of all
// interior cells. Here the ring next to the border is flat and above the border,
// so all it receives leaves through the border, and the terrain within it is
// filled until every cell has a lower neighbour.
TEST(ContributingArea, EveryCellHoldsItsOwnAreaAndTheBorderReceivesAll) {
  const testutil::Seed seed;
  std::mt19937 rng(seed);
  const double cellsizes[] = {1.0, 2.0, 0.7, 30.0};
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 200; ++round) {
    const int nc = pick(1, 20), nr = pick(1, 20);
    const double cs = cellsizes[pick(0, 3)];
    const double own = cs * cs;
    const std::string what = "round " + std::to_string(round);

    // Any terrain: holes, NaN, sinks and flats.
    Rows rows(nr, std::vector<double>(nc));
    for (auto& row : rows)
      for (double& v : row) {
        const int k = pick(0, 15);
        v = k == 0 ? kNd : k == 1 ? std::nan("") : k < 8 ? pick(0, 3) : std::uniform_real_distribution<double>(0, 50)(rng);
      }
    for (int noDivide : {0, 1}) {
      Grid g = gridOf(rows, cs);
      ASSERT_EQ(area(g, noDivide), GRID_OK);
      const double least = noDivide != 0 ? own : own / cs;
      for (int r = 1; r < nr - 1; ++r)
        for (int c = 1; c < nc - 1; ++c)
          if (g.isValid(c, r, 0)) {
            EXPECT_GE(g.cell(c, r, 1), least) << what << ", cell " << c << "," << r << ", noDivide " << noDivide;
          }
    }

    // A grid draining to its edges.
    if (nc < 3 || nr < 3) continue;
    for (int r = 0; r < nr; ++r)
      for (int c = 0; c < nc; ++c) {
        const int edge = std::min({c, r, nc - 1 - c, nr - 1 - r});
        rows[r][c] = edge == 0 ? 0.0 : edge == 1 ? 10.0 : std::uniform_real_distribution<double>(10.5, 50.0)(rng);
      }
    Grid g = gridOf(rows, cs);
    int passes = 0;
    while (removeSinksPass(g, 0.25, 1, 0, 0, SinkMethod::First) != 0)
      ASSERT_LT(++passes, 1000) << what << ": the fill did not end";
    ASSERT_EQ(area(g, 1), GRID_OK);
    double leaving = 0.0;
    for (int r = 1; r < nr - 1; ++r)
      for (int c = 1; c < nc - 1; ++c)
        if (std::min({c - 1, r - 1, nc - 2 - c, nr - 2 - r}) == 0) leaving += g.cell(c, r, 1);
    const double total = own * (nc - 2) * (nr - 2);
    EXPECT_NEAR(leaving, total, total * 1e-12) << what << ", " << nc << " x " << nr << ", cell size " << cs;
  }
}

// A channel one cell wide that rises toward increasing rows: the scan meets its
// lowest cell first, and that cell's area needs the whole chain above it.
TEST(ContributingArea, ChainOfTwoMillionCellsNeedsNoCallStack) {
  const int n = 2000000;
  Grid g(3, n, 0.0, 0.0, 1.0, kNd, 2);
  double* z = g.data(0);
  for (int r = 0; r < n; ++r) {
    z[g.index(0, r)] = kNd;
    z[g.index(1, r)] = r;
    z[g.index(2, r)] = kNd;
  }
  ASSERT_EQ(computeContributingArea(g, 0, 1, 1, 0, nullptr, 0), GRID_OK);
  const double* a = g.data(1);
  long wrong = 0;
  for (int r = 1; r < n - 1; ++r) wrong += a[g.index(1, r)] != static_cast<double>(n - 1 - r);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(a[g.index(1, 1)], n - 2.0);
  EXPECT_EQ(a[g.index(1, 0)], kNd);
  EXPECT_EQ(a[g.index(1, n - 1)], kNd);
}

// ---- do_Area ------------------------------------------------------------------------

TEST(DoArea, SinkCheckResultAndTheGridIsWrittenAnyway) {
  struct Case {
    const char* what;
    Rows rows;
    int16_t check;
    int16_t verbose;
    int expected;
  };
  const Case cases[] = {
      {"sinks, checked", bowl(), 1, 0, 10},
      {"sinks, not checked", bowl(), 0, 0, 0},
      {"sinks, checked with summary", bowl(), 1, 1, 10},
      {"sinks, counted", bowl(), 1, -1, 10},
      {"sinks, counted with summary", bowl(), 1, -2, 10},
      {"no sinks, checked", plane(5, 5), 1, 0, 0},
      {"no sinks, counted", plane(5, 5), 1, -1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TempDir dir;
    testutil::writeText(dir.file("dem.asc"), testutil::arcInfoText(k.rows));
    const auto out = testutil::capture([&] {
      return do_Area(dir.file("dem.asc").c_str(), dir.file("area.asc").c_str(), 0, 0, k.check, k.verbose);
    });
    EXPECT_EQ(out.status, k.expected);
    EXPECT_EQ(out.out, "");
    Grid expected = gridOf(k.rows);
    ASSERT_EQ(area(expected, 0), GRID_OK);
    ASSERT_EQ(expected.writeGrid(dir.file("expected.asc").c_str(), 1, 0, 0.0, 0.0), GRID_OK);
    EXPECT_EQ(testutil::readText(dir.file("area.asc")), testutil::readText(dir.file("expected.asc")));
  }
}

TEST(DoArea, MessagesAndListing) {
  TempDir dir;
  testutil::writeText(dir.file("dem.asc"), testutil::arcInfoText(plane(5, 5), 2.0));
  const auto out = testutil::capture([&] { return do_Area(dir.file("dem.asc").c_str(), nullptr, 0, 1, 1, 1); });
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.err,
            "Reading sink removed grid ...\nInitializing area grid ...\nChecking for sinks ...\n"
            "Making weights ...\nComputing contributing area ...\nWriting area grid ...\n");
  Grid expected = gridOf(plane(5, 5), 2.0);
  ASSERT_EQ(area(expected, 1), GRID_OK);
  expected.copyField(0, 1);
  const auto listing = testutil::capture([&] { return expected.list(0, 0, 0.0, 0.0); });
  EXPECT_EQ(out.out, listing.out);
}

TEST(DoArea, FailuresReturnTheStepsStatus) {
  TempDir dir;
  testutil::writeText(dir.file("dem.asc"), testutil::arcInfoText(plane(5, 5)));
  const auto missing = testutil::capture(
      [&] { return do_Area(dir.file("none.asc").c_str(), dir.file("area.asc").c_str(), 0, 0, 0, 1); });
  EXPECT_EQ(missing.status, GRID_CANT_OPEN);
  EXPECT_NE(missing.err.find("Error reading sink removed grid!"), std::string::npos) << missing.err;
  EXPECT_FALSE(testutil::exists(dir.file("area.asc")));

  const auto unwritable = testutil::capture(
      [&] { return do_Area(dir.file("dem.asc").c_str(), dir.file("no/such/area.asc").c_str(), 0, 0, 1, 1); });
  EXPECT_EQ(unwritable.status, GRID_CANT_CREATE);
  EXPECT_NE(unwritable.err.find("Writing area grid ...\n"), std::string::npos) << unwritable.err;
  EXPECT_TRUE(unwritable.err.ends_with("Error writing area grid!")) << unwritable.err;
}
