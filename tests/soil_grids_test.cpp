// log10(q/T) with soil properties as fields: against the number path and against
// a cell-by-cell computation with numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

#include "grid/grid.h"
#include "stability/soil_grids.h"
#include "stability/qovert.h"
#include "test_util.h"

namespace {

// Checks that computing log10(q/T) with soil properties read from grid fields agrees with
// computing it from plain numbers. The randomised tests use one field layout, with slope and area
// as input, and compare doubles bit for bit. One fills the property fields with constants and
// swaps them for numbers in every combination. The other lets the properties vary and recomputes
// each cell in a grid of its own. Smaller tests cover nodata, differences in geometry and rounding
// to single precision.
constexpr double ND = -9999.0;
// Field indices in the eight-field grid of randomTerrain. The nodata test builds a grid of three
// fields, so only the first three indices exist there.
constexpr int kSlope = 0, kArea = 1, kOut = 2, kDensity = 3, kPhi = 4, kDepth = 5, kCohesion = 6, kRef = 7;

// The seed of the randomised cases: TERRASTAB_TEST_SEED replays one.
std::uint64_t testSeed() {
  // Text that is not a number parses to 0, which is then the seed.
  if (const char* s = std::getenv("TERRASTAB_TEST_SEED")) return std::strtoull(s, nullptr, 10);
  return std::random_device{}();
}

// Compares representations, not values: a NaN matches a NaN with the same bits, which == would
// refuse, and 0.0 differs from -0.0, which == would accept.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A grid of random slopes (radians, some beyond any friction angle) and areas
// with a few nodata cells, and room for the output, four properties and a reference.
Grid randomTerrain(std::mt19937_64& rng, int ncols, int nrows) {
  Grid g(ncols, nrows, 0.0, 0.0, 10.0, ND, 8);
  std::uniform_real_distribution<double> slope(0.0, 1.2), area(0.5, 2000.0), u(0.0, 1.0);
  for (int r = 0; r < nrows; ++r)
    for (int c = 0; c < ncols; ++c) {
      // The value is drawn only if the first draw leaves the cell valid, so how many numbers the
      // generator uses depends on the data. Keep the order of loops and draws, or a replayed seed
      // gives another terrain.
      g.cell(c, r, kSlope) = u(rng) < 0.05 ? ND : slope(rng);
      g.cell(c, r, kArea) = u(rng) < 0.05 ? ND : area(rng);
    }
  return g;
}

struct Numbers {
  double density, phi, depth, cohesion;
};

// A failing ASSERT leaves only this helper, so the first differing cell is reported and the
// calling test goes on with its next mask.
void expectSameField(const Grid& g, int a, int b) {
  for (int r = 0; r < g.nrows(); ++r)
    for (int c = 0; c < g.ncols(); ++c)
      ASSERT_TRUE(sameBits(g.cell(c, r, a), g.cell(c, r, b)))
          << "cell " << c << ", " << r << ": " << g.cell(c, r, a) << " vs " << g.cell(c, r, b);
}

}  // namespace

