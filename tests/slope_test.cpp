// Slope and curvature: the per-cell methods, the whole-grid loops and the
// do_Slope / do_Curvature operations.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "terrain/slope.h"
#include "terrastab/terrastab.h"
#include "test_util.h"

namespace {

constexpr double kNodata = -9999.0;
constexpr double R = 57.2957795131;
constexpr double kSqrt2 = 1.4142135623730951;

using Rows = std::vector<std::vector<double>>;

// A Grid with field 0 holding rows (row 0 first) and a second field for results.
Grid makeGrid(const Rows& rows, double cellsize = 1.0, double nodata = kNodata) {
  const int nr = static_cast<int>(rows.size());
  const int nc = nr == 0 ? 0 : static_cast<int>(rows[0].size());
  Grid g(nc, nr, 0.0, 0.0, cellsize, nodata, 2);
  for (int r = 0; r < nr; ++r)
    for (int c = 0; c < nc; ++c) g.cell(c, r, 0) = rows[r][c];
  return g;
}

// z = f(x, y) sampled at x = i * dx, y = j * dy.
template <typename F>
Rows sample(int ncols, int nrows, double dx, double dy, F f) {
  Rows rows(nrows, std::vector<double>(ncols));
  for (int j = 0; j < nrows; ++j)
    for (int i = 0; i < ncols; ++i) rows[j][i] = f(i * dx, j * dy);
  return rows;
}

bool interior(const Grid& g, int c, int r) { return c > 0 && r > 0 && c < g.ncols() - 1 && r < g.nrows() - 1; }

uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

// The angle forms of a gradient w, as the encoding table gives them.
double encoded(double w, int code) {
  switch (code) {
    case 1: return w;
    case 2: return std::sin(std::atan(w));
    case 3: return std::cos(std::atan(w));
    case 4: return std::atan(w) * R;
    case 5: return w * R;
    case 6: return std::sin(std::atan(w)) * R;
    case 7: return std::cos(std::atan(w)) * R;
    default: return std::atan(w);
  }
}

using Method = double (*)(const Grid&, int, int, int, int);

struct NamedMethod {
  const char* name;
  Method method;
};

const NamedMethod kAllSlopes[] = {
    {"slope", &slope},
    {"slopeWeighted", &slopeWeighted},
    {"slopeMeanDescent", &slopeMeanDescent},
    {"slopeMeanAbsolute", &slopeMeanAbsolute},
};

}  // namespace

// z = 0.3 x - 0.4 y on cells of size 2: the gradient is 0.5 in every interior cell,
// for both gradient methods, whatever the encoding.
TEST(Slope, TiltedPlaneGivesItsGradient) {
  Grid g = makeGrid(sample(6, 5, 2.0, 2.0, [](double x, double y) { return 0.3 * x - 0.4 * y; }), 2.0);
  for (Method m : {&slope, &slopeWeighted}) {
    for (int code : {0, 1, 2, 3, 4, 5, 6, 7}) {
      SCOPED_TRACE("encoding " + std::to_string(code));
      for (int r = 1; r < g.nrows() - 1; ++r)
        for (int c = 1; c < g.ncols() - 1; ++c) EXPECT_NEAR(m(g, c, r, 0, code), encoded(0.5, code), 1e-12);
    }
  }
  // The named forms, spelt out: degrees and cosine.
  EXPECT_NEAR(slope(g, 2, 2, 0, 4), 26.565051177077989, 1e-11);
  EXPECT_NEAR(slope(g, 2, 2, 0, 3), 2.0 / std::sqrt(5.0), 1e-15);
}

// The mean-gradient methods on z = x (cell size 1): the lower neighbours are W at
// 1/1 and SW, NW at 1/sqrt(2) each; the absolute mean also counts E and the other
// two diagonals, and N and S with 0.
TEST(Slope, TiltedPlaneMeanGradients) {
  Grid g = makeGrid(sample(5, 5, 1.0, 1.0, [](double x, double) { return x; }));
  const double descent = (1.0 + 2.0 / kSqrt2) / 3.0;
  const double absolute = (2.0 + 4.0 / kSqrt2) / 8.0;
  for (int code : {0, 1, 3, 4}) {
    SCOPED_TRACE("encoding " + std::to_string(code));
    EXPECT_NEAR(slopeMeanDescent(g, 2, 2, 0, code), encoded(descent, code), 1e-12);
    EXPECT_NEAR(slopeMeanAbsolute(g, 2, 2, 0, code), encoded(absolute, code), 1e-12);
  }
}

