// The probability of failure from distributions of the inputs: the distributions
// and their parser, the counter-based random numbers, Monte Carlo against exact
// and numerically integrated answers, the first-order method against a hand
// calculation, the degenerate cases against the deterministic grids, and the
// same bytes for any threads and any stripes of rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "grid/run_scope.h"
#include "model/cell_random.h"
#include "model/philox_isa.h"
#include "model/distribution.h"
#include "model/near_tan.h"
#include "model/probability.h"
#include "model/probability_lanes.h"
#include "stability/rainfall.h"
#include "model/stability_classes.h"
#include "stability/qovert.h"
#include "test_util.h"

namespace {

using model::Distribution;
using model::DistributionKind;
using model::Parameter;
using model::ParseStatus;

// Doubles as a critical rainfall: a cell that stays stable even when saturated gets this value, so
// survival(kInf) has to be 0 for its probability of failure to come out as 0.
constexpr double kInf = std::numeric_limits<double>::infinity();
// Compared with exact equality below, so the engine has to write this very value back into cells
// whose inputs are missing.
constexpr double kNodata = -9999.0;
// Cut after 14 decimals, it differs from pi / 180 by about 2e-13 relative, far more than a
// double's rounding. The hand-written answers use the same constant so that their tangents match
// the models'.
constexpr double kD = 0.01745329251994;  // the models' degrees-to-radians factor

// A refused text is recorded as a failure but does not stop the test: the distribution of the
// failed result is still returned. Meant for texts that are known to parse.
Distribution parsed(const char* text, Parameter p) {
  const model::ParseResult r = model::parseDistribution(text, p);
  EXPECT_EQ(r.status, ParseStatus::Ok) << text << ": " << r.message;
  return r.distribution;
}

// ---------------------------------------------------------------- random numbers

TEST(CellRandom, PhiloxKnownAnswers) {
  // Random123's known-answer vectors of Philox4x32-10: counter and key all zero,
  // and all ones. The counter is (sample, column, row, pair), the key the seed.
  struct Case {
    std::uint64_t seed;
    std::uint32_t sample, column, row, pair;
    std::uint32_t out[4];
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, {0x6627e8d5, 0xe169c58d, 0xbc57ac4c, 0x9b00dbd8}},
      {~std::uint64_t{0}, 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, {0x408f276d, 0x41c83b0e, 0xa20bc7c6, 0x6d5451fd}},
      {0x299f31d0a4093822ull, 0x243f6a88, 0x85a308d3, 0x13198a2e, 0x03707344,
       {0xd16cfe09, 0x94fdcceb, 0x5001e420, 0x24126ea1}},
  };
  for (const Case& c : cases) {
    // The constructor takes the row before the column, while the cases list the counter's words
    // with the column first.
    const model::CellRandom random(c.seed, c.row, c.column);
    double first = 0.0, second = 0.0;
    random.pair(c.sample, c.pair, first, second);
    // One block of four 32-bit words makes two numbers: words 0 and 1 the first, words 2 and 3 the
    // second. Passing the expected words through unit() leaves the conversion itself to the test
    // of the open interval below.
    EXPECT_EQ(first, model::CellRandom::unit(c.out[0], c.out[1]));
    EXPECT_EQ(second, model::CellRandom::unit(c.out[2], c.out[3]));
  }
}

TEST(CellRandom, EveryInstructionSetsLanesGiveRandom123sNumbers) {
  // Blocks of samples run many counters side by side in the widest lanes the
  // processor has. Each set this processor has runs here against Random123 one
  // sample at a time: random keys, rows, columns and pairs, blocks of every length
  // around the lanes' widths, first samples up to the top of the counter's range.
  const testutil::Seed seed;
  std::mt19937_64 rng(seed);
  using Kernel = std::uint32_t (*)(const model::philox::Stream&, std::uint32_t, std::uint32_t, std::uint32_t, double*,
                                   double*);
  struct Lanes {
    const char* name;
    bool available;
    // Null stands for CellRandom::pairs, which fills the whole block itself and is checked only on
    // its numbers.
    Kernel kernel;
    // Samples per step of the kernel. What a kernel reports as done has to be a multiple of this.
    std::uint32_t width;
  };
  std::vector<Lanes> sets = {{"blocks as the engine runs them", true, nullptr, 1}};
#if defined(__x86_64__)
  // Needs no check at run time, since every x86-64 processor has SSE2.
  sets.push_back({"sse2", true, model::philox::lanesSse2, 2});
#if defined(TERRASTAB_PHILOX_AVX2)
  // Two conditions guard a wider set: the macro says the kernel was built, the processor check
  // that it may be run. Calling it on a processor without the set would end the test with an
  // illegal instruction.
  sets.push_back({"avx2", __builtin_cpu_supports("avx2") != 0, model::philox::lanesAvx2, 4});
#endif
#if defined(TERRASTAB_PHILOX_AVX512)
  sets.push_back({"avx512f", __builtin_cpu_supports("avx512f") != 0, model::philox::lanesAvx512, 8});
#endif
#endif
  for (const Lanes& set : sets) {
    SCOPED_TRACE(set.name);
    if (!set.available) continue;
    for (int trial = 0; trial < 300; ++trial) {
      const std::uint64_t key = rng();
      const auto row = static_cast<std::uint32_t>(rng()), column = static_cast<std::uint32_t>(rng());
      const auto pair = static_cast<std::uint32_t>(rng() % 3);
      // From 0 to 79, so an empty block is tried too and the arrays of 80 below always hold the
      // block.
      const auto count = static_cast<std::uint32_t>(rng() % 80);
      // Every third trial ends on the last sample number there is: with count 10, first is
      // 0xfffffff6 and the tenth sample 0xffffffff. The other trials start below 0xffffff00, so
      // that adding up to 79 cannot wrap round to 0.
      const std::uint32_t first =
          trial % 3 == 0 ? 0xffffffffu - count + 1 : static_cast<std::uint32_t>(rng() % 0xffffff00u);
      const model::CellRandom random(key, row, column);
      double a[80], b[80];
      // How many leading entries of a and b are filled. The rest is uninitialised and must not be
      // compared.
      std::uint32_t done = count;
      if (set.kernel == nullptr) {
        random.pairs(first, count, pair, a, b);
      } else {
        // The key goes in as its low and then its high half, and here the column comes before the
        // row, the other way round from CellRandom's constructor.
        const model::philox::Stream stream = model::philox::makeStream(
            static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key >> 32), column, row);
        done = set.kernel(stream, first, count, pair, a, b);
        // A kernel does whole groups only and leaves less than one group over. With width 8 and
        // count 21 it has to report 16, leaving 5 samples.
        EXPECT_EQ(done % set.width, 0u);
        EXPECT_LE(done, count);
        EXPECT_LT(count - done, set.width);
      }
      for (std::uint32_t j = 0; j < done; ++j) {
        double x = 0.0, y = 0.0;
        random.pair(first + j, pair, x, y);
        // The bytes are compared, not the values, because the results of a run are promised to be
        // the same to the last bit on any processor.
        ASSERT_EQ(std::memcmp(&a[j], &x, sizeof x), 0) << "trial " << trial << " sample " << first + j;
        ASSERT_EQ(std::memcmp(&b[j], &y, sizeof y), 0) << "trial " << trial << " sample " << first + j;
      }
    }
  }
}

TEST(CellRandom, UniformsAreInsideTheOpenInterval) {
  // The three values fit k / 2^52 + 2^-53 with a 52-bit k whose high bits come from the second
  // word: 0x80000000 there gives one half. The added half step keeps 0 and 1 out, where the
  // inverse of an unbounded distribution would be infinite.
  EXPECT_EQ(model::CellRandom::unit(0, 0), 0x1p-53);
  EXPECT_EQ(model::CellRandom::unit(0xffffffff, 0xffffffff), 1.0 - 0x1p-53);
  EXPECT_EQ(model::CellRandom::unit(0, 0x80000000), 0.5 + 0x1p-53);
}

// ---------------------------------------------------------------- distributions

TEST(Distribution, NormalQuantileInvertsTheDistributionFunction) {
  EXPECT_NEAR(model::normalQuantile(0.975), 1.959963984540054, 1e-15);
  // A tolerance of zero: the median has to be exactly 0.
  EXPECT_NEAR(model::normalQuantile(0.5), 0.0, 0.0);
  EXPECT_NEAR(model::normalQuantile(1e-10), -6.361340902404056, 1e-13);
  for (double p : {1e-300, 1e-100, 1e-20, 1e-8, 1e-3, 0.02, 0.07, 0.2, 0.4, 0.5, 0.6, 0.93, 0.99, 0.999999}) {
    // Goes there and back through normalCdf. The ratio to p makes the test relative: at p = 1e-300
    // a plain difference would pass for almost any z in the tail.
    const double z = model::normalQuantile(p);
    // erfc itself is good to a few 1e-14 relative far in the tail.
    EXPECT_NEAR(model::normalCdf(z) / p, 1.0, p < 1e-20 ? 1e-12 : 1e-13) << p;
    // Only where 1 - p still carries p: at 1e-20 it is exactly 1. At 1e-8 its rounding already
    // moves p by up to about 5e-9 relative, hence the looser tolerance on z.
    if (p >= 1e-8) {
      EXPECT_NEAR(model::normalQuantile(1.0 - p), -z, 1e-9 * (1 + std::fabs(z))) << p;
    }
  }
}