// A field holding one value everywhere gives the very doubles of the number, for
// each property alone and all together, in both models.
TEST(SoilGrids, ConstantFieldsGiveTheDoublesOfTheNumbers) {
  const std::uint64_t seed = testSeed();
  SCOPED_TRACE("TERRASTAB_TEST_SEED=" + std::to_string(seed));
  std::mt19937_64 rng(seed);
  // The last two sets take the edges: zero cohesion, then zero depth.
  const Numbers numbers[] = {{1700.0, 35.0, 1.0, 2000.0}, {1650.3, 31.7, 0.73, 517.0}, {900.0, 40.0, 2.0, 0.0},
                             {1800.0, 28.0, 0.0, 3000.0}};
  for (const Numbers& n : numbers) {
    // The generator runs on between sets, so each set of numbers gets its own terrain.
    Grid g = randomTerrain(rng, 37, 23);
    g.fill(n.density, kDensity);
    g.fill(n.phi, kPhi);
    g.fill(n.depth, kDepth);
    g.fill(n.cohesion, kCohesion);
    for (const bool cohesive : {false, true}) {
      for (const int code : {0, 1, 4}) {
        SCOPED_TRACE(testing::Message() << "density " << n.density << " cohesive " << cohesive << " code " << code);
        if (cohesive)
          computeQoverTCohesive(g, kSlope, kArea, kRef, code, n.density, n.phi, n.depth, n.cohesion, 0);
        else
          computeQoverT(g, kSlope, kArea, kRef, code, n.density, n.phi, 0);
        // mask bit k: property k comes from its field.
        for (int mask = 1; mask < 16; ++mask) {
          // Values, fields and the braces of the call below share one order: density, phi, depth,
          // cohesion. Bit k of the mask relies on it.
          const model::SoilProperty values[] = {model::SoilProperty::number(n.density),
                                                model::SoilProperty::number(n.phi),
                                                model::SoilProperty::number(n.depth),
                                                model::SoilProperty::number(n.cohesion)};
          const int fields[] = {kDensity, kPhi, kDepth, kCohesion};
          model::SoilProperty p[4];
          // Mask 5 is binary 0101, so density and depth come from fields, phi and cohesion from
          // numbers. Mask 0 is left out because it would use no field at all.
          for (int k = 0; k < 4; ++k) p[k] = (mask >> k & 1) ? model::SoilProperty::field(g, fields[k]) : values[k];
          // Overwrites the previous mask's result, so a cell that the call fails to write cannot
          // pass on an old value.
          g.fill(123.0, kOut);
          model::computeQoverTWithSoil(g, kSlope, kArea, kOut, code, {p[0], p[1], p[2], p[3]}, cohesive, 0);
          SCOPED_TRACE(testing::Message() << "fields mask " << mask);
          // Without cohesion the reference never received depth or cohesion, so masks 4, 8 and 12
          // also show that these fields have no effect there.
          expectSameField(g, kOut, kRef);
        }
      }
    }
  }
}

// Properties that vary from cell to cell: each cell equals a one-cell grid computed
// with that cell's numbers.
TEST(SoilGrids, VaryingFieldsMatchACellByCellComputation) {
  const std::uint64_t seed = testSeed();
  SCOPED_TRACE("TERRASTAB_TEST_SEED=" + std::to_string(seed));
  std::mt19937_64 rng(seed);
  Grid g = randomTerrain(rng, 19, 17);
  // The phi range reaches below zero and depth starts at 0, so unusual inputs are compared as
  // well.
  std::uniform_real_distribution<double> density(800.0, 2200.0), phi(-2.0, 45.0), depth(0.0, 3.0),
      cohesion(0.0, 8000.0), u(0.0, 1.0);
  for (int r = 0; r < g.nrows(); ++r)
    for (int c = 0; c < g.ncols(); ++c) {
      g.cell(c, r, kDensity) = u(rng) < 0.05 ? ND : density(rng);
      // Holes in phi are NaN while those in density and cohesion are the nodata value, so both
      // forms of a missing property occur. Depth gets no holes.
      g.cell(c, r, kPhi) = u(rng) < 0.05 ? std::nan("") : phi(rng);
      g.cell(c, r, kDepth) = depth(rng);
      g.cell(c, r, kCohesion) = u(rng) < 0.05 ? ND : cohesion(rng);
    }
  for (const bool cohesive : {false, true}) {
    SCOPED_TRACE(cohesive ? "cohesive" : "cohesionless");
    const model::SoilProperties soil{model::SoilProperty::field(g, kDensity), model::SoilProperty::field(g, kPhi),
                                     model::SoilProperty::field(g, kDepth), model::SoilProperty::field(g, kCohesion)};
    model::computeQoverTWithSoil(g, kSlope, kArea, kOut, 0, soil, cohesive, 0);
    for (int r = 0; r < g.nrows(); ++r)
      for (int c = 0; c < g.ncols(); ++c) {
        const double d = g.cell(c, r, kDensity), f = g.cell(c, r, kPhi), z = g.cell(c, r, kDepth),
                     co = g.cell(c, r, kCohesion);
        double want = ND;
        // Cohesion counts only in the cohesive model. Depth needs no check, as it is filled
        // without holes.
        const bool propertiesValid = validValue(d, ND) && validValue(f, ND) && (!cohesive || validValue(co, ND));
        if (propertiesValid) {
          // Fields 0, 1 and 2 are slope, area and result. Missing slopes or areas are copied in
          // too, so the number path itself decides what such a cell gives.
          Grid one(1, 1, 0.0, 0.0, 10.0, ND, 3);
          one.cell(0, 0, 0) = g.cell(c, r, kSlope);
          one.cell(0, 0, 1) = g.cell(c, r, kArea);
          if (cohesive)
            computeQoverTCohesive(one, 0, 1, 2, 0, d, f, z, co, 0);
          else
            computeQoverT(one, 0, 1, 2, 0, d, f, 0);
          want = one.cell(0, 0, 2);
        }
        ASSERT_TRUE(sameBits(g.cell(c, r, kOut), want))
            << "cell " << c << ", " << r << ": " << g.cell(c, r, kOut) << " vs " << want;
      }
  }
}