// `slope` divides by the cell size; the other methods by the cell width and height,
// which differ from it in a grid read from a Surfer file.
TEST(Slope, SpacingsOfEachMethod) {
  Grid g = makeGrid(sample(3, 3, 1.0, 1.0, [](double x, double) { return x; }), 2.0);
  g.xcellsize = 1.0;
  g.ycellsize = 3.0;
  // slope: gx = 2 / 4, diagonal gradients 2 / (2.828.. * 2) in both pairs.
  const double d = 2.0 / (2.8284271247461903 * 2.0);
  EXPECT_DOUBLE_EQ(slope(g, 1, 1, 0, 1), (std::sqrt(d * d + d * d) + 0.5) / 2.0);
  // slopeWeighted: X = -8 / 8 with dx = 1.
  EXPECT_DOUBLE_EQ(slopeWeighted(g, 1, 1, 0, 1), 1.0);
  // slopeMeanDescent: W at dx = 1, SW and NW at sqrt(1 + 9).
  const double e = std::sqrt(10.0);
  EXPECT_DOUBLE_EQ(slopeMeanDescent(g, 1, 1, 0, 1), (1.0 + 1.0 / e + 1.0 / e) / 3.0);
  // curvature of z = x^2 sampled at x = i * 1: 8 dx^2 / (4 dx dy) = 2 / 3.
  Grid q = makeGrid(sample(3, 3, 1.0, 1.0, [](double x, double) { return x * x; }), 2.0);
  q.xcellsize = 1.0;
  q.ycellsize = 3.0;
  EXPECT_DOUBLE_EQ(curvature(q, 1, 1, 0), 8.0 / 12.0);
}

TEST(Curvature, ParaboloidAndPlane) {
  Grid bowl = makeGrid(sample(6, 5, 1.0, 1.0, [](double x, double y) { return x * x + y * y; }));
  Grid cap = makeGrid(sample(6, 5, 1.0, 1.0, [](double x, double y) { return -(x * x + y * y); }));
  Grid plane = makeGrid(sample(6, 5, 1.0, 1.0, [](double x, double y) { return 3.0 * x - 2.0 * y + 7.0; }));
  computeCurvature(bowl, 0, 1, 0);
  computeCurvature(cap, 0, 1, 0);
  computeCurvature(plane, 0, 1, 0);
  for (int r = 0; r < bowl.nrows(); ++r)
    for (int c = 0; c < bowl.ncols(); ++c) {
      const bool in = interior(bowl, c, r);
      EXPECT_EQ(bowl.cell(c, r, 1), in ? 4.0 : kNodata) << c << "," << r;
      EXPECT_EQ(cap.cell(c, r, 1), in ? -4.0 : kNodata) << c << "," << r;  // a crest is negative
      EXPECT_EQ(plane.cell(c, r, 1), in ? 0.0 : kNodata) << c << "," << r;
    }
}

// The border is nodata for every method but slopeMeanAbsolute, and the loops
// visit every cell.
TEST(Slope, BorderOfTheLoopsIsNodata) {
  Grid g = makeGrid(sample(5, 4, 1.0, 1.0, [](double x, double y) { return x + 2.0 * y; }));
  computeSlope(g, 0, 1, 1, 0);
  for (int r = 0; r < g.nrows(); ++r)
    for (int c = 0; c < g.ncols(); ++c) {
      if (interior(g, c, r))
        EXPECT_NE(g.cell(c, r, 1), kNodata);
      else
        EXPECT_EQ(g.cell(c, r, 1), kNodata) << c << "," << r;
    }
  for (const auto& m : kAllSlopes) {
    SCOPED_TRACE(m.name);
    const bool edgesValid = m.method == &slopeMeanAbsolute;
    for (auto [c, r] : {std::pair{0, 0}, {2, 0}, {4, 3}, {0, 2}, {4, 1}}) {
      EXPECT_EQ(m.method(g, c, r, 0, 1) != kNodata, edgesValid) << c << "," << r;
    }
  }
  EXPECT_EQ(curvature(g, 0, 1, 0), kNodata);
}

