#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "grid/grid.h"
#include "terrain/sinks.h"
#include "test_util.h"

using testutil::capture;
using testutil::readText;
using testutil::TempDir;
using testutil::writeText;
using testutil::Rows;

namespace {

constexpr double kNodata = -9999.0;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

using testutil::gridOf;
using testutil::rowsOf;

Rows readRows(const std::string& name, int format = FORMAT_ARCINFO) {
  Grid g;
  EXPECT_EQ(g.readGrid(name.c_str(), 0, format), GRID_OK);
  return rowsOf(g, 0);
}

// "Completed with: p %\r" for each of the given percentages.
std::string progress(std::initializer_list<int> percents) {
  std::string s;
  for (int p : percents) s += "Completed with: " + std::to_string(p) + " %\r";
  return s;
}

// The percentages written while scanning 9 and 20 cells (each cell changes it).
const std::string kProgress9 = progress({11, 22, 33, 44, 55, 66, 77, 88, 100});
const std::string kProgress20 =
    progress({5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 100});

// The lines of one removal pass over 9 cells that met `count` sinks.
std::string passLines9(int count) {
  return "Completed with: 0 %\r" + kProgress9 + "\nNumber of sinks: " + std::to_string(count) + "\n";
}

// The grid of the report-level tables: two sinks, at (1, 1) and (3, 1), the 7th and
// 9th cells of the scan.
const Rows kTwoSinks = {{9, 9, 9, 9, 9}, {9, 1, 5, 2, 9}, {9, 5, 6, 5, 9}, {9, 9, 9, 9, 9}};

// What a sink check writes on kTwoSinks when it reports each sink: the progress,
// with a line for each sink between. `at` is the check's word before a position
// ("at" or "at ").
std::string perSinkReport(const std::string& at) {
  return progress({5, 10, 15, 20, 25, 30, 35}) + "Sink found in elevation grid " + at + "(1, 1) ...\n" +
         progress({40, 45}) + "Sink found in elevation grid " + at + "(3, 1) ...\n" +
         progress({50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 100}) + "\n";
}

// A row of a report-level table: the grid and the level, and the check's result and
// standard error.
struct ReportCase {
  const Rows* rows;
  int level, result;
  std::string err;
};

// Runs a sink check, check(grid, level), on every case of a report-level table;
// nothing goes to standard output.
template <typename Check>
void expectReports(const std::vector<ReportCase>& cases, Check check) {
  for (const ReportCase& k : cases) {
    Grid g = gridOf(*k.rows);
    const auto out = capture([&] { return check(g, k.level); });
    EXPECT_EQ(out.status, k.result) << "level " << k.level;
    EXPECT_EQ(out.err, k.err) << "level " << k.level;
    EXPECT_EQ(out.out, "") << "level " << k.level;
  }
}

const Rows kCentreSink = {{3, 3, 3}, {3, 2, 3}, {3, 3, 3}};
const Rows kCentreFilled = {{3, 3, 3}, {3, 3.5, 3}, {3, 3, 3}};

// ---- a plain recursive transcription of the fill, as a reference -------------------

namespace ref {

int isSink(Grid& g, int i, int j, int f) {
  if (!g.isValid(i, j, f)) return 0;
  for (int d = 0; d < 8; ++d) {
    if (!g.isValidNeighbour(i, j, d, f)) return 0;
    if (g.cell(i, j, f) > g.at(i, j, d, f)) return 0;
  }
  return 1;
}

int isSink2(Grid& g, int i, int j, int f) {
  if (!g.isValid(i, j, f)) return 0;
  int n = 0;
  for (int d = 0; d < 8; ++d) {
    if (!g.isValidNeighbour(i, j, d, f)) continue;
    if (g.at(i, j, d, f) < g.cell(i, j, f)) return 0;
    ++n;
  }
  return n > 1 ? 1 : 0;
}

double lowest(Grid& g, int i, int j, int f) {
  double m = g.at(i, j, 4, f);
  for (int d = 0; d < 8; ++d)
    if (g.at(i, j, d, f) < m) m = g.at(i, j, d, f);
  return m;
}

using SinkTest = int (*)(Grid&, int, int, int);

void fillAround(Grid& g, int i, int j, double inc, int f, SinkTest sink) {
  for (int d : {4, 6, 5, 1, 0, 2, 7, 3}) {
    const int a = i + dir::kDi[d], b = j + dir::kDj[d];
    if (sink(g, a, b, f)) {
      g.cell(a, b, f) = lowest(g, a, b, f) + inc;
      fillAround(g, a, b, inc, f, sink);
    }
  }
}

int pass(Grid& g, double inc, int f, SinkTest sink) {
  int count = 0;
  for (int j = 0; j < g.nrows(); ++j)
    for (int i = 0; i < g.ncols(); ++i)
      if (sink(g, i, j, f)) {
        ++count;
        g.cell(i, j, f) = lowest(g, i, j, f) + inc;
        fillAround(g, i, j, inc, f, sink);
      }
  return count;
}

}  // namespace ref

void expectSameBits(const Grid& a, const Grid& b, const std::string& what) {
  for (int r = 0; r < a.nrows(); ++r)
    for (int c = 0; c < a.ncols(); ++c)
      ASSERT_EQ(std::bit_cast<std::uint64_t>(a.cell(c, r, 0)), std::bit_cast<std::uint64_t>(b.cell(c, r, 0)))
          << what << " at (" << c << ", " << r << "): " << a.cell(c, r, 0) << " vs " << b.cell(c, r, 0);
}

}  // namespace