TEST(Distribution, ParsesEveryFormAndRefusesMalformedOnes) {
  struct Good {
    const char* text;
    Parameter p;
    DistributionKind kind;
    double a, b, c;
  };
  // A distribution without spread has to come back as a plain Number, as normal:35:0 gives 35. The
  // limits of a range may touch the edge of an open domain: uniform:0:90 is a valid friction angle
  // although 0 and 90 alone are refused below.
  const Good good[] = {
      {"1700", Parameter::Density, DistributionKind::Number, 1700, 0, 0},
      {"-0", Parameter::Cohesion, DistributionKind::Number, 0, 0, 0},
      {"2.5e3", Parameter::Cohesion, DistributionKind::Number, 2500, 0, 0},
      {"uniform:30:40", Parameter::FrictionAngle, DistributionKind::Uniform, 30, 40, 0},
      {"uniform:0:90", Parameter::FrictionAngle, DistributionKind::Uniform, 0, 90, 0},
      {"uniform:35:35", Parameter::FrictionAngle, DistributionKind::Number, 35, 0, 0},
      {"triangular:0:500:3000", Parameter::Cohesion, DistributionKind::Triangular, 0, 500, 3000},
      {"triangular:2:2:2", Parameter::SoilDepth, DistributionKind::Number, 2, 0, 0},
      {"normal:1700:100", Parameter::Density, DistributionKind::Normal, 1700, 100, 0},
      {"normal:35:0", Parameter::FrictionAngle, DistributionKind::Number, 35, 0, 0},
      {"lognormal:10:4", Parameter::Transmissivity, DistributionKind::Lognormal, 10, 4, 0},
      {"lognormal:10:0", Parameter::Transmissivity, DistributionKind::Number, 10, 0, 0},
      {"gumbel:40:12", Parameter::Recharge, DistributionKind::Gumbel, 40, 12, 0},
      {"gumbel:40:0", Parameter::Recharge, DistributionKind::Number, 40, 0, 0},
      {"uniform:0:200", Parameter::Recharge, DistributionKind::Uniform, 0, 200, 0},
  };
  for (const Good& g : good) {
    const model::ParseResult r = model::parseDistribution(g.text, g.p);
    ASSERT_EQ(r.status, ParseStatus::Ok) << g.text << ": " << r.message;
    EXPECT_TRUE(r.message.empty());
    EXPECT_EQ(r.distribution.kind, g.kind) << g.text;
    EXPECT_EQ(r.distribution.a, g.a) << g.text;
    // For a Number only the value a is checked; b and c carry no meaning that the test relies on.
    if (g.kind != DistributionKind::Number) {
      EXPECT_EQ(r.distribution.b, g.b) << g.text;
      EXPECT_EQ(r.distribution.c, g.c) << g.text;
    }
  }

  struct Bad {
    const char* text;
    Parameter p;
    ParseStatus status;
    const char* says;  // a piece of the message
  };
  // NotADistribution is for text that is no number and does not start with a known name, which may
  // still be a path: "C:/soil/depth.tif" is split at its colon and "C" taken as the name.
  // Malformed is for a number or a known distribution with wrong contents. Names are
  // case-sensitive, as "Uniform" shows.
  const Bad bad[] = {
      {"", Parameter::Density, ParseStatus::NotADistribution, "neither a number nor a distribution"},
      {"dem.tif", Parameter::Density, ParseStatus::NotADistribution, "\"dem.tif\" is neither"},
      {"C:/soil/depth.tif", Parameter::SoilDepth, ParseStatus::NotADistribution, "\"C\" is not a distribution"},
      {"Uniform:1:2", Parameter::Cohesion, ParseStatus::NotADistribution, "not a distribution"},
      {"beta:1:2", Parameter::Recharge, ParseStatus::NotADistribution, "lognormal, gumbel)"},
      {"uniform:1", Parameter::Cohesion, ParseStatus::Malformed, "has 1 number where uniform:MIN:MAX has 2"},
      {"uniform:1:2:3", Parameter::Cohesion, ParseStatus::Malformed, "has 3 numbers where uniform:MIN:MAX has 2"},
      {"triangular:1:2", Parameter::Cohesion, ParseStatus::Malformed, "triangular:MIN:MODE:MAX has 3"},
      {"uniform:1:", Parameter::Cohesion, ParseStatus::Malformed, "\"\" in \"uniform:1:\" is not a number"},
      {"uniform:a:2", Parameter::Cohesion, ParseStatus::Malformed, "\"a\" in \"uniform:a:2\" is not a number"},
      {"uniform:1,5:2", Parameter::Cohesion, ParseStatus::Malformed, "\"1,5\""},
      {"uniform:1:inf", Parameter::Cohesion, ParseStatus::Malformed, "not a finite number"},
      {"nan", Parameter::Cohesion, ParseStatus::Malformed, "not a finite number"},
      {"uniform:5:2", Parameter::Cohesion, ParseStatus::Malformed, "needs MIN <= MAX"},
      {"triangular:1:5:4", Parameter::Cohesion, ParseStatus::Malformed, "needs MIN <= MODE <= MAX"},
      {"uniform:-1:5", Parameter::Cohesion, ParseStatus::Malformed, "must lie in the domain (>= 0 N/m2)"},
      {"uniform:30:95", Parameter::FrictionAngle, ParseStatus::Malformed, "between 0 and 90 degrees"},
      {"0", Parameter::FrictionAngle, ParseStatus::Malformed, "0 lies outside the domain"},
      {"90", Parameter::FrictionAngle, ParseStatus::Malformed, "90 lies outside the domain"},
      {"-1", Parameter::Density, ParseStatus::Malformed, "density: -1 lies outside the domain (> 0 kg/m3)"},
      {"uniform:0:0", Parameter::SoilDepth, ParseStatus::Malformed, "soil depth: 0 lies outside"},
      {"-3", Parameter::Recharge, ParseStatus::Malformed, "recharge: -3 lies outside the domain (>= 0 mm/day)"},
      {"normal:1700:-1", Parameter::Density, ParseStatus::Malformed, "needs SD >= 0"},
      {"lognormal:0:1", Parameter::Transmissivity, ParseStatus::Malformed, "needs MEAN > 0"},
      {"lognormal:-2:1", Parameter::Transmissivity, ParseStatus::Malformed, "needs MEAN > 0"},
      {"normal:-100:1", Parameter::Cohesion, ParseStatus::Malformed, "almost no probability in the domain"},
      {"gumbel:40:10", Parameter::Cohesion, ParseStatus::Malformed, "annual maximum recharge only"},
      {"gumbel:40:-1", Parameter::Recharge, ParseStatus::Malformed, "needs SCALE >= 0"},
      {"gumbel:-500:1", Parameter::Recharge, ParseStatus::Malformed, "almost no probability"},
  };
  for (const Bad& b : bad) {
    const model::ParseResult r = model::parseDistribution(b.text, b.p);
    EXPECT_EQ(r.status, b.status) << b.text << ": " << r.message;
    EXPECT_NE(r.message.find(b.says), std::string::npos) << b.text << ": " << r.message;
    // rfind from position 0 can match only at the start, so this asks that the message begin with
    // the parameter's name.
    EXPECT_EQ(r.message.rfind(model::parameterName(b.p), 0), 0u) << r.message;
  }
}

