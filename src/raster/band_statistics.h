#pragma once
// The statistics a file carries of its band, over its finite cells.
//
// The critical rainfall is +inf where a slope holds even when saturated, and
// log10 q/T is -inf where it does (q/T = 0) and may be +inf; those values are
// the results and stay in the cells. A mean or standard deviation with them is
// not a number, so GDAL's own statistics of such a band say Mean=-nan and a GIS
// has nothing to stretch. The statistics written beside the band are those of
// its finite cells instead: STATISTICS_MINIMUM, _MAXIMUM, _MEAN, _STDDEV (the
// population's, as GDAL computes it) and STATISTICS_VALID_PERCENT, the share of
// all cells that are finite and not nodata -- the cells the numbers describe.
// When cells were left out for being infinite, TERRASTAB_POSITIVE_INFINITE_CELLS
// and TERRASTAB_NEGATIVE_INFINITE_CELLS say how many. A band without a finite
// cell gets no statistics (GDAL computes its own when asked).
//
// Rows may be added in any order and more than once (the last counts); the sums
// are combined in row order, so the numbers are the same bytes whichever order
// the stripes of a raster were written in, and for any number of threads or ranks.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace raster {

class BandStatistics {
 public:
  // A band of `height` rows; cells equal to nodata (when given) or NaN are missing.
  // float32: the cells are stored as Float32, and so are measured as rounded.
  BandStatistics(int height, std::optional<double> nodata, bool float32);

  // Rows first .. first + count - 1, `width` cells each.
  void addRows(int first, int count, int width, const double* rows);

  struct Summary {
    long long cells = 0;      // all cells of the rows added
    long long finite = 0;     // finite, not nodata
    long long positiveInfinite = 0, negativeInfinite = 0;
    double minimum = 0.0, maximum = 0.0, mean = 0.0, stddev = 0.0;
  };
  Summary summary() const;

  // The band's metadata items of a summary (see above), numbers as %.17g.
  static std::vector<std::pair<std::string, std::string>> items(const Summary& s);

 private:
  struct Row {
    long long cells = 0, finite = 0, positiveInfinite = 0, negativeInfinite = 0;
    double minimum = 0.0, maximum = 0.0, mean = 0.0, m2 = 0.0;
  };
  std::vector<Row> rows_;
  std::optional<double> nodata_;
  bool float32_ = false;
};

}  // namespace raster