// ---- first method: worked examples ----------------------------------------------------

TEST(Sinks, BowlFillsInOnePassJustAboveItsRim) {
  Grid g = gridOf({{5, 5, 5, 5, 5}, {5, 1, 2, 3, 5}, {5, 2, 0, 3, 5}, {5, 3, 3, 3, 5}, {5, 5, 5, 5, 5}});
  EXPECT_EQ(removeSinksPass(g, 0.01, 1, 0, 0, SinkMethod::First), 1);  // only the 0: the fill raises the rest
  EXPECT_EQ(removeSinksPass(g, 0.01, 1, 0, 0, SinkMethod::First), 0);
  const double a = 5.009999999999957, b = 5.009999999999937;
  const Rows expected = {{5, 5, 5, 5, 5}, {5, a, a, 5.01, 5}, {5, a, a, a, 5}, {5, a, b, 5.01, 5}, {5, 5, 5, 5, 5}};
  EXPECT_EQ(rowsOf(g, 0), expected);
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c) {
      bool aboveOne = false;
      for (int d = 0; d < 8; ++d) aboveOne = aboveOne || g.cell(c, r, 0) > g.at(c, r, d, 0);
      EXPECT_TRUE(aboveOne) << c << ", " << r;
    }
}

TEST(Sinks, FlatGridBecomesAPyramidOfIncrements) {
  struct Case {
    int ncols, nrows;
    double v, inc;
  };
  for (const Case& k : {Case{7, 7, 100.3, 0.1}, Case{9, 6, -2.5, 0.01}, Case{12, 5, 0.7, 0.3}, Case{3, 8, 1e3, 0.5}}) {
    SCOPED_TRACE(std::to_string(k.ncols) + "x" + std::to_string(k.nrows));
    Grid g(k.ncols, k.nrows);
    g.fill(k.v, 0);
    EXPECT_EQ(removeSinksPass(g, k.inc, 1, 0, 0, SinkMethod::First), 1);
    EXPECT_EQ(removeSinksPass(g, k.inc, 1, 0, 0, SinkMethod::First), 0);
    std::vector<double> ring{k.v};  // each ring is the ring outside it plus the increment
    for (int d = 1; d < 10; ++d) ring.push_back(ring.back() + k.inc);
    for (int r = 0; r < k.nrows; ++r)
      for (int c = 0; c < k.ncols; ++c) {
        const int d = std::min({c, r, k.ncols - 1 - c, k.nrows - 1 - r});
        EXPECT_EQ(g.cell(c, r, 0), ring[d]) << c << ", " << r;
      }
  }
}

TEST(Sinks, CentreOfThreeByThreeRisesAboveItsRim) {
  Grid g = gridOf(kCentreSink);
  EXPECT_EQ(isSink(g, 1, 1, 0, SinkMethod::First), 1);
  EXPECT_EQ(lowestNeighbour(g, 1, 1, 0), 3.0);
  EXPECT_EQ(removeSinksPass(g, 0.5, 1, 0, 0, SinkMethod::First), 1);
  EXPECT_EQ(rowsOf(g, 0), kCentreFilled);
  EXPECT_EQ(removeSinksPass(g, 0.5, 1, 0, 0, SinkMethod::First), 0);
}