TEST(Distribution, SurvivalAndDrawsAgreeWithClosedForms) {
  struct Case {
    const char* text;
    Parameter p;
    // Both bounds are exclusive, as the checks on the draws below use strict comparisons.
    double lo, hi;                      // every draw inside
    double (*survival)(double);         // of the truncated distribution, written out here
    // These are the moments before the distribution is cut to the parameter's domain: normal:20:15
    // loses its part below 0 as a recharge, yet mean() has to stay 20 and sd() 15.
    double mean, sd;                    // as given
  };
  const Case cases[] = {
      {"uniform:20:80", Parameter::Recharge, 20, 80, [](double x) { return x <= 20 ? 1.0 : x >= 80 ? 0.0 : (80 - x) / 60; },
       50, 60 / std::sqrt(12.0)},
      {"triangular:10:30:100", Parameter::Recharge, 10, 100,
       [](double x) {
         if (x <= 10) return 1.0;
         if (x >= 100) return 0.0;
         // The two branches meet at the mode: at 30 the left one gives 1 - 400 / 1800 = 0.778 and
         // the right one 4900 / 6300 = 0.778.
         return x < 30 ? 1 - (x - 10) * (x - 10) / (90.0 * 20) : (100 - x) * (100 - x) / (90.0 * 70);
       },
       140 / 3.0, std::sqrt((100 + 900 + 10000 - 300 - 1000 - 3000) / 18.0)},
      {"normal:20:15", Parameter::Recharge, 0, kInf,
       [](double x) {
         // A negative recharge is outside the domain, so the mass below 0 is dropped and the rest,
         // about 0.909, is scaled up to 1.
         const double all = 0.5 * std::erfc(-20 / 15.0 / std::sqrt(2.0));  // P(X >= 0)
         return x <= 0 ? 1.0 : 0.5 * std::erfc((x - 20) / 15.0 / std::sqrt(2.0)) / all;
       },
       20, 15},
      {"lognormal:30:20", Parameter::Recharge, 0, kInf,
       [](double x) {
         // The text gives the mean and standard deviation of the variable itself, while the
         // formula needs those of its logarithm. For 30 and 20, s2 = ln(1 + 4/9) = 0.368 and mu =
         // 3.401 - 0.184 = 3.217.
         const double s2 = std::log(1 + (20.0 / 30) * (20.0 / 30)), mu = std::log(30.0) - s2 / 2;
         return x <= 0 ? 1.0 : 0.5 * std::erfc((std::log(x) - mu) / std::sqrt(s2) / std::sqrt(2.0));
       },
       30, 20},
      {"gumbel:10:8", Parameter::Recharge, 0, kInf,
       [](double x) {
         // The two numbers of a Gumbel are its mode and scale, not its moments: for 10 and 8 the
         // mean is about 14.6. The share above 0 that the cut keeps is about 0.970.
         const double above0 = 1 - std::exp(-std::exp(10 / 8.0));
         return x <= 0 ? 1.0 : (1 - std::exp(-std::exp(-(x - 10) / 8))) / above0;
       },
       10 + 0.5772156649015329 * 8, 3.141592653589793 * 8 / std::sqrt(6.0)},
      {"normal:80:20", Parameter::FrictionAngle, 0, 90,
       [](double x) {
         auto upper = [](double z) { return 0.5 * std::erfc(z / std::sqrt(2.0)); };
         // The domain's ends in standard deviations from the mean: (0 - 80) / 20 = -4 and (90 -
         // 80) / 20 = 0.5. This case is cut on both sides, and the upper cut removes about 31
         // percent of the mass.
         const double lo = upper(-4), hi = upper(0.5);
         return x <= 0 ? 1.0 : x >= 90 ? 0.0 : (upper((x - 80) / 20) - hi) / (lo - hi);
       },
       80, 20},
  };
  for (const Case& c : cases) {
    const model::Sampler s(parsed(c.text, c.p), c.p);
    EXPECT_NEAR(s.mean(), c.mean, 1e-12 * c.mean) << c.text;
    EXPECT_NEAR(s.sd(), c.sd, 1e-12 * c.sd) << c.text;
    // The engine meets both ends: an infinite critical rainfall must give probability 0, and
    // anything below the domain probability 1.
    EXPECT_EQ(s.survival(kInf), 0.0);
    EXPECT_EQ(s.survival(-1.0), 1.0);
    for (double x : {0.5, 5.0, 15.0, 25.0, 33.3, 60.0, 85.0, 95.0, 150.0}) {
      EXPECT_NEAR(s.survival(x), c.survival(x), 1e-12) << c.text << " at " << x;
    }
    // Inverse-CDF sampling: the draw at u leaves 1 - u of the mass above it.
    for (double u : {1e-12, 0.001, 0.1, 0.25, 0.5, 0.75, 0.9, 0.999, 1 - 1e-12}) {
      const double x = s.draw(u);
      // Strict on both sides even for u within 1e-12 of the ends: a friction angle of exactly 0 or
      // 90 degrees is outside the domain the parser allows.
      EXPECT_GT(x, c.lo) << c.text;
      EXPECT_LT(x, c.hi) << c.text;
      EXPECT_NEAR(s.survival(x), 1 - u, 1e-9) << c.text << " at u " << u;
    }
  }
}

// ---------------------------------------------------------------- the engine

// Slope (radians) and area of a random terrain of cells, some nodata.
struct Terrain {
  std::int64_t ncols = 0, nrows = 0;
  // Stored row after row, so the cell in row r and column c is at r * ncols + c.
  std::vector<double> slope, area;
};

// Slope and area lose about 5 percent of their cells each, independently, so close to one cell in
// ten is nodata in at least one of them. The area is spread evenly in its logarithm, from 1 to
// about 3160, so that small and large values are equally well covered.
Terrain randomTerrain(std::mt19937& rng, std::int64_t ncols, std::int64_t nrows) {
  Terrain t;
  t.ncols = ncols;
  t.nrows = nrows;
  std::uniform_real_distribution<double> angle(0.0, 1.0), logArea(0.0, 3.5), any(0.0, 1.0);
  for (std::int64_t k = 0; k < ncols * nrows; ++k) {
    t.slope.push_back(any(rng) < 0.05 ? kNodata : angle(rng));
    t.area.push_back(any(rng) < 0.05 ? kNodata : std::pow(10.0, logArea(rng)));
  }
  return t;
}

// Only pointers are taken, so the terrain has to outlive the inputs and its vectors must not be
// resized meanwhile. The row and column offsets stay at their defaults; a test that runs part of a
// grid sets them itself.
model::ProbabilityInputs inputsOf(const Terrain& t) {
  model::ProbabilityInputs in;
  in.slope = t.slope.data();
  in.area = t.area.data();
  in.nodata = kNodata;
  in.ncols = t.ncols;
  in.nrows = t.nrows;
  return in;
}

// A method fills only the grids it has: reliability stays empty after Monte Carlo, and saturation,
// wetness and quantiles after the first-order method. The quantiles hold one grid for each
// percentage asked for, in the same order.
struct Results {
  std::vector<double> failure, saturation, wetness, reliability;
  std::vector<std::vector<double>> quantiles;
};

// Runs the engine on all cells and hands back its grids. Widest goes through the ordinary call,
// any other choice through the one that forces a given copy of the sample loop, so both entries
// are exercised.
Results monteCarlo(const model::ProbabilityInputs& in, const model::ProbabilityModel& m, model::MonteCarloOptions o,
                   model::SampleLanes lanes = model::SampleLanes::Widest) {
  const std::size_t n = static_cast<std::size_t>(in.ncols * in.nrows);
  Results r;
  // Prefilled with 0.5 so that a cell the engine left unwritten shows up against an expected
  // nodata, 0 or 1.
  r.failure.assign(n, 0.5);
  r.saturation.assign(n, 0.5);
  r.wetness.assign(n, 0.5);
  // All grids are made before their addresses are handed out below; growing the outer vector
  // afterwards could invalidate them.
  r.quantiles.assign(o.quantiles.size(), std::vector<double>(n, 0.5));
  model::ProbabilityOutputs out;
  out.failure = r.failure.data();
  out.saturation = r.saturation.data();
  out.wetness = r.wetness.data();
  for (auto& q : r.quantiles) out.quantiles.push_back(q.data());
  const model::ProbabilityCheck c = lanes == model::SampleLanes::Widest
                                        ? model::monteCarloProbability(in, m, o, out)
                                        : model::monteCarloProbabilityOn(lanes, in, m, o, out);
  EXPECT_TRUE(c.ok) << c.message;
  return r;
}

// Asks only for the failure probability and the reliability index, the two outputs the tests read
// from this method.
Results fosm(const model::ProbabilityInputs& in, const model::ProbabilityModel& m) {
  const std::size_t n = static_cast<std::size_t>(in.ncols * in.nrows);
  Results r;
  r.failure.assign(n, 0.5);
  r.reliability.assign(n, 0.5);
  model::ProbabilityOutputs out;
  out.failure = r.failure.data();
  out.reliability = r.reliability.data();
  const model::ProbabilityCheck c = model::fosmProbability(in, m, out);
  EXPECT_TRUE(c.ok) << c.message;
  return r;
}

// The deterministic grids of the same cells: log10(q/T) and the critical rainfall (mm/day).
struct Deterministic {
  std::vector<double> logQoverT, rainfall;
};

// Runs the grid functions that the probabilities are checked against. The cohesionless branch
// leaves depth and cohesion out, so callers pass 0 for them. With T = 1 the rainfall is the
// critical one per unit of transmissivity.
Deterministic deterministic(const Terrain& t, double density, double phi, double depth, double cohesion, double T,
                            bool cohesive) {
  // Four layers: 0 the slope, 1 the area, 2 log10(q/T) and 3 the critical rainfall.
  Grid g(static_cast<int>(t.ncols), static_cast<int>(t.nrows), 0.0, 0.0, 1.0, kNodata, 4);
  std::copy(t.slope.begin(), t.slope.end(), g.data(0));
  std::copy(t.area.begin(), t.area.end(), g.data(1));
  if (cohesive)
    computeQoverTCohesive(g, 0, 1, 2, 0, density, phi, depth, cohesion, 0);
  else
    computeQoverT(g, 0, 1, 2, 0, density, phi, 0);
  // Reads layer 2 and writes layer 3, so it has to come after the q/T of either model.
  model::computeCriticalRainfall(g, 2, 3, model::SoilProperty::number(T));
  Deterministic d;
  d.logQoverT.assign(g.data(2), g.data(2) + g.cellCount());
  d.rainfall.assign(g.data(3), g.data(3) + g.cellCount());
  return d;
}

