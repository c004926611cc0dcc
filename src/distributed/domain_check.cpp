#include "distributed/domain_check.h"

#include <cstdint>
#include <iostream>

namespace distributed {

GridStatus settleOutsideDomain(const Job& job, const Stripe& stripe, double* window, double nodata,
                               stability::SoilProperty property, const std::string& name, bool invalidAsNodata) {
  const double* own = window + static_cast<std::size_t>(stripe.above) * static_cast<std::size_t>(stripe.ncols);
  stability::CellsOutside mine = stability::cellsOutsideDomain(property, own, stripe.ncols, stripe.owned(), nodata);
  const long long total = job.sum(mine.count);
  if (total == 0) return GRID_OK;
  // The first cell of the whole grid lies on the lowest rank that has one: that rank
  // says the count of all and its first, in the whole grid's rows.
  // (Every rank takes part in the scan, whatever its own count.)
  const long long before = job.exclusiveSum(mine.count);
  const bool first = mine.count > 0 && before == 0;
  mine.count = total;
  mine.row += stripe.first;
  const std::string text = name + ": " + stability::describeCellsOutside(mine);
  if (!invalidAsNodata)
    return job.agree(first ? GRID_BAD_DATA : GRID_OK, first ? text + "; --invalid-as-nodata takes them as nodata" : "");
  stability::cellsOutsideToNodata(property, window, static_cast<std::int64_t>(stripe.windowCells()), nodata);
  if (first) std::cerr << text << ": taken as nodata\n";
  return GRID_OK;
}

}  // namespace distributed