TEST(Sinks, SinkTestOfBothMethods) {
  const double N = kNodata;
  struct Case {
    const char* what;
    Rows rows;
    int i, j, first, second;
  };
  const Case cases[] = {
      {"low cell inside", {{3, 3, 3}, {3, 1, 3}, {3, 3, 3}}, 1, 1, 1, 1},
      {"flat counts", {{3, 3, 3}, {3, 3, 3}, {3, 3, 3}}, 1, 1, 1, 1},
      {"one lower neighbour", {{3, 3, 3}, {3, 1, 3}, {3, 3, 0.5}}, 1, 1, 0, 0},
      {"next to nodata", {{3, 3, 3}, {3, 1, 3}, {3, N, 3}}, 1, 1, 0, 1},
      {"next to NaN", {{3, 3, 3}, {3, 1, 3}, {kNaN, 3, 3}}, 1, 1, 0, 1},
      {"nodata cell", {{3, 3, 3}, {3, N, 3}, {3, 3, 3}}, 1, 1, 0, 0},
      {"edge cell", {{3, 1, 3}, {3, 3, 3}, {3, 3, 3}}, 1, 0, 0, 1},
      {"edge cell above a valid neighbour", {{3, 4, 3}, {3, 3, 3}, {3, 3, 3}}, 1, 0, 0, 0},
      {"outside the grid", {{3, 3, 3}, {3, 3, 3}, {3, 3, 3}}, -1, 1, 0, 0},
      {"isolated cell", {{N, N, N}, {N, 1, N}, {N, N, N}}, 1, 1, 0, 0},
      {"cell with one valid neighbour", {{N, N, N}, {N, 1, 2}, {N, N, N}}, 1, 1, 0, 0},
      {"cell with two valid neighbours", {{N, N, N}, {N, 1, 2}, {N, 2, N}}, 1, 1, 0, 1},
      {"single cell grid", {{1}}, 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    Grid g = gridOf(k.rows);
    EXPECT_EQ(isSink(g, k.i, k.j, 0, SinkMethod::First), k.first) << k.what;
    EXPECT_EQ(isSink(g, k.i, k.j, 0, SinkMethod::Second), k.second) << k.what;
    EXPECT_EQ(isSink(g, k.i, k.j, 1, SinkMethod::First), 0) << k.what << " (a field the grid lacks)";
  }
}

TEST(Sinks, CheckForSinksReportLevels) {
  const Rows& withSinks = kTwoSinks;
  const Rows sinkFree = {{9, 9, 9, 9, 9}, {9, 8, 7, 6, 9}, {9, 7, 6, 5, 9}, {9, 9, 9, 9, 4}};
  const std::string summary = "checkForSinks: 2 sinks found in elevation grid!\n";
  const std::string all = kProgress20 + "\n";
  const std::string perSink = perSinkReport("at");
  expectReports(
      {
          {&withSinks, 0, 0, ""},
          {&withSinks, 1, 0, summary},
          {&withSinks, 2, 0, all + summary},
          {&withSinks, 3, 0, perSink + summary},
          {&withSinks, 7, 0, perSink + summary},
          {&withSinks, -1, 2, ""},
          {&withSinks, -2, 2, summary},
          {&withSinks, -3, 2, all + summary},
          {&withSinks, -4, 2, perSink + summary},
          {&withSinks, -9, 2, perSink + summary},
          {&sinkFree, 0, 1, ""},
          {&sinkFree, 1, 1, ""},
          {&sinkFree, 3, 1, all},
          {&sinkFree, -1, 0, ""},
          {&sinkFree, -4, 0, all},
      },
      [](Grid& g, int level) { return checkForSinks(g, 0, level); });
}

TEST(Sinks, ProgressPercentIsTheTruncatedDoubleQuotient) {
  // 29/100*100 and 58/100*100 fall just short of 29 and 58 in double arithmetic.
  Grid g(10, 10);
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 10; ++c) g.cell(c, r, 0) = c + 10 * r;  // a plane: no sinks
  const auto out = capture([&] { return checkForSinks(g, 0, 2); });
  EXPECT_EQ(out.status, 1);
  EXPECT_NE(out.err.find(progress({27, 28, 30, 31})), std::string::npos);
  EXPECT_NE(out.err.find(progress({56, 57, 59})), std::string::npos);
  EXPECT_EQ(out.err.find("Completed with: 29 %"), std::string::npos);
}

TEST(Sinks, GridsWithoutCellsHaveNoSinks) {
  for (const auto& shape : {std::pair{0, 4}, std::pair{4, 0}, std::pair{0, 0}}) {
    Grid g(shape.first, shape.second);
    auto out = capture([&] { return checkForSinks(g, 0, 2); });
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(out.err, "\n");
    out = capture([&] { return removeSinksPass(g, 0.5, 1, 0, 1, SinkMethod::First); });
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.err, "Completed with: 0 %\r\nNumber of sinks: 0\n");
    EXPECT_EQ(capture([&] { return checkForSinks(g, 0, 1, SinkMethod::Second); }).status, 1);
  }
}

TEST(Sinks, RemoveSinksMessagesAndPassLimit) {
  struct Case {
    int maxPasses, verbose;
    std::string err;
    Rows result;
  };
  const std::string passes = passLines9(1) + passLines9(0);
  const Case cases[] = {
      {10, 1,
       "Removing sinks (max. passes: 10) ...\nRemoving sinks, pass number: 1\n" + passLines9(1) +
           "Removing sinks, pass number: 2\n" + passLines9(0) + "Done removing sinks ...\n",
       kCentreFilled},
      {10, 0, passes, kCentreFilled},
      {-1, -3, passes, kCentreFilled},  // a negative maximum: until a pass meets none
      {1, 0, passLines9(1), kCentreFilled},
      {0, 1, "Removing sinks (max. passes: 0) ...\nDone removing sinks ...\n", kCentreSink},
  };
  for (const Case& k : cases) {
    Grid g = gridOf(kCentreSink);
    const auto out = capture([&] {
      removeSinks(g, 0.5, k.maxPasses, 1, 0, k.verbose, SinkMethod::First);
      return 0;
    });
    EXPECT_EQ(out.err, k.err) << k.maxPasses << " passes, verbose " << k.verbose;
    EXPECT_EQ(rowsOf(g, 0), k.result);
  }
}