// Stricter than == on the elements: 0 and -0 count as different, and a NaN equals itself when its
// bits agree.
bool sameBytes(const std::vector<double>& a, const std::vector<double>& b) {
  // memcmp may not be given the null data of an empty vector, even for no bytes.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// The number of quantile grids is compared first, because the loop below indexes both sides with
// the count of a.
bool sameBytes(const Results& a, const Results& b) {
  if (!sameBytes(a.failure, b.failure) || !sameBytes(a.saturation, b.saturation) || !sameBytes(a.wetness, b.wetness) ||
      !sameBytes(a.reliability, b.reliability) || a.quantiles.size() != b.quantiles.size())
    return false;
  for (std::size_t j = 0; j < a.quantiles.size(); ++j)
    if (!sameBytes(a.quantiles[j], b.quantiles[j])) return false;
  return true;
}

// The Monte Carlo estimates against their exact values: at four standard
// deviations a correct engine misses now and then by chance, so these draw from a
// fixed seed by default (TERRASTAB_TEST_SEED tries any other).
constexpr unsigned kStatisticalSeed = 20261217;

// With the soil fixed, a cell has one critical rainfall q_c and its probability of failure is P(R
// >= q_c), which the engine has to give to 1e-15. The same model with a barely random friction
// angle has to agree within the sampling error.
TEST(Probability, RechargeAloneGivesTheExactProbabilityAndMonteCarloAgreesWithIt) {
  const testutil::Seed seed(kStatisticalSeed);
  std::mt19937 rng(seed);
  const Terrain t = randomTerrain(rng, 23, 17);
  const model::ProbabilityInputs in = inputsOf(t);
  const double density = 1800, phi = 33, depth = 1.2, cohesion = 1500, T = 6;
  const Deterministic d = deterministic(t, density, phi, depth, cohesion, T, true);

  struct Recharge {
    const char* text;
    double (*survival)(double);  // P(R >= q), written out here
  };
  const Recharge recharges[] = {
      {"uniform:5:120", [](double q) { return q <= 5 ? 1.0 : q >= 120 ? 0.0 : (120 - q) / 115; }},
      {"gumbel:40:25",
       [](double q) {
         const double above0 = 1 - std::exp(-std::exp(40 / 25.0));
         // With expm1 a tiny tail keeps its digits: for an inner exponential of 1e-18, 1 -
         // exp(-1e-18) would round to 0.
         return q <= 0 ? 1.0 : q == kInf ? 0.0 : -std::expm1(-std::exp(-(q - 40) / 25)) / above0;
       }},
  };
  for (const Recharge& rc : recharges) {
    SCOPED_TRACE(rc.text);
    model::ProbabilityModel m;
    m.density = Distribution::number(density);
    m.frictionAngle = Distribution::number(phi);
    m.soilDepth = Distribution::number(depth);
    m.cohesion = Distribution::number(cohesion);
    m.transmissivity = Distribution::number(T);
    m.recharge = parsed(rc.text, Parameter::Recharge);
    model::MonteCarloOptions o;
    o.samples = 2000;
    o.seed = seed;
    // The soil is fixed, so all samples share one critical rainfall and the median has to be
    // exactly the deterministic value.
    o.quantiles = {50};
    const Results exact = monteCarlo(in, m, o);

    // A random input of no practical effect sends the run down the sampling loop.
    m.frictionAngle = parsed("uniform:32.9999999999:33.0000000001", Parameter::FrictionAngle);
    // The range is 2e-10 degrees wide: too narrow to move the probability noticeably, but not
    // zero, so the parser keeps it as a Uniform instead of reducing it to a Number.
    const Results sampled = monteCarlo(in, m, o);

    const model::Sampler recharge(m.recharge, Parameter::Recharge);
    const double n = static_cast<double>(o.samples);
    int counted = 0;
    for (std::size_t k = 0; k < t.slope.size(); ++k) {
      // The deterministic grid decides which cells are missing; both runs have to mark the same
      // ones.
      if (d.rainfall[k] == kNodata) {
        EXPECT_EQ(exact.failure[k], kNodata);
        EXPECT_EQ(sampled.failure[k], kNodata);
        continue;
      }
      const double p = rc.survival(d.rainfall[k]);
      EXPECT_NEAR(exact.failure[k], p, 1e-15) << "cell " << k;
      EXPECT_EQ(exact.quantiles[0][k], d.rainfall[k]) << "cell " << k;
      // Four standard deviations of a proportion counted in n samples, plus one sample. For p =
      // 0.5 and n = 2000 that is 4 * 0.0112 + 0.0005 = 0.045. The extra 1 / n keeps the bound
      // above zero when p is 0 or 1.
      const double tolerance = 4 * std::sqrt(p * (1 - p) / n) + 1 / n;
      EXPECT_NEAR(sampled.failure[k], p, tolerance) << "cell " << k;

      // The recharge drawn by the engine's random numbers, counted: a plain
      // Monte Carlo estimate of the same probability. Each such comparison fails
      // by chance once in about 16,000 (a two-sided 4-sigma bound), so only the
      // first cells are counted, to keep false alarms rare.
      if (++counted <= 30) {
        // Turns the index back into row and column, because the random numbers are keyed by the
        // cell's place and not by its index.
        const std::size_t r = k / static_cast<std::size_t>(t.ncols), c = k % static_cast<std::size_t>(t.ncols);
        const model::CellRandom random(o.seed, r, c);
        double hits = 0;
        for (std::uint32_t i = 0; i < o.samples; ++i) {
          double u0, u1;
          random.pair(i, 2, u0, u1);
          // The second number of pair 2 is the one that draws the recharge; u0 is not needed. A
          // draw equal to the critical rainfall counts as failure, as everywhere in these tests.
          hits += recharge.draw(u1) >= d.rainfall[k] ? 1 : 0;
        }
        EXPECT_NEAR(hits / n, p, tolerance) << "cell " << k;
      }

      // Saturation, exact; the wetness, sampled, against its integral.
      const double qsat = (T * (std::sin(t.slope[k]) / t.area[k])) * 1000.0;
      EXPECT_NEAR(exact.saturation[k], rc.survival(qsat), 1e-15) << "cell " << k;
      double integral = 0;  // E[min(R, qsat)] = integral of P(R >= x) over [0, qsat]
      const int steps = 4000;
      // Cells of small area saturate only at a huge recharge. Beyond 2000 mm/day both
      // distributions have practically nothing left, so stopping there keeps the steps at 0.5
      // mm/day or finer without changing the integral.
      const double upper = std::min(qsat, 2000.0);
      for (int s = 0; s < steps; ++s) {
        const double x0 = upper * s / steps, x1 = upper * (s + 1) / steps;
        // Simpson's rule on one step, with weights 1, 4 and 1 over 6.
        integral += (x1 - x0) * (rc.survival(x0) + 4 * rc.survival((x0 + x1) / 2) + rc.survival(x1)) / 6;
      }
      // Dividing by qsat turns E[min(R, qsat)] into the mean wetness. A wetness lies between 0 and
      // 1, so its standard deviation is at most 0.5, and four standard errors are at most 4 * 0.5
      // / sqrt(n) = 2 / sqrt(n).
      EXPECT_NEAR(exact.wetness[k], integral / qsat, 2.0 / std::sqrt(n) + 1 / n) << "cell " << k;
    }
  }
}

// q_c of the cohesive model written out plainly: q_c = T (sin t / a) (rs / tan phi)
// (k + tan phi - tan t) in mm/day, with k = C / (cos^2 t rho_s g z), 0 when that is
// not positive and +inf above the saturating recharge.
double plainCriticalRainfall(double theta, double a, double rho, double phiDeg, double z, double c, double T) {
  const double tanPhi = std::tan(phiDeg * kD);
  const double k = c / (std::cos(theta) * std::cos(theta) * rho * 9.81 * z);
  // The factors after the area are the critical share of the saturating recharge. Without
  // cohesion, with rho = 2000, tan phi = 0.7 and tan t = 0.42, that share is 2 * 0.28 / 0.7 = 0.8.
  const double q = 1000 * T * std::sin(theta) / a * (rho / 1000) * (k + tanPhi - std::tan(theta)) / tanPhi;
  if (q <= 0) return 0;
  // More recharge than this only runs off over a saturated cell and raises the wetness no further,
  // so such a cell does not fail at any recharge.
  if (q > 1000 * T * std::sin(theta) / a) return kInf;
  return q;
}

TEST(Probability, CohesionAndRechargeAgreeWithANumericalIntegration) {
  const testutil::Seed seed(kStatisticalSeed);
  std::mt19937 rng(seed);
  // Few cells: each comparison fails by chance once in about 16,000.
  const Terrain t = randomTerrain(rng, 6, 5);
  const model::ProbabilityInputs in = inputsOf(t);
  // cMax, rMin and rMax repeat the limits in the uniform texts below and have to change together
  // with them.
  const double rho = 1650, phi = 30, z = 1.5, T = 4, cMax = 6000, rMin = 0, rMax = 150;
  model::ProbabilityModel m;
  m.density = Distribution::number(rho);
  m.frictionAngle = Distribution::number(phi);
  m.soilDepth = Distribution::number(z);
  m.cohesion = parsed("uniform:0:6000", Parameter::Cohesion);
  m.transmissivity = Distribution::number(T);
  m.recharge = parsed("uniform:0:150", Parameter::Recharge);
  model::MonteCarloOptions o;
  o.samples = 4000;
  o.seed = seed;
  const Results mc = monteCarlo(in, m, o);
  const double n = static_cast<double>(o.samples);
  int checked = 0;
  for (std::size_t k = 0; k < t.slope.size(); ++k) {
    // Here nodata is read from the inputs themselves, since this test runs no deterministic grid:
    // either one missing makes the cell missing.
    if (t.slope[k] == kNodata || t.area[k] == kNodata) {
      EXPECT_EQ(mc.failure[k], kNodata);
      continue;
    }
    // P = (1 / cMax) * integral over c of P(R >= q_c(c)), by composite Simpson.
    auto integrand = [&](double c) {
      // The two special values need no branch of their own: a critical rainfall of 0 gives
      // probability 1 and an infinite one gives 0.
      const double q = plainCriticalRainfall(t.slope[k], t.area[k], rho, phi, z, c, T);
      return q <= rMin ? 1.0 : q >= rMax ? 0.0 : (rMax - q) / (rMax - rMin);
    };
    // The integrand can jump where the critical rainfall becomes infinite, and Simpson's rule is
    // coarse there. The step with the jump is 1 / 20000 of the range, so its error stays well
    // below the smallest tolerance, 1 / 4000.
    const int steps = 20000;
    double integral = 0;
    for (int s = 0; s < steps; ++s) {
      const double c0 = cMax * s / steps, c1 = cMax * (s + 1) / steps;
      integral += (c1 - c0) * (integrand(c0) + 4 * integrand((c0 + c1) / 2) + integrand(c1)) / 6;
    }
    const double p = integral / cMax;
    EXPECT_NEAR(mc.failure[k], p, 4 * std::sqrt(p * (1 - p) / n) + 1 / n) << "cell " << k;
    ++checked;
  }
  // Guards against a terrain of nodata only, on which the loop would pass without comparing
  // anything.
  EXPECT_GT(checked, 0);
}

TEST(Probability, FirstOrderMethodMatchesAHandCalculation) {
  // One cell: slope 0.6 rad, area 40 m; cohesive model.
  const double theta = 0.6, a = 40;
  const std::vector<double> slope{theta}, area{a};
  model::ProbabilityInputs in;
  in.slope = slope.data();
  in.area = area.data();
  in.ncols = in.nrows = 1;
  model::ProbabilityModel m;
  m.density = parsed("normal:1700:80", Parameter::Density);
  m.frictionAngle = parsed("uniform:30:40", Parameter::FrictionAngle);
  m.soilDepth = parsed("triangular:0.5:1:2", Parameter::SoilDepth);
  m.cohesion = parsed("normal:3000:900", Parameter::Cohesion);
  m.transmissivity = parsed("lognormal:5:2", Parameter::Transmissivity);
  m.recharge = parsed("gumbel:30:10", Parameter::Recharge);
  const Results r = fosm(in, m);

  // By hand: g = C / (cos^2 t rho g z) + tan(phi) (1 - (1000 / rho) W) - tan t,
  // W = R a / (1000 T sin t) below saturation; the derivatives written out.
  const double rho = 1700, sRho = 80, phiDeg = 35, sPhi = 10 / std::sqrt(12.0), z = 3.5 / 3,
               sZ = std::sqrt((0.25 + 1 + 4 - 0.5 - 1 - 2) / 18), c = 3000, sC = 900, T = 5, sT = 2,
               R = 30 + 0.5772156649015329 * 10, sR = 3.141592653589793 * 10 / std::sqrt(6.0);
  // The moments above follow from the texts: uniform:30:40 has mean 35 and standard deviation 10 /
  // sqrt(12) = 2.89, and triangular:0.5:1:2 has mean 3.5 / 3 and variance 1.75 / 18. The
  // lognormal's two numbers already are its moments, and the Gumbel's have to be converted.
  const double cos2 = std::cos(theta) * std::cos(theta), tanPhi = std::tan(phiDeg * kD);
  const double W = R * a / (1000 * T * std::sin(theta));
  // The derivatives below hold only under saturation. W is about 35.8 * 40 / (5000 * 0.565) = 0.51
  // here; changed inputs that bring it to 1 would make the hand calculation meaningless, so the
  // test stops.
  ASSERT_LT(W, 1.0);
  const double g = c / (cos2 * rho * 9.81 * z) + tanPhi * (1 - 1000 / rho * W) - std::tan(theta);
  const double dC = 1 / (cos2 * rho * 9.81 * z);
  const double dZ = -c / (cos2 * rho * 9.81 * z * z);
  // The density enters twice, in the cohesion term and in the uplift of the water, with opposite
  // signs.
  const double dRho = -c / (cos2 * rho * rho * 9.81 * z) + tanPhi * 1000 * W / (rho * rho);
  // The factor kD comes from the chain rule: the friction angle and its standard deviation are in
  // degrees, the tangent's argument in radians.
  const double dPhi = kD / (std::cos(phiDeg * kD) * std::cos(phiDeg * kD)) * (1 - 1000 / rho * W);
  // W is proportional to R and to 1 / T, so its derivatives are W / R and -W / T. More recharge
  // lowers g, and more transmissivity raises it.
  const double dR = -tanPhi * 1000 / rho * W / R;
  const double dT = tanPhi * 1000 / rho * W / T;
  // The inputs are taken as independent, so the squares of derivative times standard deviation
  // simply add up, without cross terms.
  const double sg = std::sqrt(std::pow(dC * sC, 2) + std::pow(dZ * sZ, 2) + std::pow(dRho * sRho, 2) +
                              std::pow(dPhi * sPhi, 2) + std::pow(dR * sR, 2) + std::pow(dT * sT, 2));
  const double beta = g / sg;
  EXPECT_NEAR(r.reliability[0], beta, 1e-6 * std::fabs(beta));
  // Failure is g <= 0 with g taken as normal, hence P = Phi(-beta), written here with erfc.
  EXPECT_NEAR(r.failure[0], 0.5 * std::erfc(beta / std::sqrt(2.0)), 1e-7);
  EXPECT_GT(r.failure[0], 0.0);
  EXPECT_LT(r.failure[0], 1.0);

  // The cohesionless model leaves cohesion and depth out.
  m.cohesive = false;
  const Results cl = fosm(in, m);
  // Without the cohesion term g loses its dependence on c and z, and the density is left only in
  // the uplift. The derivatives for phi, R and T do not change and are used again below.
  const double g0 = tanPhi * (1 - 1000 / rho * W) - std::tan(theta);
  const double dRho0 = tanPhi * 1000 * W / (rho * rho);
  const double s0 = std::sqrt(std::pow(dRho0 * sRho, 2) + std::pow(dPhi * sPhi, 2) + std::pow(dR * sR, 2) +
                              std::pow(dT * sT, 2));
  EXPECT_NEAR(cl.reliability[0], g0 / s0, 1e-6 * std::fabs(g0 / s0));

  // A cell saturated at the mean recharge, the soil fixed: g does not feel the
  // recharge there, so the answer is the cell model's P(R >= q_c), and beta gives
  // it back. Slope 0.5 rad, T = 1, area such that saturation comes at 50 mm/day.
  const std::vector<double> steep{0.5}, small{std::sin(0.5) * 1000 / 50};
  // Points the same inputs at the new cell; m and its results are not used from here on.
  in.slope = steep.data();
  in.area = small.data();
  // The soil is left at the model's defaults. The deterministic call below passes 1700, 35 and T =
  // 1 for it, so the comparison holds only while the defaults are these.
  model::ProbabilityModel wet;
  wet.cohesive = false;
  wet.recharge = parsed("uniform:0:200", Parameter::Recharge);
  const Results saturated = fosm(in, wet);
  const Deterministic d = deterministic({1, 1, steep, small}, 1700, 35, 0, 0, 1.0, false);
  // Both limits are needed: at 0 the cell would always fail and beyond 50 never, and neither would
  // test P(R >= q_c). The value is about 18.7, which gives p = 0.907 and a beta of about -1.32,
  // negative because failure is the likelier outcome.
  ASSERT_GT(d.rainfall[0], 0.0);
  ASSERT_LT(d.rainfall[0], 50.0);
  const double p = (200 - d.rainfall[0]) / 200;
  EXPECT_DOUBLE_EQ(saturated.failure[0], p);
  EXPECT_DOUBLE_EQ(saturated.reliability[0], -model::normalQuantile(p));
}

// Takes every input without spread, so that each sample is the same. Both methods then have to
// give a plain 0 or 1 that agrees with the deterministic critical rainfall, cell by cell and
// without tolerance.
TEST(Probability, DegenerateDistributionsGiveTheDeterministicAnswer) {
  const testutil::Seed seed;
  std::mt19937 rng(seed);
  const Terrain t = randomTerrain(rng, 31, 19);
  const model::ProbabilityInputs in = inputsOf(t);
  for (bool cohesive : {true, false}) {
    for (double recharge : {0.0, 12.5, 80.0}) {
      SCOPED_TRACE(testing::Message() << (cohesive ? "cohesive" : "cohesionless") << ", recharge " << recharge);
      const Deterministic d = deterministic(t, 1750, 34, 1.3, 2200, 3.5, cohesive);
      model::ProbabilityModel m;
      m.cohesive = cohesive;
      // The soil inputs are written in different forms without spread on purpose: the parser has
      // to reduce each to a plain number before the engine sees it.
      m.density = parsed("normal:1750:0", Parameter::Density);
      m.frictionAngle = parsed("uniform:34:34", Parameter::FrictionAngle);
      m.soilDepth = parsed("triangular:1.3:1.3:1.3", Parameter::SoilDepth);
      m.cohesion = parsed("lognormal:2200:0", Parameter::Cohesion);
      m.transmissivity = parsed("3.5", Parameter::Transmissivity);
      m.recharge = Distribution::number(recharge);
      model::MonteCarloOptions o;
      // A few samples are enough, as they are all alike.
      o.samples = 7;
      o.seed = seed;
      // The lowest, middle and highest value all have to be the one critical rainfall, also where
      // it is infinite.
      o.quantiles = {0, 50, 100};
      const Results mc = monteCarlo(in, m, o);
      const Results fo = fosm(in, m);
      int unstable = 0, stable = 0;
      for (std::size_t k = 0; k < t.slope.size(); ++k) {
        if (d.rainfall[k] == kNodata) {
          EXPECT_EQ(mc.failure[k], kNodata);
          EXPECT_EQ(fo.failure[k], kNodata);
          EXPECT_EQ(mc.quantiles[1][k], kNodata);
          continue;
        }
        // Equality counts as failure. That matters for a recharge of 0: a cell with critical
        // rainfall 0 is unstable when dry and has to give 1.
        const double expected = recharge >= d.rainfall[k] ? 1.0 : 0.0;
        EXPECT_EQ(mc.failure[k], expected) << "cell " << k;
        EXPECT_EQ(fo.failure[k], expected) << "cell " << k;
        // With no variance the index g / sd has no finite value; the infinite one keeps the sign
        // of the margin, so that Phi(-beta) is still exactly 0 or 1.
        EXPECT_EQ(fo.reliability[k], expected == 1.0 ? -kInf : kInf) << "cell " << k;
        for (const auto& q : mc.quantiles) EXPECT_EQ(q[k], d.rainfall[k]) << "cell " << k;
        // Classes 0 and 6 are the ends of the scale, where the answer does not depend on the
        // recharge: the first has to fail even at 0 and the last to hold even at 80 mm/day.
        const int cls = model::stabilityClass(d.logQoverT[k]);
        if (cls == 0) {
          ++unstable;
          EXPECT_EQ(mc.failure[k], 1.0);
        }
        if (cls == 6) {
          ++stable;
          EXPECT_EQ(mc.failure[k], 0.0);
        }
        // The next checks are exact, so the order of the operations matters: grouping the factors
        // differently could change the last bit.
        const double qsat = (3.5 * (std::sin(t.slope[k]) / t.area[k])) * 1000.0;
        EXPECT_EQ(mc.saturation[k], recharge >= qsat ? 1.0 : 0.0);
        EXPECT_EQ(mc.wetness[k], recharge >= qsat ? 1.0 : recharge / qsat);
      }
      // At least one cell of an end class has to occur, or the two checks above would never have
      // run.
      EXPECT_GT(unstable + stable, 0);
    }
  }
}

// Despite the name, all six inputs have a spread, and together they use each of the five families.
// No input is fixed, so a run cannot fall back on the exact answer for a random recharge alone.
model::ProbabilityModel fourRandomInputs() {
  model::ProbabilityModel m;
  m.density = parsed("normal:1700:120", Parameter::Density);
  m.frictionAngle = parsed("triangular:25:33:42", Parameter::FrictionAngle);
  m.soilDepth = parsed("uniform:0.5:2", Parameter::SoilDepth);
  m.cohesion = parsed("lognormal:2000:1500", Parameter::Cohesion);
  m.transmissivity = parsed("uniform:2:20", Parameter::Transmissivity);
  m.recharge = parsed("gumbel:40:15", Parameter::Recharge);
  return m;
}

TEST(Probability, SameBytesForAnyThreadsAndStripesAndNeighbours) {
  const testutil::Seed seed;
  std::mt19937 rng(seed);
  const Terrain t = randomTerrain(rng, 37, 29);
  const model::ProbabilityInputs in = inputsOf(t);
  const model::ProbabilityModel m = fourRandomInputs();
  model::MonteCarloOptions o;
  o.samples = 300;
  // The test's seed goes into the upper half and a constant into the lower one, so that both
  // 32-bit halves of the key take part.
  o.seed = (std::uint64_t{seed} << 32) | 12345u;
  o.quantiles = {5, 50, 95};

  // The thread count holds only while the scope lives, so the run has to happen inside this
  // function, before the scope is destroyed.
  auto withThreads = [&](unsigned threads) {
    runscope::Hooks hooks;
    hooks.threads = threads;
    const runscope::Scope scope(hooks);
    return monteCarlo(in, m, o);
  };
  const Results one = withThreads(1);
  const Results two = withThreads(2);
  EXPECT_TRUE(sameBytes(one, two));

  // Two stripes of rows with their offsets in the whole grid.
  const std::int64_t split = 11;
  // The number of cells in the rows above the split: the top keeps the cells before it and the
  // bottom those from it on.
  const std::size_t cut = static_cast<std::size_t>(split * t.ncols);
  Terrain top = t, bottom = t;
  top.nrows = split;
  top.slope.resize(cut);
  top.area.resize(cut);
  bottom.nrows = t.nrows - split;
  bottom.slope.erase(bottom.slope.begin(), bottom.slope.begin() + static_cast<std::ptrdiff_t>(cut));
  bottom.area.erase(bottom.area.begin(), bottom.area.begin() + static_cast<std::ptrdiff_t>(cut));
  model::ProbabilityInputs bottomIn = inputsOf(bottom);
  // Tells the engine that row 0 of this stripe is row 11 of the whole grid. The random numbers are
  // keyed by the row in the whole grid, which is what makes the joined stripes equal to the single
  // run.
  bottomIn.rowOffset = split;
  const Results a = monteCarlo(inputsOf(top), m, o), b = monteCarlo(bottomIn, m, o);
  Results joined = a;
  // Rows are stored one after another, so putting the bottom behind the top gives the grid in its
  // original order.
  auto append = [](std::vector<double>& x, const std::vector<double>& y) { x.insert(x.end(), y.begin(), y.end()); };
  append(joined.failure, b.failure);
  append(joined.saturation, b.saturation);
  append(joined.wetness, b.wetness);
  for (std::size_t j = 0; j < joined.quantiles.size(); ++j) append(joined.quantiles[j], b.quantiles[j]);
  EXPECT_TRUE(sameBytes(one, joined));

  // Without the offset the bottom stripe draws other numbers.
  const Results unkeyed = monteCarlo(inputsOf(bottom), m, o);
  EXPECT_FALSE(sameBytes(unkeyed.failure, b.failure));

  // A tile (rows 5 to 16, columns 7 to 25) with its first row and column in the
  // whole grid draws the whole grid's numbers for its cells; without the column
  // offset it draws others.
  const std::int64_t r0 = 5, c0 = 7, tileRows = 12, tileCols = 19;
  // Unlike a stripe, a tile is not one stretch of the grid's memory, so its cells are copied one
  // by one.
  Terrain tile;
  tile.ncols = tileCols;
  tile.nrows = tileRows;
  for (std::int64_t r = r0; r < r0 + tileRows; ++r)
    for (std::int64_t c = c0; c < c0 + tileCols; ++c) {
      tile.slope.push_back(t.slope[static_cast<std::size_t>(r * t.ncols + c)]);
      tile.area.push_back(t.area[static_cast<std::size_t>(r * t.ncols + c)]);
    }
  model::ProbabilityInputs tileIn = inputsOf(tile);
  tileIn.rowOffset = r0;
  tileIn.columnOffset = c0;
  const Results inTile = monteCarlo(tileIn, m, o);
  for (std::int64_t r = 0; r < tileRows; ++r)
    for (std::int64_t c = 0; c < tileCols; ++c) {
      const std::size_t k = static_cast<std::size_t>(r * tileCols + c);
      // The same cell in the whole grid: the tile's first cell is at 5 * 37 + 7 = 192.
      const std::size_t whole = static_cast<std::size_t>((r + r0) * t.ncols + c + c0);
      ASSERT_EQ(std::memcmp(&inTile.failure[k], &one.failure[whole], sizeof(double)), 0) << r << " " << c;
      ASSERT_EQ(std::memcmp(&inTile.quantiles[2][k], &one.quantiles[2][whole], sizeof(double)), 0) << r << " " << c;
    }
  tileIn.columnOffset = 0;
  EXPECT_FALSE(sameBytes(monteCarlo(tileIn, m, o).failure, inTile.failure));

  // A cell's results do not depend on its neighbours: blank all but one.
  Terrain lone = t;
  // Row 13, column 21, away from the edges. Should this cell itself be nodata, both runs give
  // nodata and the comparison still holds.
  const std::size_t keep = static_cast<std::size_t>(t.ncols * 13 + 21);
  for (std::size_t k = 0; k < lone.slope.size(); ++k)
    if (k != keep) lone.slope[k] = kNodata;
  const Results alone = monteCarlo(inputsOf(lone), m, o);
  EXPECT_EQ(std::memcmp(&alone.failure[keep], &one.failure[keep], sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(&alone.quantiles[1][keep], &one.quantiles[1][keep], sizeof(double)), 0);

  // Another seed, other numbers; the same seed, the same numbers.
  model::MonteCarloOptions other = o;
  other.seed += 1;
  EXPECT_FALSE(sameBytes(monteCarlo(in, m, other).failure, one.failure));
  EXPECT_TRUE(sameBytes(monteCarlo(in, m, o), one));

  // FOSM, too.
  auto fosmWith = [&](unsigned threads) {
    runscope::Hooks hooks;
    hooks.threads = threads;
    const runscope::Scope scope(hooks);
    return fosm(in, m);
  };
  EXPECT_TRUE(sameBytes(fosmWith(1), fosmWith(2)));
}

TEST(Probability, NearTangentStaysWithinItsBoundOfTheLibrarysTangent) {
  // The samples the sample loop settles from nearTan are settled only a relative
  // 1e-12 away from a threshold; that rests on nearTan's error, checked here over
  // the friction angles' whole range, toward both ends, and around pi/4 where its
  // two forms meet.
  const testutil::Seed seed;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> degrees(0.0, 90.0), unit(0.0, 1.0);
  double worst = 0.0;
  for (int i = 0; i < 1000000; ++i) {
    // Every fourth x comes from the whole range of angles; the next three lines replace the others
    // with values near one of the critical places.
    double x = degrees(rng) * kD;
    // Spread over powers of two, so that tiny angles are met at every magnitude and not only a few
    // times in a uniform draw.
    if (i % 4 == 1) x = std::ldexp(1.0 + unit(rng), -static_cast<int>(rng() % 60));
    // Between 2^-51 and 2^-11 below 90 degrees, where the tangent grows without bound and a small
    // error in the argument costs most.
    if (i % 4 == 2) x = 90.0 * kD - std::ldexp(1.0 + unit(rng), -static_cast<int>(rng() % 40) - 12);
    if (i % 4 == 3) x = 0.7853981633974483 + (unit(rng) - 0.5) * 1e-6;
    // The error is relative to the tangent, which must not be 0.
    if (!(x > 0.0)) continue;
    const double exact = std::tan(x);
    worst = std::max(worst, std::fabs(model::nearTan(x) - exact) / exact);
  }
  // A thousandth of the 1e-12 band, so a sample outside the band cannot be put on the wrong side
  // of its threshold by nearTan's error.
  EXPECT_LT(worst, 1e-15);
}

TEST(Probability, SameBytesFromEveryCopyOfTheSampleLoopWithAndWithoutQuantiles) {
  // The sample loop has a copy per instruction set, and without quantiles it
  // settles most failure terms from an approximate tan(phi), forming std::tan only
  // near a threshold. Every copy this processor runs, with no quantile and with
  // one (which forms every sample's q_c exactly), gives the same bytes; friction
  // angles that straddle the slopes put many samples near the thresholds, and a
  // sample count that fills no whole block or group of lanes leaves remainders.
  const testutil::Seed seed;
  std::mt19937 rng(seed);
  const Terrain t = randomTerrain(rng, 23, 19);
  const model::ProbabilityInputs in = inputsOf(t);
  struct Case {
    const char* name;
    const char *density, *friction, *depth, *cohesion, *recharge;
    bool cohesive;
  };
  const Case cases[] = {
      {"four random inputs, uniform recharge", "1700", "uniform:28:40", "uniform:0.5:2", "triangular:500:2000:5000",
       "uniform:10:150", true},
      {"every soil input random", "uniform:800:2100", "uniform:1:89", "uniform:0.1:3", "uniform:0:8000",
       "triangular:0:40:300", true},
      {"cohesionless", "uniform:900:2100", "triangular:10:35:60", "1", "0", "uniform:0:200", false},
      {"gumbel recharge, which no band settles", "1700", "normal:33:5", "uniform:0.5:2", "uniform:0:3000",
       "gumbel:40:20", true},
  };
  // The base copy is tried everywhere, the others only on a processor that has their instructions.
  std::vector<std::pair<const char*, model::SampleLanes>> lanes = {{"base", model::SampleLanes::Base}};
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) lanes.push_back({"avx2", model::SampleLanes::Avx2});
  if (__builtin_cpu_supports("avx512f")) lanes.push_back({"avx512f", model::SampleLanes::Avx512});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::ProbabilityModel m;
    m.cohesive = c.cohesive;
    m.density = parsed(c.density, Parameter::Density);
    m.frictionAngle = parsed(c.friction, Parameter::FrictionAngle);
    m.soilDepth = parsed(c.depth, Parameter::SoilDepth);
    m.cohesion = parsed(c.cohesion, Parameter::Cohesion);
    m.transmissivity = parsed("uniform:2:20", Parameter::Transmissivity);
    m.recharge = parsed(c.recharge, Parameter::Recharge);
    model::MonteCarloOptions o;
    // 203 = 25 * 8 + 3, so groups of 2, 4 and 8 samples each leave a remainder.
    o.samples = 203;
    o.seed = seed;
    const Results reference = monteCarlo(in, m, o);
    model::MonteCarloOptions withQuantile = o;
    // The median itself is not checked: asking for it makes the loop form each sample's critical
    // rainfall exactly, which is the other way to the same failure count.
    withQuantile.quantiles = {50};
    for (const auto& [name, set] : lanes) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(sameBytes(monteCarlo(in, m, o, set), reference));
      const Results exact = monteCarlo(in, m, withQuantile, set);
      // Grid by grid, since a comparison of the whole Results would fail on the quantile grid that
      // only this run has.
      EXPECT_TRUE(sameBytes(exact.failure, reference.failure));
      EXPECT_TRUE(sameBytes(exact.saturation, reference.saturation));
      EXPECT_TRUE(sameBytes(exact.wetness, reference.wetness));
    }
  }
}

