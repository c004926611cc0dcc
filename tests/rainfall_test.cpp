// Critical rainfall q = T * (q/T) in mm/day from a log10(q/T) grid.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "grid/grid.h"
#include "stability/rainfall.h"

namespace {
constexpr double ND = -9999.0;
const double kInf = std::numeric_limits<double>::infinity();
}  // namespace

// At the bounds of the stability classes, the sentinels, and the limits.
TEST(Rainfall, CellsAtTheClassBoundsAndTheSentinels) {
  struct Case {
    double logQoverT, transmissivity, want;
  };
  const Case cases[] = {
      {-10.0, 5.0, 0.0},                                      // fails even when dry
      {10.0, 5.0, kInf},                                      // holds even when saturated
      {-kInf, 5.0, 0.0},                                      // q/T = 0
      {kInf, 5.0, kInf},
      {-3.1, 1.0, 1.0 * std::pow(10.0, -3.1) * 1000.0},       // 0.794 mm/day
      {-2.8, 1.0, 1.0 * std::pow(10.0, -2.8) * 1000.0},
      {-2.5, 10.0, 10.0 * std::pow(10.0, -2.5) * 1000.0},
      {-2.2, 10.0, 10.0 * std::pow(10.0, -2.2) * 1000.0},
      {-3.0, 2.0, 2.0},                                        // 2 m2/day * 0.001 /m = 2 mm/day
      {-9.999999, 1.0, 1.0 * std::pow(10.0, -9.999999) * 1000.0},
      {9.999999, 1.0, 1.0 * std::pow(10.0, 9.999999) * 1000.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logQoverT);
    EXPECT_EQ(model::criticalRainfall(c.logQoverT, c.transmissivity), c.want);
  }
  EXPECT_NEAR(model::criticalRainfall(-3.1, 1.0), 0.7943282347242815, 1e-15);
  // Less stable classes need less rain.
  const double bounds[] = {-3.1, -2.8, -2.5, -2.2};
  for (int k = 1; k < 4; ++k)
    EXPECT_LT(model::criticalRainfall(bounds[k - 1], 3.0), model::criticalRainfall(bounds[k], 3.0));
}

TEST(Rainfall, GridWithTransmissivityNumberOrField) {
  Grid g(6, 1, 0.0, 0.0, 1.0, ND, 3);
  const double q[] = {-10.0, 10.0, -2.5, ND, std::nan(""), -3.0};
  for (int c = 0; c < 6; ++c) g.cell(c, 0, 0) = q[c];
  model::computeCriticalRainfall(g, 0, 1, model::SoilProperty::number(2.0));
  const double want[] = {0.0, kInf, 2.0 * std::pow(10.0, -2.5) * 1000.0, ND, ND, 2.0};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(g.cell(c, 0, 1), want[c]) << c;

  Grid t(6, 1, 0.0, 0.0, 1.0, -1.0, 1);
  const double tv[] = {-1.0, 3.0, 0.0, 3.0, 3.0, -2.0};  // nodata, valid, zero, ..., negative
  for (int c = 0; c < 6; ++c) t.cell(c, 0, 0) = tv[c];
  model::computeCriticalRainfall(g, 0, 2, model::SoilProperty::field(t, 0));
  const double wantField[] = {ND, kInf, ND, ND, ND, ND};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(g.cell(c, 0, 2), wantField[c]) << c;

  // A transmissivity that is not a positive finite number gives nodata everywhere.
  for (const double bad : {0.0, -1.0, kInf, std::nan("")}) {
    model::computeCriticalRainfall(g, 0, 1, model::SoilProperty::number(bad));
    for (int c = 0; c < 6; ++c) EXPECT_EQ(g.cell(c, 0, 1), ND) << bad << " " << c;
  }
}