TEST(Sinks, PassWithoutFillRaisesOnlyTheSinksTheScanMeets) {
  // Without the fill each raise is seen by the cells after it in the scan, but no
  // cell before it is looked at again: the first two are left level.
  Grid g = gridOf({{5, 5, 5, 5, 5}, {5, 1, 1, 1, 5}, {5, 5, 5, 5, 5}});
  EXPECT_EQ(removeSinksPass(g, 0.5, 0, 0, 0, SinkMethod::First), 3);
  EXPECT_EQ(rowsOf(g, 0), (Rows{{5, 5, 5, 5, 5}, {5, 1.5, 1.5, 2, 5}, {5, 5, 5, 5, 5}}));
}

// ---- the fill's own stack ---------------------------------------------------------------

TEST(SinkFill, OneCellWideChannelTwoMillionRaisesDeep) {
  // Column 1 of a three-column grid, rows 1..n, climbing by 1 away from an outlet
  // at (1, 0); the rim is high. The first cell is a sink (level with the outlet) and
  // each raise makes the next cell down the channel a sink: one fill chain n deep.
  const int n = 2'000'000;
  Grid g(3, n + 2);
  g.fill(1e9, 0);
  g.cell(1, 0, 0) = 0.0;
  for (int r = 1; r <= n; ++r) g.cell(1, r, 0) = r - 1;
  EXPECT_EQ(removeSinksPass(g, 1.0, 1, 0, 0, SinkMethod::First), 1);
  bool ok = true;
  for (int r = 1; r <= n; ++r) ok = ok && g.cell(1, r, 0) == r;
  EXPECT_TRUE(ok);
  EXPECT_EQ(removeSinksPass(g, 1.0, 1, 0, 0, SinkMethod::First), 0);
}

TEST(SinkFill, SecondMethodChannelAMillionRaisesDeep) {
  // The same chain for the second method, whose edge cells drop to outlets: the
  // channel runs down column 2 of five columns, from (2, 1) just below the edge.
  const int n = 1'000'000;
  Grid g(5, n + 4);
  g.fill(1e9, 0);
  g.cell(2, 0, 0) = 0.0;
  g.cell(2, 1, 0) = 0.0;
  for (int r = 2; r <= n + 1; ++r) g.cell(2, r, 0) = r - 2;
  removeSinksPass(g, 1.0, 1, 0, 0, SinkMethod::Second);
  EXPECT_EQ(g.cell(2, 0, 0), kNodata + 1.0);
  EXPECT_EQ(g.cell(2, 1, 0), 0.0);
  bool ok = true;
  for (int r = 2; r <= n + 1; ++r) ok = ok && g.cell(2, r, 0) == r - 1;
  EXPECT_TRUE(ok);
}

TEST(SinkFill, WideFlatDepressionMillionsDeep) {
  // A flat 20000 x 60 grid: the fill from its first interior cell snakes through
  // the whole depression (over a million raises deep) and leaves the pyramid.
  const int ncols = 20000, nrows = 60;
  Grid g(ncols, nrows);
  g.fill(0.0, 0);
  EXPECT_EQ(removeSinksPass(g, 0.5, 1, 0, 0, SinkMethod::First), 1);
  int wrong = 0;
  for (int r = 0; r < nrows; ++r)
    for (int c = 0; c < ncols; ++c)
      wrong += g.cell(c, r, 0) != 0.5 * std::min({c, r, ncols - 1 - c, nrows - 1 - r});
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(checkForSinks(g, 0, -1), 0);
}

TEST(SinkFill, SameCellsAsTheRecursiveFillOnRandomGrids) {
  const testutil::Seed seed;
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const double increments[] = {1.0, 0.5, 0.3, 0.25, 0.1};
  for (int round = 0; round < 300; ++round) {
    const bool second = round % 2 == 1;
    const int ncols = pick(1, 11), nrows = pick(1, 11);
    const double inc = increments[pick(0, 4)];
    Grid a(ncols, nrows);
    // Now and then a nodata value that absorbs the increment: the second method's
    // outlets then land on nodata itself and stop being valid.
    const double nodata = round % 10 == 9 ? -1e17 : kNodata;
    a.nodata = nodata;
    for (int r = 0; r < nrows; ++r)
      for (int c = 0; c < ncols; ++c) {
        const int k = pick(0, 40);
        a.cell(c, r, 0) = k < 3 ? nodata : k == 3 ? kNaN : k == 4 ? -0.0 : 0.25 * pick(0, 8);
      }
    Grid b(a);
    const SinkMethod method = second ? SinkMethod::Second : SinkMethod::First;
    const std::string what = std::string(second ? "second" : "first") + " method, round " + std::to_string(round);
    for (int p = 0; p < 6; ++p) {
      const int expected = ref::pass(a, inc, 0, second ? ref::isSink2 : ref::isSink);
      const int got = removeSinksPass(b, inc, 1, 0, 0, method);
      ASSERT_EQ(got, expected) << what << ", pass " << p;
      expectSameBits(a, b, what);
      if (expected == 0) break;
    }
    // The fill alone, from any position on or next to the grid.
    const int i = pick(-1, ncols), j = pick(-1, nrows);
    for (int r = 0; r < nrows; ++r)
      for (int c = 0; c < ncols; ++c)
        if (pick(0, 2) == 0) a.cell(c, r, 0) = b.cell(c, r, 0) = 0.25 * pick(0, 4);
    ref::fillAround(a, i, j, inc, 0, second ? ref::isSink2 : ref::isSink);
    fillAround(b, i, j, inc, 0, method);
    expectSameBits(a, b, what + ", fill from (" + std::to_string(i) + ", " + std::to_string(j) + ")");
    EXPECT_EQ(std::bit_cast<std::uint64_t>(lowestNeighbour(a, i, j, 0)),
              std::bit_cast<std::uint64_t>(ref::lowest(a, i, j, 0)));
  }
}