TEST(Probability, QuantilesInterpolateBetweenOrderStatistics) {
  // The place of p among n sorted values is p / 100 * (n - 1). For 62.5 percent of these five it
  // is 2.5, halfway between 3 and 4; for 90 it is 3.6, which gives 4 + 0.6 * (10 - 4) = 7.6.
  const double x[] = {1, 2, 3, 4, 10};
  struct Case {
    double p, expected;
  };
  // numpy.percentile([1, 2, 3, 4, 10], p), method 'linear'.
  for (const Case& c : {Case{0, 1}, Case{5, 1.2}, Case{25, 2}, Case{50, 3}, Case{62.5, 3.5}, Case{90, 7.6},
                        Case{100, 10}})
    EXPECT_DOUBLE_EQ(model::sortedQuantile(x, 5, c.p), c.expected) << c.p;
  // Critical rainfalls can be infinite. At 50 percent the place is 1.5, between 5 and infinity,
  // and the result is infinite; between two infinities the difference would be NaN, so plain
  // interpolation must not be used there. At 10 percent the place is 0.3, giving 0.3 * 5 = 1.5.
  const double inf[] = {0, 5, kInf, kInf};
  EXPECT_EQ(model::sortedQuantile(inf, 4, 50), kInf);
  EXPECT_EQ(model::sortedQuantile(inf, 4, 100), kInf);
  EXPECT_DOUBLE_EQ(model::sortedQuantile(inf, 4, 10), 1.5);
  const double one[] = {7};
  EXPECT_EQ(model::sortedQuantile(one, 1, 37), 7);
}