// One nodata cell makes its whole 3 x 3 neighbourhood nodata, except for
// slopeMeanAbsolute, which skips missing neighbours.
TEST(Slope, NodataNeighbour) {
  for (double nd : {kNodata, std::numeric_limits<double>::quiet_NaN()}) {
    Rows rows = sample(5, 5, 1.0, 1.0, [](double x, double y) { return x + y; });
    Grid g = makeGrid(rows, 1.0, -9999.0);
    g.cell(2, 2, 0) = nd;  // a NaN hole counts as missing too
    for (int r = 1; r <= 3; ++r)
      for (int c = 1; c <= 3; ++c) {
        EXPECT_EQ(slope(g, c, r, 0, 1), kNodata);
        EXPECT_EQ(slopeWeighted(g, c, r, 0, 1), kNodata);
        EXPECT_EQ(slopeMeanDescent(g, c, r, 0, 1), kNodata);
        EXPECT_EQ(curvature(g, c, r, 0), kNodata);
        if (c == 2 && r == 2)
          EXPECT_EQ(slopeMeanAbsolute(g, c, r, 0, 1), kNodata);
        else
          EXPECT_NE(slopeMeanAbsolute(g, c, r, 0, 1), kNodata);
      }
    // (1, 1) without its SE neighbour (2, 2): W, E, S, N at 1 and SW, NE at 0.
    EXPECT_DOUBLE_EQ(slopeMeanAbsolute(g, 1, 1, 0, 1), (4.0 + 0.0 + 0.0 + 2.0 / kSqrt2) / 7.0);
  }
}

TEST(Slope, SlopeMeanAbsoluteOnEdges) {
  // z = x on a 3 x 3 grid; the corner (0, 0) has E (1), S (0) and SE (1 / sqrt 2).
  Grid g = makeGrid(sample(3, 3, 1.0, 1.0, [](double x, double) { return x; }));
  EXPECT_DOUBLE_EQ(slopeMeanAbsolute(g, 0, 0, 0, 1), (1.0 + 0.0 + 1.0 / kSqrt2) / 3.0);
  // Edge (2, 1): W, S, N, SW, NW.
  EXPECT_DOUBLE_EQ(slopeMeanAbsolute(g, 2, 1, 0, 1), (1.0 + 0.0 + 0.0 + 2.0 / kSqrt2) / 5.0);
  // A cell surrounded by nodata, and a nodata cell, are nodata.
  Grid lone = makeGrid({{kNodata, kNodata, kNodata}, {kNodata, 5.0, kNodata}, {kNodata, kNodata, kNodata}});
  EXPECT_EQ(slopeMeanAbsolute(lone, 1, 1, 0, 0), kNodata);
  EXPECT_EQ(slopeMeanAbsolute(lone, 0, 0, 0, 0), kNodata);
  Grid single = makeGrid({{5.0}});
  EXPECT_EQ(slopeMeanAbsolute(single, 0, 0, 0, 0), kNodata);
}

TEST(Slope, NarrowGridsAreNodataThroughout) {
  for (auto [nc, nr] : {std::pair{1, 1}, {2, 2}, {2, 6}, {6, 2}, {1, 5}, {5, 1}}) {
    SCOPED_TRACE(std::to_string(nc) + " x " + std::to_string(nr));
    Grid g = makeGrid(sample(nc, nr, 1.0, 1.0, [](double x, double y) { return x * 3.0 + y; }));
    computeSlope(g, 0, 1, 0, 0);
    for (int r = 0; r < nr; ++r)
      for (int c = 0; c < nc; ++c) EXPECT_EQ(g.cell(c, r, 1), kNodata);
    computeCurvature(g, 0, 1, 0);
    for (int r = 0; r < nr; ++r)
      for (int c = 0; c < nc; ++c) {
        EXPECT_EQ(g.cell(c, r, 1), kNodata);
        EXPECT_EQ(slopeWeighted(g, c, r, 0, 0), kNodata);
        EXPECT_EQ(slopeMeanDescent(g, c, r, 0, 0), kNodata);
      }
  }
  Grid empty;
  ASSERT_EQ(empty.addField(-1), GRID_OK);
  computeSlope(empty, 0, 1, 0, 0);  // nothing to visit
}