// What a converged fill gives on any terrain (nodata holes, flats, edges): the
// first method leaves no sink and lowers no cell; the second lowers only the sinks
// that it turns into outlets (nodata + increment), and every sink it leaves is such
// an outlet. Cells without data are never touched. NaN holes go to the first method
// only: the second one's fill level is the first of the eight neighbour values
// unless a later one is smaller, so a sink whose neighbour in Direction 4 is NaN
// becomes NaN itself.
TEST(SinkFill, ConvergedFillsLeaveNoSinkAndLowerNoCell) {
  const testutil::Seed seed;
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::uniform_real_distribution<double> height(0.0, 5.0);
  const double increments[] = {1.0, 0.5, 0.3, 0.1, 0.01};
  constexpr int kMaxPasses = 10000;
  for (int round = 0; round < 300; ++round) {
    const bool second = round % 2 == 1;
    const int ncols = pick(1, 16), nrows = pick(1, 16);
    const double inc = increments[pick(0, 4)];
    const bool coarse = pick(0, 1) == 0;  // few heights: flats and ties
    Grid before(ncols, nrows);
    for (int r = 0; r < nrows; ++r)
      for (int c = 0; c < ncols; ++c) {
        const int k = pick(0, 40);
        before.cell(c, r, 0) = k < 3 ? kNodata : k == 3 && !second ? kNaN : coarse ? 0.25 * pick(0, 8) : height(rng);
      }
    Grid after(before);
    const std::string what = std::string(second ? "second" : "first") + " method, round " + std::to_string(round) +
                             ", increment " + std::to_string(inc);
    // Converged: the first method's pass meets no sink; the second's changes nothing
    // (its outlets stay sinks and keep their level).
    int passes = 0;
    for (; passes < kMaxPasses; ++passes) {
      if (!second) {
        if (removeSinksPass(after, inc, 1, 0, 0, SinkMethod::First) == 0) break;
        continue;
      }
      const Grid previous(after);
      removeSinksPass(after, inc, 1, 0, 0, SinkMethod::Second);
      if (std::memcmp(previous.data(0), after.data(0), after.cellCount() * sizeof(double)) == 0) break;
    }
    ASSERT_LT(passes, kMaxPasses) << what << ": the fill did not converge";
    const double outlet = kNodata + inc;
    for (int r = 0; r < nrows; ++r)
      for (int c = 0; c < ncols; ++c) {
        const double z0 = before.cell(c, r, 0), z1 = after.cell(c, r, 0);
        const std::string at = what + ", cell (" + std::to_string(c) + ", " + std::to_string(r) + ")";
        if (!before.isValid(c, r, 0)) {
          EXPECT_EQ(std::bit_cast<std::uint64_t>(z1), std::bit_cast<std::uint64_t>(z0)) << at;
          continue;
        }
        if (!(second && z1 == outlet)) {
          EXPECT_GE(z1, z0) << at << " was lowered";
        }
        if (second) {
          EXPECT_TRUE(!isSink(after, c, r, 0, SinkMethod::Second) || z1 == outlet)
              << at << " is a sink but not an outlet: " << z1;
        } else {
          EXPECT_FALSE(isSink(after, c, r, 0, SinkMethod::First)) << at << " is still a sink: " << z1;
        }
      }
    if (::testing::Test::HasFailure()) return;
  }
}

// ---- second method ----------------------------------------------------------------------