// The quantiles of a cell's samples are read after a selection of the few places
// they need, not a sort: the same doubles as after sorting (NaN last), on random
// samples with ties, infinities and NaN, for random percentages and sample counts.
TEST(Probability, SelectedQuantilesAreTheSortedOnes) {
  const testutil::Seed seed;
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 300; ++trial) {
    const std::size_t n = 1 + random() % 300;
    std::vector<double> x(n);
    for (double& v : x) {
      const double u = unit(random);
      // About a tenth infinite, a twentieth NaN, and a quarter rounded down to 1, 2 or 3 to make
      // ties; the rest are distinct values from 40 to 100.
      v = u < 0.1 ? kInf : u < 0.15 ? std::nan("") : u < 0.4 ? std::floor(u * 10) : u * 100;
    }
    std::vector<double> ps(1 + random() % 6);
    // A quarter are whole percentages, which include 0 and 100, the first and last places.
    for (double& p : ps) p = random() % 4 == 0 ? static_cast<double>(random() % 101) : unit(random) * 100;
    std::vector<double> sorted = x;
    // Puts NaN after everything else: a number comes before a NaN, and two NaN are equal. With a
    // plain a < b a NaN would seem equal to every number, which breaks the ordering std::sort
    // requires.
    std::sort(sorted.begin(), sorted.end(), [](double a, double b) { return a < b || (b != b && a == a); });
    // Reorders x in place, and only the places these percentages need are then as in a full sort.
    // The sorted copy is therefore taken before, and x must not be read at other percentages.
    model::selectPlaces(x.data(), n, model::quantilePlaces(n, ps));
    for (const double p : ps) {
      const double want = model::sortedQuantile(sorted.data(), n, p), got = model::sortedQuantile(x.data(), n, p);
      // Compared as bytes because the expected quantile may be NaN, which is not equal to itself.
      EXPECT_TRUE(std::memcmp(&want, &got, sizeof want) == 0) << "n " << n << ", p " << p << ": " << got << " for " << want;
    }
  }
}