TEST(Slope, FlatField) {
  Grid g = makeGrid(Rows(4, std::vector<double>(4, 12.5)));
  EXPECT_EQ(slope(g, 1, 1, 0, 0), 0.0);
  EXPECT_EQ(slope(g, 1, 1, 0, 3), 1.0);
  EXPECT_EQ(slope(g, 1, 1, 0, 7), R);
  EXPECT_EQ(slopeWeighted(g, 2, 1, 0, 3), 1.0);
  EXPECT_EQ(slopeMeanAbsolute(g, 0, 0, 0, 1), 0.0);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(slopeMeanDescent(g, c, r, 0, 1), kNodata) << c << "," << r;
  computeSlope(g, 0, 1, 3, 0);
  EXPECT_EQ(g.cell(2, 2, 1), 1.0);
}

TEST(Slope, CodesOutsideOneToSevenMeanRadians) {
  Grid g = makeGrid(sample(4, 4, 1.0, 1.0, [](double x, double y) { return 0.7 * x + 0.2 * y * y; }));
  for (const auto& m : kAllSlopes) {
    const double radians = m.method(g, 1, 2, 0, 0);
    for (int code : {8, -1, 1700, -32768}) {
      EXPECT_EQ(bits(m.method(g, 1, 2, 0, code)), bits(radians)) << m.name << " code " << code;
    }
  }
  for (int code : {8, -1}) {
    computeSlope(g, 0, 1, code, 0);
    EXPECT_EQ(bits(g.cell(1, 2, 1)), bits(slope(g, 1, 2, 0, 0)));
  }
}

TEST(Slope, LoopMessages) {
  Grid g = makeGrid(Rows(3, std::vector<double>(3, 1.0)));
  auto out = testutil::capture([&] {
    computeSlope(g, 0, 1, 0, 1);
    computeCurvature(g, 0, 1, -3);
    computeSlope(g, 0, 1, 0, 0);
    return 0;
  });
  EXPECT_EQ(out.err, "Computing slope ...\nComputing curvature ...\n");
  EXPECT_EQ(out.out, "");
}

// The loops read interior windows straight from memory and border windows through
// cell(); both must give exactly what the per-cell methods give. Random elevations
// with nodata and NaN holes, on grids from the narrowest with an interior up.
TEST(Slope, LoopsMatchTheCellMethodsBitForBit) {
  const testutil::Seed seed;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> height(-50.0, 3000.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (auto [nc, nr] : {std::pair{3, 3}, {3, 9}, {9, 3}, {4, 4}, {61, 37}}) {
    for (double cellsize : {1.0, 12.5, 0.3}) {
      Grid g(nc, nr, 0.0, 0.0, cellsize, kNodata, 3);
      g.xcellsize = cellsize * 0.75;  // curvature uses these, slope the cell size
      g.ycellsize = cellsize * 1.25;
      for (int r = 0; r < nr; ++r)
        for (int c = 0; c < nc; ++c) {
          const double u = unit(rng);
          g.cell(c, r, 0) = u < 0.08 ? kNodata : u < 0.1 ? nan : height(rng);
        }
      for (int code : {0, 1, 2, 3, 4, 5, 6, 7, 8, -1}) {
        g.fill(123.0, 1);
        computeSlope(g, 0, 1, code, 0);
        for (int r = 0; r < nr; ++r)
          for (int c = 0; c < nc; ++c)
            ASSERT_EQ(bits(g.cell(c, r, 1)), bits(slope(g, c, r, 0, code)))
                << nc << " x " << nr << " cell " << c << "," << r << " code " << code;
      }
      g.fill(123.0, 2);
      computeCurvature(g, 0, 2, 0);
      for (int r = 0; r < nr; ++r)
        for (int c = 0; c < nc; ++c)
          ASSERT_EQ(bits(g.cell(c, r, 2)), bits(curvature(g, c, r, 0))) << nc << " x " << nr << " cell " << c << "," << r;
    }
  }
}

// ---- operations ------------------------------------------------------------------

namespace {
// A 4 x 3 ArcInfo elevation grid: z = 10 * column, cell size 10, so the slope of the
// two interior cells is 45 degrees.
struct DemFixture {
  testutil::TempDir dir;
  std::string dem = dir.file("dem.asc");
  DemFixture() { testutil::writeText(dem, testutil::arcInfoText({{0, 10, 20, 30}, {0, 10, 20, 30}, {0, 10, 20, 30}}, 10.0)); }
};
const char* kHeader = "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n";
}  // namespace

TEST(SlopeOps, SlopeListsOnStandardOutputWithoutAName) {
  DemFixture f;
  auto out = testutil::capture([&] { return do_Slope(f.dem.c_str(), nullptr, FORMAT_ARCINFO, 4, 1); });
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.out, std::string(kHeader) +
                         "-9999\t-9999\t-9999\t-9999\t\n-9999\t45\t45\t-9999\t\n-9999\t-9999\t-9999\t-9999\t\n");
  EXPECT_EQ(out.err, "Reading elevation grid ...\nComputing slope ...\nWriting slope grid ...\n");
}