TEST(Sinks2, FourByFourExampleDropsTheCornerToAnOutlet) {
  Grid g = gridOf({{5, 5, 5, 5}, {5, 2, 4, 5}, {5, 4, 4, 5}, {5, 5, 5, 3}});
  EXPECT_EQ(removeSinksPass(g, 0.5, 1, 0, 0, SinkMethod::Second), 2);  // the interior 2, then the corner 3
  EXPECT_EQ(removeSinksPass(g, 0.5, 1, 0, 0, SinkMethod::Second), 1);  // the corner, again and again
  EXPECT_EQ(removeSinksPass(g, 0.5, 1, 0, 0, SinkMethod::Second), 1);
  EXPECT_EQ(rowsOf(g, 0), (Rows{{5, 5, 5, 5}, {5, 4.5, 4.5, 5}, {5, 4.5, 4, 5}, {5, 5, 5, kNodata + 0.5}}));
}

TEST(Sinks2, CheckForSinks2ReportLevels) {
  const Rows& withSinks = kTwoSinks;
  const double N = kNodata;
  const Rows isolated = {{N, N, N, N, N}, {N, 1, N, N, N}, {N, N, N, N, N}, {N, N, N, 2, N}};
  const std::string summary = "checkForSinks2: 2 sinks found in elevation grid!\n";
  const std::string all = kProgress20 + "\n";
  const std::string perSink = perSinkReport("at ");
  expectReports(
      {
          {&withSinks, 0, 0, ""},
          {&withSinks, 1, 0, summary},
          {&withSinks, 2, 0, all + summary},
          {&withSinks, 3, 0, perSink + summary},
          {&withSinks, 4, 0, all + summary},
          {&withSinks, 9, 0, all + summary},
          {&withSinks, -1, 0, summary},
          {&withSinks, -4, 0, summary},
          {&isolated, 0, 1, ""},
          {&isolated, -1, 1, ""},
          {&isolated, 3, 1, all},
      },
      [](Grid& g, int level) { return checkForSinks(g, 0, level, SinkMethod::Second); });
}

TEST(Sinks2, EdgeSinksBecomeOutletsAndStayOutlets) {
  // The low edge cell, and the corners that are level with all their valid
  // neighbours once it is lower, drop to nodata + increment.
  Grid g = gridOf({{4, 1, 4}, {4, 4, 4}, {4, 4, 4}});
  const double o = kNodata + 0.25;
  const Rows expected = {{4, o, 4}, {4, 4, 4}, {o, 4, o}};
  for (int pass = 0; pass < 3; ++pass) {
    EXPECT_EQ(removeSinksPass(g, 0.25, 1, 0, 0, SinkMethod::Second), 3) << "pass " << pass;
    EXPECT_EQ(rowsOf(g, 0), expected) << "pass " << pass;
  }
}

// ---- operations ---------------------------------------------------------------------------

TEST(SinkOps, CheckSinksResultAndMessages) {
  TempDir dir;
  const std::string three = dir.file("three.asc"), none = dir.file("none.asc");
  writeText(three, testutil::arcInfoText({{9, 9, 9, 9, 9, 9, 9}, {9, 1, 5, 1, 5, 1, 9}, {9, 9, 9, 9, 9, 9, 9}}));
  writeText(none, testutil::arcInfoText({{9, 9, 9}, {9, 8, 9}, {9, 7, 9}}));
  struct Case {
    const std::string* name;
    int verbose, result;
    std::string err;
  };
  const std::string reading = "Reading elevation grid ...\n";
  const Case cases[] = {
      {&three, 1, 0, reading + "checkForSinks: 3 sinks found in elevation grid!\n"},
      {&three, 0, 0, ""},
      {&three, -1, 3, reading},
      {&none, 1, 1, reading},
      {&none, -2, 0, reading},
  };
  for (const Case& k : cases) {
    const auto out = capture([&] { return do_CheckSinks(k.name->c_str(), FORMAT_ARCINFO, k.verbose); });
    EXPECT_EQ(out.status, k.result) << *k.name << ", verbose " << k.verbose;
    EXPECT_EQ(out.err, k.err) << *k.name << ", verbose " << k.verbose;
  }
  const std::string missing = dir.file("missing.asc");
  const auto out = capture([&] { return do_CheckSinks(missing.c_str(), FORMAT_ARCINFO, 1); });
  EXPECT_EQ(out.status, GRID_CANT_OPEN);
  EXPECT_EQ(out.err, reading + "readGrid: Can't open " + missing + " ...\nError reading elevation grid!");
}

TEST(SinkOps, CheckSinksCountBeyondSixteenBitsStaysPositive) {
  // A flat 65539 x 3 grid has 65537 sinks, which as a 16-bit number would read 1.
  TempDir dir;
  const std::string name = dir.file("flat.asc");
  writeText(name, testutil::arcInfoText(Rows(3, std::vector<double>(65539, 0.0))));
  EXPECT_EQ(capture([&] { return do_CheckSinks(name.c_str(), FORMAT_ARCINFO, -1); }).status, 32767);
}

