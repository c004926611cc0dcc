// A log10(q/T) grid against a landslide inventory: the Mann-Whitney AUC against a
// pairwise count, the success-rate curve, the per-class report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "grid/grid.h"
#include "model/validation.h"

namespace {

constexpr double ND = -9999.0;

std::uint64_t testSeed() {
  if (const char* s = std::getenv("TERRASTAB_TEST_SEED")) return std::strtoull(s, nullptr, 10);
  return std::random_device{}();
}

// Every pair of a landslide cell and another valid cell, one by one.
double pairwiseAuc(const std::vector<double>& q, const std::vector<std::uint8_t>& ls) {
  std::uint64_t twice = 0, pairs = 0;
  for (std::size_t i = 0; i < q.size(); ++i) {
    if (ls[i] == 0 || !validValue(q[i], ND)) continue;
    for (std::size_t j = 0; j < q.size(); ++j) {
      if (ls[j] != 0 || !validValue(q[j], ND)) continue;
      ++pairs;
      twice += q[i] < q[j] ? 2 : q[i] == q[j] ? 1 : 0;
    }
  }
  return static_cast<double>(static_cast<long double>(twice) / static_cast<long double>(2 * pairs));
}

// The trapezoids under the curve's (false positive rate, true positive rate) points.
double areaUnder(const std::vector<model::CurvePoint>& curve) {
  long double area = 0.0L;
  for (std::size_t k = 1; k < curve.size(); ++k)
    area += (static_cast<long double>(curve[k].falsePositiveRate) - curve[k - 1].falsePositiveRate) *
            (static_cast<long double>(curve[k].truePositiveRate) + curve[k - 1].truePositiveRate) / 2.0L;
  return static_cast<double>(area);
}

}  // namespace

// Small random grids: values from a few levels (many ties), from a continuum, and
// with the sentinels; nodata and NaN cells, some of them in the inventory.
TEST(Validation, AucEqualsThePairwiseCount) {
  const std::uint64_t seed = testSeed();
  SCOPED_TRACE("TERRASTAB_TEST_SEED=" + std::to_string(seed));
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = 1 + rng() % 60;
    const int levels = round % 3 == 0 ? 3 : round % 3 == 1 ? 1000000 : 7;
    std::vector<double> q(n);
    std::vector<std::uint8_t> ls(n);
    std::uint64_t onNodata = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const double r = u(rng);
      q[k] = r < 0.05 ? ND : r < 0.08 ? std::nan("") : r < 0.12 ? -10.0 : r < 0.16 ? 10.0
                                                                    : -4.0 + 3.0 * static_cast<double>(rng() % levels) / levels;
      ls[k] = u(rng) < 0.3 ? static_cast<std::uint8_t>(1 + rng() % 255) : 0;
      if (ls[k] != 0 && !validValue(q[k], ND)) ++onNodata;
    }
    const model::Validation v = model::validate(q.data(), ND, ls.data(), n);
    SCOPED_TRACE(testing::Message() << "round " << round << ", " << n << " cells");
    EXPECT_EQ(v.inventoryOnNodata, onNodata);
    const std::uint64_t n1 = v.landslideCells, n0 = v.validCells - n1;
    if (n1 == 0 || n0 == 0) {
      EXPECT_TRUE(std::isnan(v.auc));
      EXPECT_NE(model::undefinedAucReason(v), nullptr);
      continue;
    }
    EXPECT_EQ(model::undefinedAucReason(v), nullptr);
    EXPECT_EQ(v.auc, pairwiseAuc(q, ls));
    EXPECT_NEAR(areaUnder(v.curve), v.auc, 1e-12);
    // The curve climbs from (0, 0) to (1, 1) in the order of the values.
    ASSERT_GE(v.curve.size(), 2u);
    EXPECT_EQ(v.curve.front().cells, 0u);
    EXPECT_EQ(v.curve.back().falsePositiveRate, 1.0);
    EXPECT_EQ(v.curve.back().truePositiveRate, 1.0);
    EXPECT_EQ(v.curve.back().areaShare, 1.0);
    EXPECT_EQ(v.curve.back().cells, v.validCells);
    for (std::size_t k = 1; k < v.curve.size(); ++k) {
      EXPECT_LT(v.curve[k - 1].threshold, v.curve[k].threshold);
      EXPECT_LE(v.curve[k - 1].landslideCells, v.curve[k].landslideCells);
    }
  }
}

