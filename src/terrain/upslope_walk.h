#pragma once
// The walk that sums the contributing area of a cell: its own area plus, over the
// Directions in kUpslopeOrder, the area of every neighbour that drains into it
// times the fraction it sends, as a = upslope * w + a. An area of 0.0 marks a cell
// not computed yet. Shared by the whole-grid computation and the one on row
// stripes, which must give the same bits.
//
// The chains of cells draining one into the next can be as long as the grid has
// cells, so the walk keeps its own stack instead of recursing. While a cell is
// being summed, its partial sum lives in its own area cell: flow goes strictly
// downhill, so no cell can be reached again while it is on the stack, and the
// partial sums are never read by anyone else. A frame is then only the position
// in kUpslopeOrder of the link that was followed upslope; the cell below is found
// again by stepping back along that Direction.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "grid/direction.h"
#include "grid/run_scope.h"
#include "terrain/flow_weights.h"
#include "terrain/weight_table.h"

class UpslopeWalk {
 public:
  // area: ncols x weights.nrows() values, row after row; own: a cell's own area.
  UpslopeWalk(const WeightTable& weights, double* area, int ncols, double own)
      : weights_(weights), area_(area), ncols_(ncols), own_(own) {}

  // The area of (c, r), and of every cell upslope of it not computed yet. The
  // cells it climbs to must all be computable here: every cell with an area of 0.0
  // that drains into a cell being summed is climbed to.
  double sum(int c, int r) {
    std::ptrdiff_t k = index(c, r);
    if (area_[k] != 0.0) return area_[k];  // computed already, or nodata

    path_.clear();
    area_[k] = own_;
    int next = 0;  // position in kUpslopeOrder of the next link of (c, r) to look at
    for (;;) {
      bool climbed = false;
      for (; next < dir::kCount; ++next) {
        const int d = kUpslopeOrder[next];
        const double w = weights_.weight(c, r, d);
        if (!(w > 0.0)) continue;
        const std::ptrdiff_t up = k + dir::kDi[d] + static_cast<std::ptrdiff_t>(dir::kDj[d]) * ncols_;
        if (area_[up] != 0.0) {
          area_[k] = area_[up] * w + area_[k];
          continue;
        }
        // One walk can climb through most of the grid: ask about progress on the way.
        if ((++climbs_ & (kPollClimbs - 1)) == 0) runscope::checkpoint(-1.0);
        path_.push_back(static_cast<std::uint8_t>(next));
        c += dir::kDi[d];
        r += dir::kDj[d];
        k = up;
        area_[k] = own_;
        next = 0;
        climbed = true;
        break;
      }
      if (climbed) continue;

      // (c, r) is complete: hand its area down to the cell it was reached from.
      if (path_.empty()) return area_[k];
      const double upslope = area_[k];
      next = path_.back();
      path_.pop_back();
      const int d = kUpslopeOrder[next];
      c -= dir::kDi[d];
      r -= dir::kDj[d];
      k = index(c, r);
      area_[k] = upslope * weights_.weight(c, r, d) + area_[k];
      ++next;
    }
  }

 private:
  std::ptrdiff_t index(int c, int r) const { return static_cast<std::ptrdiff_t>(r) * ncols_ + c; }

  const WeightTable& weights_;
  double* area_;
  int ncols_;
  double own_;
  // Directions taken on the way upslope from the cell where the walk began, one
  // byte per level.
  std::vector<std::uint8_t> path_;
  static constexpr std::uint64_t kPollClimbs = std::uint64_t{1} << 16;
  std::uint64_t climbs_ = 0;
};