TEST(SinkOps, RemoveSinksWritesFilledCopy) {
  TempDir dir;
  const std::string in = dir.file("dem.asc"), out = dir.file("filled.asc");
  writeText(in, testutil::arcInfoText(kCentreSink));
  auto res = capture([&] { return do_RemoveSinks(in.c_str(), out.c_str(), FORMAT_ARCINFO, 0.5f, 10, 0); });
  EXPECT_EQ(res.status, GRID_OK);
  EXPECT_EQ(res.err, passLines9(1) + passLines9(0));  // the passes' lines whatever verbose says
  EXPECT_EQ(readText(out),
            "ncols 3\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n"
            "3\t3\t3\t\n3\t3.5\t3\t\n3\t3\t3\t\n");

  res = capture([&] { return do_RemoveSinks(in.c_str(), out.c_str(), FORMAT_ARCINFO, 0.5f, 10, 1); });
  EXPECT_EQ(res.status, GRID_OK);
  EXPECT_EQ(res.err,
            "Reading elevation grid ...\ncheckForSinks: 1 sinks found in elevation grid!\n"
            "Removing sinks (max. passes: 10) ...\nRemoving sinks, pass number: 1\n" +
                passLines9(1) + "Removing sinks, pass number: 2\n" + passLines9(0) +
                "Done removing sinks ...\nWriting elevation grid ...\n");
  EXPECT_TRUE(testutil::exists(out + ".old"));

  // No output name: the result is listed on standard output.
  res = capture([&] { return do_RemoveSinks(in.c_str(), nullptr, FORMAT_ARCINFO, 0.5f, 10, 0); });
  EXPECT_EQ(res.status, GRID_OK);
  EXPECT_EQ(res.out, readText(out));
}

TEST(SinkOps, RemoveSinksRemovesWhateverTheSignOfVerbose) {
  TempDir dir;
  const std::string in = dir.file("dem.asc"), out = dir.file("filled.asc");
  writeText(in, testutil::arcInfoText(kCentreSink));
  for (int16_t verbose : {-1, -4}) {
    const auto res = capture([&] { return do_RemoveSinks(in.c_str(), out.c_str(), FORMAT_ARCINFO, 0.5f, 10, verbose); });
    EXPECT_EQ(res.status, GRID_OK);
    EXPECT_EQ(readRows(out), kCentreFilled) << "verbose " << verbose;
  }
}

TEST(SinkOps, RemoveSinksWithNoPassesCopiesTheGrid) {
  TempDir dir;
  const std::string in = dir.file("dem.asc"), out = dir.file("copy.asc");
  writeText(in, testutil::arcInfoText(kCentreSink));
  const auto res = capture([&] { return do_RemoveSinks(in.c_str(), out.c_str(), FORMAT_ARCINFO, 0.5f, 0, 0); });
  EXPECT_EQ(res.status, GRID_OK);
  EXPECT_EQ(res.err, "");
  EXPECT_EQ(readRows(out), kCentreSink);
}

TEST(SinkOps, WriteFailuresReturnTheirStatus) {
  TempDir dir;
  const std::string in = dir.file("dem.asc");
  writeText(in, testutil::arcInfoText(kCentreSink));
  const std::string tail = " ...\nError writing sink removed grid!";
  // A listing on a full standard output.
  auto res = capture([&] {
    const int fd = open("/dev/full", O_WRONLY);
    dup2(fd, 1);
    close(fd);
    return do_RemoveSinks(in.c_str(), nullptr, FORMAT_ARCINFO, 0.5f, 10, 1);
  });
  EXPECT_EQ(res.status, GRID_CANT_CREATE);
  EXPECT_EQ(res.err.substr(res.err.size() - tail.size()), tail);
  // A file that cannot be created.
  const std::string bad = dir.file("no/such/folder.asc");
  res = capture([&] { return do_RemoveSinks2(in.c_str(), bad.c_str(), 0, 0, 0.5, 3, 1); });
  EXPECT_EQ(res.status, GRID_CANT_CREATE);
  EXPECT_EQ(res.err.substr(res.err.size() - tail.size()), tail);
}

TEST(SinkOps, RemoveSinks2FourByFourExample) {
  TempDir dir;
  const std::string in = dir.file("dem.asc"), out = dir.file("out.asc"), surfer = dir.file("out.grd");
  writeText(in, testutil::arcInfoText({{5, 5, 5, 5}, {5, 2, 4, 5}, {5, 4, 4, 5}, {5, 5, 5, 3}}));
  const auto res = capture([&] { return do_RemoveSinks2(in.c_str(), out.c_str(), 0, 0, 0.5, 3, 0); });
  EXPECT_EQ(res.status, GRID_OK);
  const std::string p16 = "Completed with: 0 %\r" +
                          progress({6, 12, 18, 25, 31, 37, 43, 50, 56, 62, 68, 75, 81, 87, 93, 100}) +
                          "\nNumber of sinks: ";
  EXPECT_EQ(res.err, p16 + "2\n" + p16 + "1\n" + p16 + "1\n");
  EXPECT_EQ(readRows(out), (Rows{{5, 5, 5, 5}, {5, 4.5, 4.5, 5}, {5, 4.5, 4, 5}, {5, 5, 5, -9998.5}}));
  // Separate format codes for reading and writing.
  EXPECT_EQ(capture([&] { return do_RemoveSinks2(in.c_str(), surfer.c_str(), 0, 1, 0.5, 3, 0); }).status, GRID_OK);
  EXPECT_EQ(readText(surfer).substr(0, 5), "DSAA\n");
}

