/*
 * Sorts log10(q/T) values into stability classes and judges whether a grid plausibly holds such
 * values. Raster codes and summaries both go through stabilityClass(), so they share its bounds.
 * The plausibility check has two steps: a tally, which can be taken in parts and merged, then a
 * verdict on the finished tally.
 */
#include "model/stability_classes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "grid/grid.h"

namespace model {

namespace {
// From dark red (fails even when dry) to dark green (holds even when saturated).
constexpr std::array<StabilityClassInfo, kStabilityClasses> kTable = {{
    {"unconditionally unstable", "-10", {0xa5, 0x00, 0x26}},
    {"below -3.1", "-10 < v < -3.1", {0xd7, 0x30, 0x27}},
    {"-3.1 to -2.8", "-3.1 <= v < -2.8", {0xf4, 0x6d, 0x43}},
    {"-2.8 to -2.5", "-2.8 <= v < -2.5", {0xfd, 0xae, 0x61}},
    {"-2.5 to -2.2", "-2.5 <= v < -2.2", {0xfe, 0xe0, 0x8b}},
    {"above -2.2", "-2.2 <= v < 10", {0xa6, 0xd9, 0x6a}},
    {"unconditionally stable", "10", {0x1a, 0x98, 0x50}},
}};
// Upper bounds of classes 1 to 5 (exclusive); class 0 ends at -10 inclusive.
constexpr std::array<double, 5> kUpper = {-3.1, -2.8, -2.5, -2.2, 10.0};
}  // namespace

const std::array<StabilityClassInfo, kStabilityClasses>& stabilityClassTable() { return kTable; }

// NaN fails every comparison here and would come out as class 6, so callers filter with
// validValue() first.
int stabilityClass(double v) {
  if (v <= -10.0) return 0;
  // The bounds ascend, so the first one above v decides: -3.1 is not below -3.1 but is below -2.8,
  // which gives class 2.
  for (std::size_t k = 0; k < kUpper.size(); ++k)
    if (v < kUpper[k]) return static_cast<int>(k) + 1;
  return kStabilityClasses - 1;
}

std::uint8_t classCode(double v, double nodata) {
  if (!validValue(v, nodata)) return kClassRasterNodata;
  return static_cast<std::uint8_t>(stabilityClass(v) + 1);
}

QoverTTally tallyLogQoverT(const double* cells, std::size_t count, double nodata) {
  QoverTTally t;
  for (std::size_t k = 0; k < count; ++k) {
    const double v = cells[k];
    // Infinities have classes, yet are skipped here: counted as outside, a single one would cast
    // doubt on the grid.
    if (v == nodata || v != v || std::isinf(v)) continue;
    t.low = std::min(t.low, v);
    t.high = std::max(t.high, v);
    // Exactly -10 and +10 enter neither count, so a grid holding only these end values raises no
    // doubt.
    if (v < -10.0 || v > 10.0) ++t.outside;
    else if (v > -10.0 && v < 10.0) ++t.between;
    if (v < 0.0) ++t.below;
  }
  return t;
}

// An empty part leaves the range unchanged, because its low is +infinity and its high -infinity.
void combine(QoverTTally& into, const QoverTTally& other) {
  into.outside += other.outside;
  into.between += other.between;
  into.below += other.below;
  into.low = std::min(into.low, other.low);
  into.high = std::max(into.high, other.high);
}

std::string logQoverTDoubt(const QoverTTally& t) {
  char range[80];
  std::snprintf(range, sizeof range, "values from %.6g to %.6g", t.low, t.high);
  if (t.outside > 0)
    return std::to_string(t.outside) + (t.outside == 1 ? " cell lies" : " cells lie") +
           " outside -10 to +10, where log10(q/T) lies (" + range + "): not a log10(q/T) grid?";
  // Values from 0.1 to 1.2, for example, give between > 0 and below == 0. An empty tally passes
  // both tests, so its infinite range is never printed.
  if (t.between > 0 && t.below == 0)
    return std::string("no cell lies below 0, where the log10(q/T) of a cell that can fail lies (") + range +
           "): not a log10(q/T) grid?";
  return {};
}

std::string logQoverTDoubt(const double* cells, std::size_t count, double nodata) {
  return logQoverTDoubt(tallyLogQoverT(cells, count, nodata));
}

ClassSummary summariseClasses(const Grid& grid, int field) {
  const double* v = grid.data(field);
  // A field without data yields zero counts, for which share() is NaN.
  if (v == nullptr) {
    ClassSummary s;
    s.cellArea = grid.xcellsize * grid.ycellsize;
    return s;
  }
  return summariseClasses(v, grid.cellCount(), grid.nodata, grid.xcellsize * grid.ycellsize);
}

ClassSummary summariseClasses(const double* v, std::size_t count, double nodata, double cellArea) {
  ClassSummary s;
  s.cellArea = cellArea;
  for (std::size_t k = 0; k < count; ++k) {
    if (!validValue(v[k], nodata)) continue;
    ++s.cells[static_cast<std::size_t>(stabilityClass(v[k]))];
    ++s.validCells;
  }
  return s;
}

}  // namespace model