TEST(Probability, QuantilesOfTheSampledCriticalRainfall) {
  // With only the transmissivity random, q_c = T (q/T): its quantiles are those of
  // the drawn transmissivities times the cell's q/T.
  const std::vector<double> slope{0.5}, area{30};
  model::ProbabilityInputs in;
  in.slope = slope.data();
  in.area = area.data();
  in.ncols = in.nrows = 1;
  model::ProbabilityModel m;
  m.cohesion = Distribution::number(2000);
  m.transmissivity = parsed("uniform:1:9", Parameter::Transmissivity);
  m.recharge = Distribution::number(50);
  model::MonteCarloOptions o;
  o.samples = 20000;
  o.seed = 99;
  o.quantiles = {5, 50, 95};
  const Results r = monteCarlo(in, m, o);
  // Density 1700, friction 35 and depth 1 have to match the model's defaults, since the model
  // above sets only cohesion, transmissivity and recharge.
  const Deterministic d = deterministic({1, 1, slope, area}, 1700, 35, 1, 2000, 1.0, true);
  const double perT = d.rainfall[0];  // q_c for T = 1
  ASSERT_GT(perT, 0.0);
  ASSERT_LT(perT, kInf);
  // The quantiles of a uniform from 1 to 9 are 1 + 8 p: 1.4, 5 and 8.6. The median gets the wider
  // tolerance because the sampling error of a uniform's quantile is largest in the middle.
  EXPECT_NEAR(r.quantiles[0][0] / perT, 1.4, 0.05);
  EXPECT_NEAR(r.quantiles[1][0] / perT, 5.0, 0.1);
  EXPECT_NEAR(r.quantiles[2][0] / perT, 8.6, 0.05);
  // Failure when 50 >= T perT: T <= 50 / perT.
  const double p = std::clamp((50 / perT - 1) / 8, 0.0, 1.0);
  EXPECT_NEAR(r.failure[0], p, 4 * std::sqrt(p * (1 - p) / 20000) + 1 / 20000.0);
}

