// The seven stability classes: bounds, codes of the class raster, summary.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "grid/grid.h"
#include "model/stability_classes.h"
#include "test_util.h"

namespace {
// Pins how a value maps to one of seven classes, which code the class raster stores for it, and
// how a grid is summed up by class. Classes run from 0, the least stable, to 6; the codes checked
// are one higher, and nodata and NaN share a code of their own.
constexpr double ND = -9999.0;
const double kInf = std::numeric_limits<double>::infinity();
}  // namespace

TEST(StabilityClasses, EachLowerBoundBelongsToItsClass) {
  struct Case {
    double v;
    int cls;
  };
  // nextafter yields the adjacent double, so bounds are tested without a gap. -10 itself is still
  // class 0 and the next double above it class 1, whereas -3.1 already belongs to class 2.
  const Case cases[] = {{-kInf, 0},       {-11.0, 0},      {-10.0, 0},    {std::nextafter(-10.0, 0.0), 1},
                        {-3.5, 1},        {std::nextafter(-3.1, -4.0), 1}, {-3.1, 2},     {-2.9, 2},
                        {-2.8, 3},        {-2.5, 4},       {-2.2, 5},     {-1.0, 5},
                        {0.5, 5},         {std::nextafter(10.0, 0.0), 5}, {10.0, 6},     {kInf, 6}};
  for (const Case& c : cases) EXPECT_EQ(model::stabilityClass(c.v), c.cls) << c.v;
  EXPECT_EQ(model::classCode(-10.0, ND), 1);
  EXPECT_EQ(model::classCode(10.0, ND), 7);
  EXPECT_EQ(model::classCode(ND, ND), model::kClassRasterNodata);
  EXPECT_EQ(model::classCode(std::nan(""), ND), model::kClassRasterNodata);
  // The names a legend and a GIS show, from the least stable.
  const auto& table = model::stabilityClassTable();
  EXPECT_EQ(std::string(table[0].name), "unconditionally unstable");
  EXPECT_EQ(std::string(table[6].name), "unconditionally stable");
  EXPECT_EQ(table[0].colour, (model::Colour{0xa5, 0x00, 0x26}));
  EXPECT_EQ(table[6].colour, (model::Colour{0x1a, 0x98, 0x50}));
}

TEST(StabilityClasses, SummaryCountsCellsAreasAndShares) {
  // 12 valid cells of cell size 5 (25 map units squared each), 2 nodata, 1 NaN.
  Grid g = testutil::gridOf({{-10, -10, -3.5, -3.1, ND},
                             {-2.6, -2.3, -1.0, 10, std::nan("")},
                             {10, 10, ND, -3.0, -9.0}},
                            5.0);
  const model::ClassSummary s = model::summariseClasses(g, 0);
  // Class 1 holds -3.5 and -9, class 2 holds -3.1 and -3. Shares divide by the 12 valid cells, not
  // all 15: class 6 has 3 cells, so area 75 and share 0.25.
  const std::uint64_t want[] = {2, 2, 2, 1, 1, 1, 3};
  EXPECT_EQ(s.validCells, 12u);
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(s.cells[k], want[k]) << k;
    EXPECT_EQ(s.area(k), 25.0 * static_cast<double>(want[k])) << k;
    EXPECT_EQ(s.share(k), static_cast<double>(want[k]) / 12.0) << k;
  }
}
