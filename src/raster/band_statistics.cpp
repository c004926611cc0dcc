/*
 * Measures a band row by row and turns the result into metadata items. addRows reduces each row to
 * its own counts, extremes, mean and sum of squared deviations; summary then merges the rows from
 * first to last, and items formats that summary. Keeping rows apart until the end is what lets a
 * row be replaced and makes the result independent of the order of arrival.
 */
#include "raster/band_statistics.h"

#include <cmath>
#include <cstdio>

namespace raster {

namespace {

// 17 significant digits are enough for a double to be read back exactly.
std::string number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

}  // namespace

BandStatistics::BandStatistics(int height, std::optional<double> nodata, bool float32)
    : rows_(height > 0 ? static_cast<std::size_t>(height) : 0), float32_(float32) {
  // The nodata value is rounded like the cells, or it would not match them: 0.1 as a double
  // differs from 0.1 stored as a float.
  if (nodata) nodata_ = float32 ? static_cast<double>(static_cast<float>(*nodata)) : *nodata;
}

void BandStatistics::addRows(int first, int count, int width, const double* rows) {
  for (int r = 0; r < count; ++r) {
    const int at = first + r;
    // Rows outside the band are skipped without an error.
    if (at < 0 || static_cast<std::size_t>(at) >= rows_.size()) continue;
    Row row;
    const double* v = rows + static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
    row.cells = width;
    for (int c = 0; c < width; ++c) {
      const double x = float32_ ? static_cast<double>(static_cast<float>(v[c])) : v[c];
      // NaN is tested separately because it equals nothing, not even a NaN nodata value.
      if (std::isnan(x) || (nodata_ && x == *nodata_)) continue;
      if (std::isinf(x)) {
        ++(x > 0 ? row.positiveInfinite : row.negativeInfinite);
        continue;
      }
      // Welford's running mean and sum of squared deviations: no cancellation
      // for elevations far from zero.
      ++row.finite;
      // The extremes start at 0, which is no cell's value, so the first finite cell has to set
      // both.
      if (row.finite == 1) {
        row.minimum = row.maximum = x;
      } else {
        if (x < row.minimum) row.minimum = x;
        if (x > row.maximum) row.maximum = x;
      }
      // For cells 2 and 4: after 2 the mean is 2 and m2 is 0; then d = 2, the mean becomes 3 and
      // m2 grows by 2 * (4 - 3) = 2. The second factor must use the updated mean.
      const double d = x - row.mean;
      row.mean += d / static_cast<double>(row.finite);
      row.m2 += d * (x - row.mean);
    }
    // Assigned, not added to, so a row given again replaces its earlier figures.
    rows_[static_cast<std::size_t>(at)] = row;
  }
}

BandStatistics::Summary BandStatistics::summary() const {
  Summary s;
  double mean = 0.0, m2 = 0.0;
  for (const Row& row : rows_) {
    s.cells += row.cells;
    s.positiveInfinite += row.positiveInfinite;
    s.negativeInfinite += row.negativeInfinite;
    // A row without finite cells has placeholder extremes of 0 that must not enter the band's.
    if (row.finite == 0) continue;
    if (s.finite == 0) {
      s.minimum = row.minimum;
      s.maximum = row.maximum;
    } else {
      if (row.minimum < s.minimum) s.minimum = row.minimum;
      if (row.maximum > s.maximum) s.maximum = row.maximum;
    }
    // Chan's combination of two groups' means and sums of squared deviations.
    const double na = static_cast<double>(s.finite), nb = static_cast<double>(row.finite);
    const double n = na + nb;
    // Merging {2, 4} (mean 3, m2 2) with {9}: delta = 6, the mean becomes 3 + 6 / 3 = 5 and m2
    // becomes 2 + 36 * 2 / 3 = 26. For the first row na is 0, so its mean and m2 are taken over.
    const double delta = row.mean - mean;
    mean += delta * (nb / n);
    m2 += row.m2 + delta * delta * (na * nb / n);
    s.finite += row.finite;
  }
  if (s.finite > 0) {
    s.mean = mean;
    s.stddev = std::sqrt(m2 / static_cast<double>(s.finite));
  }
  return s;
}

std::vector<std::pair<std::string, std::string>> BandStatistics::items(const Summary& s) {
  std::vector<std::pair<std::string, std::string>> items;
  // This return also keeps the percentage below from dividing by zero cells.
  if (s.finite == 0) return items;
  items.emplace_back("STATISTICS_MINIMUM", number(s.minimum));
  items.emplace_back("STATISTICS_MAXIMUM", number(s.maximum));
  items.emplace_back("STATISTICS_MEAN", number(s.mean));
  items.emplace_back("STATISTICS_STDDEV", number(s.stddev));
  items.emplace_back("STATISTICS_VALID_PERCENT",
                     number(100.0 * static_cast<double>(s.finite) / static_cast<double>(s.cells)));
  if (s.positiveInfinite + s.negativeInfinite > 0) {
    items.emplace_back("TERRASTAB_POSITIVE_INFINITE_CELLS", std::to_string(s.positiveInfinite));
    items.emplace_back("TERRASTAB_NEGATIVE_INFINITE_CELLS", std::to_string(s.negativeInfinite));
  }
  return items;
}

}  // namespace raster