TEST(SinkOps, RefusedArgumentsTouchNoFile) {
  TempDir dir;
  const std::string missing = dir.file("missing.asc"), out = dir.file("out.asc");
  const std::string inc = kBadFillIncrementMessage, passes = kBadMaxPassesMessage;
  struct Case {
    const char* what;
    std::function<int()> call;
    std::string err;
  };
  const float inff = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"zero increment", [&] { return do_RemoveSinks(missing.c_str(), out.c_str(), 0, 0.0f, 10, 1); }, inc},
      {"negative increment", [&] { return do_RemoveSinks(missing.c_str(), out.c_str(), 0, -0.5f, 10, 1); }, inc},
      {"NaN increment", [&] { return do_RemoveSinks(missing.c_str(), out.c_str(), 0, std::nanf(""), 10, 1); }, inc},
      {"infinite increment", [&] { return do_RemoveSinks(missing.c_str(), out.c_str(), 0, inff, 10, 1); }, inc},
      {"silent", [&] { return do_RemoveSinks(missing.c_str(), out.c_str(), 0, 0.0f, 10, 0); }, ""},
      {"second, zero increment", [&] { return do_RemoveSinks2(missing.c_str(), out.c_str(), 0, 0, 0.0, 3, 1); }, inc},
      {"second, NaN increment", [&] { return do_RemoveSinks2(missing.c_str(), out.c_str(), 0, 0, kNaN, 3, 1); }, inc},
      {"second, negative passes", [&] { return do_RemoveSinks2(missing.c_str(), out.c_str(), 0, 0, 0.5, -1, 1); },
       passes},
  };
  for (const Case& k : cases) {
    writeText(out, "keep");
    const auto res = capture(k.call);
    EXPECT_EQ(res.status, GRID_BAD_ARGUMENT) << k.what;
    EXPECT_EQ(res.err, k.err) << k.what;  // nothing read: no "Can't open"
    EXPECT_EQ(res.out, "") << k.what;
    EXPECT_EQ(readText(out), "keep") << k.what;
    EXPECT_FALSE(testutil::exists(out + ".old")) << k.what;
  }
}

TEST(SinkOps, SecondMethodRefusesNodataAboveTheElevations) {
  TempDir dir;
  const std::string surfer = dir.file("dem.grd"), high = dir.file("high.asc"), out = dir.file("out.asc");
  Grid g = gridOf(kCentreSink);
  ASSERT_EQ(g.writeGrid(surfer.c_str(), 0, FORMAT_SURFER, 0.0, 0.0), GRID_OK);
  writeText(high, testutil::arcInfoText(kCentreSink, 1.0, 9999.0));
  struct Case {
    const std::string* name;
    int format;
  };
  for (const Case& k : {Case{&surfer, FORMAT_SURFER}, Case{&high, FORMAT_ARCINFO}}) {
    writeText(out, "keep");
    const auto res = capture([&] { return do_RemoveSinks2(k.name->c_str(), out.c_str(), k.format, 0, 0.5, 3, 1); });
    EXPECT_EQ(res.status, GRID_BAD_ARGUMENT) << *k.name;
    EXPECT_EQ(res.err, std::string("Reading elevation grid ...\n") + kNodataNotBelowMessage) << *k.name;
    EXPECT_EQ(readText(out), "keep");
  }
  // The first method does not depend on the nodata value.
  EXPECT_EQ(capture([&] { return do_RemoveSinks(surfer.c_str(), out.c_str(), FORMAT_SURFER, 0.5f, 10, 0); }).status,
            GRID_OK);
  EXPECT_EQ(readRows(out, FORMAT_SURFER), kCentreFilled);
}

TEST(SinkOps, ArgumentAndGridChecks) {
  EXPECT_TRUE(fillIncrementValid(0.01));
  EXPECT_TRUE(fillIncrementValid(std::numeric_limits<double>::denorm_min()));
  for (double bad : {0.0, -0.0, -0.5, kNaN, std::numeric_limits<double>::infinity()})
    EXPECT_FALSE(fillIncrementValid(bad)) << bad;
  EXPECT_TRUE(maxPassesValid(0));
  EXPECT_FALSE(maxPassesValid(-1));
  const double N = kNodata;
  EXPECT_TRUE(nodataBelowElevations(gridOf({{1, N}, {-9998.5, 7}}), 0));
  EXPECT_FALSE(nodataBelowElevations(gridOf({{1, N}, {-10000, 7}}), 0));
  EXPECT_FALSE(nodataBelowElevations(gridOf({{1, 2}}, 1.0, kNaN), 0));
  EXPECT_TRUE(nodataBelowElevations(gridOf({{N, N}}), 0));  // nothing valid: nothing to climb
}