TEST(Validation, TiesCountOneHalf) {
  struct Case {
    std::vector<double> q;
    std::vector<std::uint8_t> ls;
    double auc;
  };
  const Case cases[] = {
      {{-3, -3, -3, -3}, {1, 0, 0, 0}, 0.5},                // all equal
      {{-5, -3, -2, -1}, {1, 0, 0, 0}, 1.0},                // the landslide is the least stable
      {{-1, -3, -2, -5}, {1, 0, 0, 0}, 0.0},
      {{-10, -10, 10, 10}, {1, 0, 1, 0}, 0.5},              // one win, two ties, one loss: (1 + 0.5 + 0.5) / 4
      {{-10, -10, -3, 10}, {1, 1, 0, 0}, 1.0},
      {{-3, -3, -2, ND}, {1, 0, 0, 1}, 0.75},               // the nodata landslide is left out
  };
  for (const Case& c : cases) {
    const model::Validation v = model::validate(c.q.data(), ND, c.ls.data(), c.q.size());
    EXPECT_EQ(v.auc, c.auc);
  }
}

TEST(Validation, ClassReportAndCounts) {
  const std::vector<double> q = {-10, -10, -3.5, -3.0, -2.6, -2.3, -1.0, 10, 10, ND};
  const std::vector<std::uint8_t> ls = {1, 0, 1, 1, 0, 0, 0, 0, 0, 1};
  const model::Validation v = model::validate(q.data(), ND, ls.data(), q.size());
  EXPECT_EQ(v.validCells, 9u);
  EXPECT_EQ(v.landslideCells, 3u);
  EXPECT_EQ(v.inventoryOnNodata, 1u);
  const std::uint64_t cells[] = {2, 1, 1, 1, 1, 1, 2}, slides[] = {1, 1, 1, 0, 0, 0, 0};
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(v.classes[k].cells, cells[k]) << k;
    EXPECT_EQ(v.classes[k].landslideCells, slides[k]) << k;
    EXPECT_EQ(v.classes[k].density(), static_cast<double>(slides[k]) / cells[k]) << k;
    EXPECT_EQ(v.inventoryShare(k), static_cast<double>(slides[k]) / 3.0) << k;
  }
  // 18 pairs: the landslide at -10 ties the other -10, the two at -3.5 and -3.0 lose
  // to it; the other 15 pairs are wins.
  EXPECT_EQ(v.auc, 15.5 / 18.0);
}

// Thinning keeps the first and last points and never changes the AUC.
TEST(Validation, CurveStepThinsThePointsOnly) {
  std::vector<double> q;
  std::vector<std::uint8_t> ls;
  for (int k = 0; k < 5000; ++k) {
    q.push_back(-4.0 + k * 0.0005);
    ls.push_back(k % 7 == 0 ? 1 : 0);
  }
  const model::Validation all = model::validate(q.data(), ND, ls.data(), q.size());
  const model::Validation thin = model::validate(q.data(), ND, ls.data(), q.size(), 0.01);
  EXPECT_EQ(all.curve.size(), 5001u);
  EXPECT_LT(thin.curve.size(), 250u);
  EXPECT_EQ(thin.auc, all.auc);
  EXPECT_EQ(thin.curve.front().cells, 0u);
  EXPECT_EQ(thin.curve.back().cells, 5000u);
  for (std::size_t k = 1; k < thin.curve.size(); ++k)
    EXPECT_TRUE(thin.curve[k].falsePositiveRate - thin.curve[k - 1].falsePositiveRate >= 0.01 ||
                thin.curve[k].truePositiveRate - thin.curve[k - 1].truePositiveRate >= 0.01 ||
                k + 1 == thin.curve.size());
}
