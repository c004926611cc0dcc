/*
 * Measures how well low log10(q/T) values pick out the landslide cells of an inventory. validate()
 * drops invalid cells while tallying the classes, sorts the rest, then builds the pair count and
 * the curve in one pass over groups of equal values. landslideMask() makes the kind of mask it
 * takes, and undefinedAucReason() explains a NaN AUC from the resulting counts.
 */
#include "model/validation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "grid/grid.h"

namespace model {

namespace {
struct Cell {
  double value;
  bool landslide;
};
}  // namespace

Validation validate(const double* qovert, double nodata, const std::uint8_t* landslide, std::size_t n,
                    double curveStep) {
  Validation r;
  std::vector<Cell> cells;
  cells.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    const bool inInventory = landslide[k] != 0;
    // NaN must not reach the sort, whose ordering it would break, nor the grouping loop, which
    // would never advance past a value unequal to itself.
    if (!validValue(qovert[k], nodata)) {
      if (inInventory) ++r.inventoryOnNodata;
      continue;
    }
    cells.push_back({qovert[k], inInventory});
    ClassReport& c = r.classes[static_cast<std::size_t>(stabilityClass(qovert[k]))];
    ++c.cells;
    if (inInventory) {
      ++c.landslideCells;
      ++r.landslideCells;
    }
  }
  r.validCells = cells.size();
  const std::uint64_t n1 = r.landslideCells, n0 = r.validCells - r.landslideCells;
  std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.value < b.value; });

  // Twice the Mann-Whitney count, in integers: per group of equal values, each
  // landslide cell scores 2 for every other cell above the group and 1 for every
  // other cell in it.
  unsigned __int128 twiceU = 0;
  std::uint64_t othersBelow = 0, landslidesBelow = 0;
  r.curve.push_back({-std::numeric_limits<double>::infinity(), 0, 0, 0.0, 0.0, 0.0});
  // An empty side gives a rate of 0, which keeps NaN out of the curve.
  auto rate = [](std::uint64_t part, std::uint64_t whole) {
    return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole);
  };
  for (std::size_t k = 0; k < cells.size();) {
    std::size_t end = k;
    std::uint64_t l = 0, o = 0;
    for (; end < cells.size() && cells[end].value == cells[k].value; ++end) (cells[end].landslide ? l : o) += 1;
    // othersBelow must not yet include this group, so this comes before the updates below.
    const std::uint64_t othersAbove = n0 - othersBelow - o;
    // With landslides at -3 and -2 and other cells at -2 and 1, the groups add 4, 3 and 0; 7 over
    // 2 * 2 * 2 pairs gives an AUC of 0.875.
    twiceU += static_cast<unsigned __int128>(l) * (2 * static_cast<unsigned __int128>(othersAbove) + o);
    othersBelow += o;
    landslidesBelow += l;
    const CurvePoint p{cells[k].value, othersBelow + landslidesBelow, landslidesBelow, rate(othersBelow, n0),
                       rate(landslidesBelow, n1), rate(othersBelow + landslidesBelow, r.validCells)};
    const CurvePoint& last = r.curve.back();
    const bool final = end == cells.size();
    // Distance is measured from the last kept point, so small steps add up: with a step of 0.1 and
    // rises of 0.04, the third group is kept. A step of 0 keeps every group.
    if (final || std::abs(p.falsePositiveRate - last.falsePositiveRate) >= curveStep ||
        std::abs(p.truePositiveRate - last.truePositiveRate) >= curveStep)
      r.curve.push_back(p);
    k = end;
  }
  if (n1 == 0 || n0 == 0) {
    r.auc = std::numeric_limits<double>::quiet_NaN();
  } else {
    // Doubled to match twiceU, where a full win scores 2.
    const unsigned __int128 pairs = 2 * static_cast<unsigned __int128>(n1) * n0;
    // Both counts are below 2^64 and exact in a long double; one division, one rounding to double.
    r.auc = static_cast<double>(static_cast<long double>(twiceU) / static_cast<long double>(pairs));
  }
  return r;
}

const char* undefinedAucReason(const Validation& v) {
  // Tested first because a grid without valid cells meets both conditions.
  if (v.landslideCells == 0) return "the inventory has no landslide cell on a valid cell of the grid";
  if (v.landslideCells == v.validCells)
    return "every valid cell of the grid is a landslide cell: there is no other cell to compare with";
  return nullptr;
}

std::vector<std::uint8_t> landslideMask(const Grid& grid, int field) {
  std::vector<std::uint8_t> mask(grid.cellCount(), 0);
  const double* v = grid.data(field);
  if (v == nullptr) return mask;
  // Negative values mark landslides too; only zero and invalid cells do not.
  for (std::size_t k = 0; k < mask.size(); ++k) mask[k] = validValue(v[k], grid.nodata) && v[k] != 0.0 ? 1 : 0;
  return mask;
}

}  // namespace model