// A property field has a nodata value of its own; only the cohesive model reads
// the depth and the cohesion.
TEST(SoilGrids, NodataOfAPropertyFieldGivesNodata) {
  Grid g(3, 1, 0.0, 0.0, 10.0, ND, 3);
  for (int c = 0; c < 3; ++c) {
    g.cell(c, 0, kSlope) = 0.5;
    g.cell(c, 0, kArea) = 20.0;
  }
  Grid depth(3, 1, 0.0, 0.0, 10.0, -1.0, 1);
  depth.cell(0, 0, 0) = 1.0;
  depth.cell(1, 0, 0) = -1.0;          // its own nodata
  depth.cell(2, 0, 0) = ND;            // the q/T grid's nodata is a value here: a negative depth
  model::SoilProperties soil{model::SoilProperty::number(1700.0), model::SoilProperty::number(35.0),
                             model::SoilProperty::field(depth, 0), model::SoilProperty::number(2000.0)};
  model::computeQoverTWithSoil(g, kSlope, kArea, kOut, 0, soil, true, 0);
  EXPECT_EQ(g.cell(0, 0, kOut), qOverTCohesive(g, 0, 0, kSlope, kArea, 0, 1700.0, 35.0, 1.0, 2000.0));
  // The output takes the nodata of the q/T grid, -9999, not the -1 of the depth grid.
  EXPECT_EQ(g.cell(1, 0, kOut), ND);
  EXPECT_EQ(g.cell(2, 0, kOut), qOverTCohesive(g, 2, 0, kSlope, kArea, 0, 1700.0, 35.0, ND, 2000.0));
  // Same soil without cohesion: cell 1 now gets a value although its depth is missing.
  model::computeQoverTWithSoil(g, kSlope, kArea, kOut, 0, soil, false, 0);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(g.cell(c, 0, kOut), qOverT(0.5, 20.0, 0, 1700.0, 35.0, g.nodata)) << c;
}

TEST(SoilGrids, GeometryDifferenceNamesWhatDiffers) {
  const Grid a(4, 3, 100.0, 200.0, 10.0, ND, 1);
  struct Case {
    Grid b;
    std::string want;
  };
  Grid shifted(4, 3, 105.0, 200.0, 10.0, -1.0, 1);
  Grid coarse(4, 3, 100.0, 200.0, 20.0, ND, 1);
  // The empty text means equal geometry; the first case differs only in nodata, which does not
  // count. The second grid's value is named first, and a single cell size of 20 shows up as both
  // an x and a y difference.
  const Case cases[] = {
      {Grid(4, 3, 100.0, 200.0, 10.0, -1.0, 1), ""},
      {Grid(5, 2, 100.0, 200.0, 10.0, ND, 1), "ncols 5 instead of 4, nrows 2 instead of 3"},
      {shifted, "xllcorner 105 instead of 100"},
      {coarse, "x cell size 20 instead of 10, y cell size 20 instead of 10"},
  };
  for (const Case& c : cases) EXPECT_EQ(model::geometryDifference(a, c.b), c.want);
}

TEST(SoilGrids, RoundToSingleRoundsValidCellsOnly) {
  Grid g(3, 1, 0.0, 0.0, 1.0, ND, 1);
  g.cell(0, 0, 0) = 0.7;
  g.cell(1, 0, 0) = ND;
  g.cell(2, 0, 0) = 1700.0;
  model::roundToSingle(g, 0);
  // 0.7 has no exact binary form, so going through single precision changes it to about
  // 0.69999999. 1700 is exact in single precision and stays as it is.
  EXPECT_EQ(g.cell(0, 0, 0), static_cast<double>(0.7f));
  EXPECT_EQ(g.cell(1, 0, 0), ND);
  EXPECT_EQ(g.cell(2, 0, 0), 1700.0);
}