TEST(Probability, RefusesBadRunsAndStopsWhenAsked) {
  const std::vector<double> slope(6, 0.4), area(6, 20);
  model::ProbabilityInputs in;
  in.slope = slope.data();
  in.area = area.data();
  in.ncols = 3;
  in.nrows = 2;
  std::vector<double> p(6), q(6);
  model::ProbabilityModel m = fourRandomInputs();
  model::ProbabilityOutputs out;
  out.failure = p.data();
  model::MonteCarloOptions o;

  o.samples = 0;
  EXPECT_NE(model::monteCarloProbability(in, m, o, out).message.find("number of samples"), std::string::npos);
  o.samples = 10;
  o.quantiles = {50};
  // A percentage is asked for while no grid is given to write it to.
  EXPECT_NE(model::monteCarloProbability(in, m, o, out).message.find("one quantile output"), std::string::npos);
  out.quantiles = {q.data()};
  o.quantiles = {101};
  EXPECT_NE(model::monteCarloProbability(in, m, o, out).message.find("percentage from 0 to 100"), std::string::npos);
  o.quantiles = {50};
  // The engine has to check the distributions itself, because a caller can fill the fields
  // directly without going through the parser.
  m.cohesion.kind = DistributionKind::Uniform;  // made by hand, not parsed
  m.cohesion.a = 10;
  m.cohesion.b = 5;
  EXPECT_NE(model::monteCarloProbability(in, m, o, out).message.find("cohesion: uniform:MIN:MAX needs MIN <= MAX"),
            std::string::npos);
  // A per-cell input without data.
  m.cohesion = Distribution::field(nullptr, kNodata);
  EXPECT_FALSE(model::monteCarloProbability(in, m, o, out).ok);
  m = fourRandomInputs();
  EXPECT_FALSE(model::fosmProbability(in, m, out).ok);  // quantiles are not a FOSM output
  in.rowOffset = -1;
  EXPECT_FALSE(model::monteCarloProbability(in, m, o, out).ok);
  in.rowOffset = 0;
  in.columnOffset = -1;
  EXPECT_FALSE(model::monteCarloProbability(in, m, o, out).ok);
  // One too many: the offset is 2^32 - 2, so the last of the three columns would be number 2^32,
  // which no longer fits the 32-bit column of the random numbers' counter.
  in.columnOffset = (std::int64_t{1} << 32) - in.ncols + 1;
  EXPECT_FALSE(model::monteCarloProbability(in, m, o, out).ok);
  in.columnOffset = 0;
  // With every setting put right the same call succeeds, which shows that the refusals above came
  // from the one thing changed each time.
  EXPECT_TRUE(model::monteCarloProbability(in, m, o, out).ok);

  // The progress callback of the call is asked every row and may stop the run.
  struct Asked {
    int times = 0;
  } asked;
  runscope::Hooks hooks;
  // With a single thread the callback is not called from two threads at once, so the plain counter
  // is enough and its final value is certain.
  hooks.threads = 1;
  hooks.user = &asked;
  hooks.progress = [](void* user, double fraction) {
    EXPECT_GT(fraction, 0.0);
    EXPECT_LE(fraction, 1.0);
    // Returning true asks the run to stop, and this does so at the first call. The count has to be
    // 1 afterwards, so the engine may not ask again once it has been told to stop.
    return ++static_cast<Asked*>(user)->times == 1;
  };
  const runscope::Scope scope(hooks);
  // Stopping is reported by an exception, not by a check with ok false as for a refused run.
  EXPECT_THROW(model::monteCarloProbability(in, m, o, out), runscope::Stopped);
  EXPECT_EQ(asked.times, 1);
}

TEST(Probability, PerCellGridsOfInputsAndTheirNodata) {
  // A field holding one value everywhere gives the bytes of that value as a number.
  const testutil::Seed seed;
  std::mt19937 rng(seed);
  const Terrain t = randomTerrain(rng, 8, 6);
  const model::ProbabilityInputs in = inputsOf(t);
  model::ProbabilityModel m = fourRandomInputs();
  m.soilDepth = Distribution::number(1.1);
  m.recharge = Distribution::number(35);
  model::MonteCarloOptions o;
  o.samples = 50;
  o.seed = seed;
  const Results numbers = monteCarlo(in, m, o);
  // One grid value for each cell, equal to the number used before, so any difference in the
  // results comes from the way the input is passed.
  std::vector<double> depth(t.slope.size(), 1.1), recharge(t.slope.size(), 35);
  // The two ways a value can be missing: the nodata value in one input and NaN in the other. Both
  // have to make the cell nodata.
  depth[5] = kNodata;
  recharge[9] = std::nan("");
  // The distribution refers to the vector's data, so both vectors have to live until the run is
  // over.
  m.soilDepth = Distribution::field(depth.data(), kNodata);
  m.recharge = Distribution::field(recharge.data(), kNodata);
  const Results fields = monteCarlo(in, m, o);
  for (std::size_t k = 0; k < t.slope.size(); ++k) {
    if (k == 5 || k == 9) {
      EXPECT_EQ(fields.failure[k], kNodata);
      continue;
    }
    // Also shows that a missing value affects its own cell only: the cells around 5 and 9 keep
    // their bytes.
    EXPECT_EQ(std::memcmp(&fields.failure[k], &numbers.failure[k], sizeof(double)), 0) << k;
    EXPECT_EQ(std::memcmp(&fields.wetness[k], &numbers.wetness[k], sizeof(double)), 0) << k;
  }
}

}  // namespace
