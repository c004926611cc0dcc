// The critical-rainfall cell models and their grid loops.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "grid/grid.h"
#include "stability/qovert.h"
#include "test_util.h"

namespace {

// Degrees to radians, with the digits the exact comparisons below depend on. A longer pi/180 would
// change the last bits of the expected values and fail them.
constexpr double D = 0.01745329251994;
// Has to equal the nodata of a default Grid, because model() passes that one while the table
// expects this one.
constexpr double kNodata = -9999.0;

// The cohesionless formula as written, for comparison.
// The inputs pass through volatile copies so that the compiler cannot fold the
// library functions at compile time (it would round them differently).
double expectedCohesionless(double theta0, double a0, double density0, double phi0) {
  volatile double v[4] = {theta0, a0, density0, phi0};
  const double theta = v[0], a = v[1], density = v[2], phi = v[3];
  const double rs = density / 1000.0;
  const double phir = phi * D;
  // The grouping of the factors matters, since another order can round differently and the results
  // are compared bit for bit. For 0.5, 10, 1700 and 45 it is log10(0.4537 * 0.0815), about -1.432.
  return std::log10((1.0 - std::tan(theta) / std::tan(phir)) * ((std::sin(theta) / a) * rs));
}

// Calls the form that takes plain values; the default Grid only supplies the nodata marker.
double model(double s, double a, int code, double density, double phi) {
  Grid g;
  return qOverT(s, a, code, density, phi, g.nodata);
}

}  // namespace

TEST(QoverT, CohesionlessCases) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    double s, a;
    int code;
    double density, phi, expected;
  };
  // At 45 degrees the tangent is about 1, so slopes in radians turn unstable near 0.785: 0.5
  // reaches the logarithm and 0.9 gives -10. On flat ground the sine is 0 and the formula gives
  // log10(0), the minus infinity expected for light soil, while dense soil gets 10. A zero area
  // divides by zero and gives plus infinity.
  const double phi = 45.0;
  const Case cases[] = {
      {"nodata slope", kNodata, 10.0, 0, 1700.0, phi, kNodata},
      {"nodata area", 0.3, kNodata, 0, 1700.0, phi, kNodata},
      {"NaN slope", nan, 10.0, 0, 1700.0, phi, kNodata},
      {"density 0", 0.3, 10.0, 0, 0.0, phi, kNodata},
      {"NaN density", 0.3, 10.0, 0, nan, phi, kNodata},
      {"negative friction angle", 0.3, 10.0, 0, 1700.0, -1.0, kNodata},
      {"slope equal to the friction angle, degrees", 45.0, 10.0, 4, 1700.0, 45.0, -10.0},
      {"steeper than the friction angle", 0.9, 10.0, 0, 1700.0, phi, -10.0},
      {"flat and dense soil", 0.0, 10.0, 0, 1700.0, phi, 10.0},
      {"flat and light soil", 0.0, 10.0, 0, 900.0, phi, -std::numeric_limits<double>::infinity()},
      {"between the limits", 0.5, 10.0, 0, 1700.0, phi, expectedCohesionless(0.5, 10.0, 1700.0, phi)},
      {"tangent encoding", std::tan(0.5), 10.0, 1, 1700.0, phi,
       expectedCohesionless(std::atan(std::tan(0.5)), 10.0, 1700.0, phi)},
      {"codes outside 0..7 read radians", 0.5, 10.0, 1700, 1700.0, phi, expectedCohesionless(0.5, 10.0, 1700.0, phi)},
      {"negative code reads radians", 0.5, 10.0, -1, 1700.0, phi, expectedCohesionless(0.5, 10.0, 1700.0, phi)},
      {"zero area", 0.5, 0.0, 0, 1700.0, phi, std::numeric_limits<double>::infinity()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const double got = model(c.s, c.a, c.code, c.density, c.phi);
    // Exact equality also accepts matching infinities, and it rejects a NaN result, so NaN inputs
    // must come out as nodata.
    EXPECT_EQ(got, c.expected);
  }
}

TEST(QoverT, EncodingsInvertTheSlopeOperations) {
  const double w = 0.4;  // a gradient
  // Degrees per radian, also shortened. R * D is not exactly 1, which is why the degree case keeps
  // both factors instead of expecting theta.
  const double R = 57.2957795131;
  const double theta = std::atan(w);
  EXPECT_EQ(slopeAngle(std::atan(w), 0), theta);
  EXPECT_EQ(slopeAngle(w, 1), theta);
  // asin(sin(x)) and acos(cos(x)) can miss x by a few last bits, so these two allow a small
  // tolerance. Codes 0 and 1 need none.
  EXPECT_DOUBLE_EQ(slopeAngle(std::sin(std::atan(w)), 2), theta);
  EXPECT_DOUBLE_EQ(slopeAngle(std::cos(std::atan(w)), 3), theta);
  EXPECT_EQ(slopeAngle(std::atan(w) * R, 4), std::atan(w) * R * D);
  // Codes 5 to 7 multiply by D after the inverse function, as the slope files of
  // those codes were multiplied by R before it.
  EXPECT_EQ(slopeAngle(w * R, 5), std::atan(w * R) * D);
  EXPECT_EQ(slopeAngle(0.5, 6), std::asin(0.5) * D);
  EXPECT_EQ(slopeAngle(0.5, 7), std::acos(0.5) * D);
}