TEST(SlopeOps, WritesFilesWithTheElevationHeader) {
  DemFixture f;
  const std::string slope = f.dir.file("slope.asc"), curv = f.dir.file("curv.asc");
  auto out = testutil::capture([&] { return do_Slope(f.dem.c_str(), slope.c_str(), FORMAT_ARCINFO, 1, 0); });
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.out + out.err, "");
  EXPECT_EQ(testutil::readText(slope), std::string(kHeader) +
                                           "-9999\t-9999\t-9999\t-9999\t\n-9999\t1\t1\t-9999\t\n-9999\t-9999\t-9999\t-9999\t\n");
  out = testutil::capture([&] { return do_Curvature(f.dem.c_str(), curv.c_str(), FORMAT_ARCINFO, 1); });
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.err, "Reading elevation grid ...\nComputing curvature ...\nWriting curvature grid ...\n");
  EXPECT_EQ(testutil::readText(curv), std::string(kHeader) +
                                          "-9999\t-9999\t-9999\t-9999\t\n-9999\t0\t0\t-9999\t\n-9999\t-9999\t-9999\t-9999\t\n");
}

TEST(SlopeOps, Failures) {
  DemFixture f;
  const std::string missing = f.dir.file("missing.asc");
  const std::string unwritable = f.dir.file("no/such/folder.asc");
  struct Case {
    const char* what;
    std::function<int()> call;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"slope, missing input", [&] { return do_Slope(missing.c_str(), nullptr, 0, 0, 1); }, GRID_CANT_OPEN,
       "Reading elevation grid ...\nreadGrid: Can't open " + missing + " ...\nError reading elevation grid!"},
      {"curvature, missing input, quiet", [&] { return do_Curvature(missing.c_str(), nullptr, 0, 0); },
       GRID_CANT_OPEN, "readGrid: Can't open " + missing + " ...\n"},
      {"slope, bad format", [&] { return do_Slope(f.dem.c_str(), nullptr, 2, 0, 1); }, GRID_BAD_FORMAT,
       "Reading elevation grid ...\nError reading elevation grid!"},
      {"slope, output not creatable", [&] { return do_Slope(f.dem.c_str(), unwritable.c_str(), 0, 0, 1); },
       GRID_CANT_CREATE,
       "Reading elevation grid ...\nComputing slope ...\nWriting slope grid ...\nwriteGrid: Can't create " +
           unwritable + " ...\nError writing slope grid!"},
      {"curvature, output not creatable", [&] { return do_Curvature(f.dem.c_str(), unwritable.c_str(), 0, 1); },
       GRID_CANT_CREATE,
       "Reading elevation grid ...\nComputing curvature ...\nWriting curvature grid ...\nwriteGrid: Can't create " +
           unwritable + " ...\nError writing curvature grid!"},
  };
  for (const Case& c : cases) {
    auto out = testutil::capture(c.call);
    EXPECT_EQ(out.status, c.status) << c.what;
    EXPECT_EQ(out.err, c.err) << c.what;
    EXPECT_EQ(out.out, "") << c.what;
  }
}

// A listing that standard output does not take (a full device) is reported like a
// failed write.
TEST(SlopeOps, FailingListingIsAWriteError) {
  DemFixture f;
  const int full = ::open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  auto out = testutil::capture([&] {
    const int saved = ::dup(1);
    ::dup2(full, 1);
    const int s = do_Slope(f.dem.c_str(), nullptr, FORMAT_ARCINFO, 0, 1);
    ::dup2(saved, 1);
    ::close(saved);
    return s;
  });
  ::close(full);
  EXPECT_EQ(out.status, GRID_CANT_CREATE);
  EXPECT_EQ(out.err,
            "Reading elevation grid ...\nComputing slope ...\nWriting slope grid ...\n"
            "list: Error writing standard output ...\nError writing slope grid!");
}