TEST(QoverT, ValueAndGridFormsAgree) {
  // Two columns, one row and two layers: slope in layer 0, area in layer 1. The second column has
  // a valid area but no slope.
  Grid g(2, 1, 0.0, 0.0, 1.0, kNodata, 2);
  g.cell(0, 0, 0) = 0.4;
  g.cell(0, 0, 1) = 25.0;
  g.cell(1, 0, 0) = kNodata;
  g.cell(1, 0, 1) = 25.0;
  const double a = qOverT(g, 0, 0, 0, 1, 0, 1800.0, 40.0);
  EXPECT_EQ(qOverT(0.4, 25.0, 0, 1800.0, 40.0, g.nodata), a);
  EXPECT_EQ(qOverT(g.cell(0, 0, 0), 25.0, 0, 1800.0, 40.0, g.nodata), a);
  EXPECT_EQ(qOverT(0.4, g.cell(0, 0, 1), 0, 1800.0, 40.0, g.nodata), a);
  EXPECT_EQ(qOverT(g, 1, 0, 0, 1, 0, 1800.0, 40.0), kNodata);
  EXPECT_EQ(qOverT(g, 5, 0, 0, 1, 0, 1800.0, 40.0), kNodata);  // outside reads nodata
}

TEST(QoverT, CohesiveModel) {
  Grid g(4, 1, 0.0, 0.0, 1.0, kNodata, 2);
  // The friction angle of 35 degrees is about 0.611 radians, so 0.6 lies just below the limit and
  // 0.9 above it.
  const double slopes[] = {0.3, 0.6, 0.9, 0.05};
  for (int c = 0; c < 4; ++c) {
    g.cell(c, 0, 0) = slopes[c];
    g.cell(c, 0, 1) = 40.0;
  }
  // Cohesion 0 with a positive depth is the cohesionless model.
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(qOverTCohesive(g, c, 0, 0, 1, 0, 1700.0, 35.0, 1.5, 0.0), qOverT(g, c, 0, 0, 1, 0, 1700.0, 35.0));
  // Depth 0 with cohesion: k is +inf, every valid cell is stable; both 0: NaN, unstable.
  for (int c = 0; c < 4; ++c) {
    // Depth comes before cohesion in the arguments. Even the 0.9 slope, unstable without cohesion,
    // has to give 10 here.
    EXPECT_EQ(qOverTCohesive(g, c, 0, 0, 1, 0, 1700.0, 35.0, 0.0, 500.0), 10.0);
    EXPECT_EQ(qOverTCohesive(g, c, 0, 0, 1, 0, 1700.0, 35.0, 0.0, 0.0), -10.0);
  }
  // The logarithm branch, as written.
  volatile double in[5] = {0.6, 2000.0, 1.0, 1700.0, 35.0};
  // These repeat the inputs of column 1, slope 0.6 and area 40. W is 16677, the cohesion term
  // about 0.251 and the friction term about 0.023, so the result is near -2.18.
  const double theta = in[0], C = in[1], z = in[2], rho = in[3], phir = in[4] * D;
  const double W = (rho * 9.81) * z;
  const double cos2 = std::cos(theta) * std::cos(theta);
  const double expected = std::log10((C / (std::tan(phir) * (cos2 * W)) + (1.0 - std::tan(theta) / std::tan(phir))) *
                                     ((std::sin(theta) / 40.0) * (rho / 1000.0)));
  // NaN is unequal to itself, so a NaN here would make the next comparison fail whatever the model
  // returned.
  ASSERT_FALSE(std::isnan(expected));
  EXPECT_EQ(qOverTCohesive(g, 1, 0, 0, 1, 0, rho, 35.0, z, C), expected);
}

TEST(QoverT, LoopsFillEveryCellAndPrintTheirMessage) {
  // Layer 0 holds slopes, layer 1 areas, and layer 2 receives the results.
  Grid g(3, 2, 0.0, 0.0, 1.0, kNodata, 3);
  const double s[] = {0.1, 0.2, kNodata, 0.4, 0.5, 0.6};
  // Cells are numbered along the rows: k = 4 is column 1, row 1, with area 50. The nodata slope at
  // k = 2 checks that the loop handles a gap like the single-cell call.
  for (int k = 0; k < 6; ++k) {
    g.cell(k % 3, k / 3, 0) = s[k];
    g.cell(k % 3, k / 3, 1) = 10.0 * (k + 1);
  }
  auto out = testutil::capture([&] {
    computeQoverT(g, 0, 1, 2, 0, 1700.0, 30.0, 1);
    return 0;
  });
  EXPECT_EQ(out.err, "Computing q/T ...\n");
  for (int k = 0; k < 6; ++k) EXPECT_EQ(g.cell(k % 3, k / 3, 2), qOverT(g, k % 3, k / 3, 0, 1, 0, 1700.0, 30.0));
  out = testutil::capture([&] {
    // Writes over layer 2 again. Cohesion 100 changes the stable cells, so values left from the
    // first loop would be noticed. The last argument, 0 here and 1 above, decides whether the
    // message is printed.
    computeQoverTCohesive(g, 0, 1, 2, 0, 1700.0, 30.0, 1.0, 100.0, 0);
    return 0;
  });
  EXPECT_EQ(out.err, "");
  for (int k = 0; k < 6; ++k)
    EXPECT_EQ(g.cell(k % 3, k / 3, 2), qOverTCohesive(g, k % 3, k / 3, 0, 1, 0, 1700.0, 30.0, 1.0, 100.0));
}
