// Priority flood with a pit queue and slope climbing. The flood starts from the
// outlets and always takes the lowest cell whose final elevation is known; each
// neighbour it reaches for the first time gets its final elevation from that cell at
// once: its own value when it lies higher, else just above the cell. Because cells
// leave in order of final elevation, the cell that reaches a neighbour first is its
// lowest neighbour in the final surface, which is what the defining equation asks.
// Cells that keep their own value and have no lower open neighbour need no place in
// that order (see climb()), as in the variants that keep slope cells out of the
// priority queue (Zhou, Sun and Fu 2016; Wei, Zhou and Dong 2019).
//
// Memory: one state byte a cell (closed, on the outer ring) and the queues; the
// priority queue holds (elevation, index) pairs of 16 bytes, the pit queue indexes
// and the climbing stack of 4 bytes (8 on grids of 2^32 cells or more). No
// allocation per cell beyond the queues' amortised growth.
#include "terrain/priority_flood.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "grid/direction.h"
#include "grid/grid.h"
#include "grid/run_scope.h"
#include "ops/message.h"
#include "terrain/sinks.h"

double raiseAbove(double m, double increment) {
  const double s = m + increment;
  return s > m ? s : std::nextafter(m, std::numeric_limits<double>::infinity());
}

namespace {

// State byte of a cell: open (not reached yet) or closed; kEdge marks a cell of the
// outer rows and columns, whose neighbours need bounds checks.
constexpr std::uint8_t kOpen = 0;
constexpr std::uint8_t kClosed = 1;
constexpr std::uint8_t kEdge = 2;

template <class Index>
struct Entry {
  double z;
  Index k;
};
// Heap order for std::push_heap / pop_heap: the lowest elevation on top. Equal
// elevations may leave in any order: the value a neighbour gets depends only on
// the elevation of the cell that reaches it.
template <class Index>
struct Higher {
  bool operator()(const Entry<Index>& a, const Entry<Index>& b) const { return a.z > b.z; }
};

constexpr std::size_t kPollCells = std::size_t{1} << 16;

// With Trace, every cell reached records in origin_ where its chain of closing
// cells began: the index of a provisional outlet, or -1 for a true one (a block's
// first or last row may stand for rows that go on; see priorityFloodBlock).
template <class Index, bool Trace = false>
class Flood {
 public:
  Flood(double* z, std::int64_t ncols, std::int64_t nrows, double nodata, double increment, bool pitQueue,
        std::int32_t* origin = nullptr, bool provisionalTop = false, bool provisionalBottom = false)
      : z_(z), ncols_(ncols), nrows_(nrows), nodata_(nodata), increment_(increment), pitQueue_(pitQueue),
        origin_(origin), provisionalTop_(provisionalTop), provisionalBottom_(provisionalBottom) {
    for (int d = 0; d < dir::kCount; ++d) off_[d] = static_cast<std::ptrdiff_t>(dir::kDj[d]) * ncols + dir::kDi[d];
  }

  std::int64_t run() {
    const std::size_t n = static_cast<std::size_t>(ncols_) * static_cast<std::size_t>(nrows_);
    state_ = std::make_unique_for_overwrite<std::uint8_t[]>(n);
    seed();
    // The progress callback of an in-memory call is asked every kPollCells cells
    // (and may stop the flood there); without one the check is a counter.
    std::size_t untilPoll = kPollCells, done = 0;
    while (true) {
      if (--untilPoll == 0) {
        untilPoll = kPollCells;
        done += kPollCells;
        runscope::checkpoint(static_cast<double>(done) / static_cast<double>(n));
      }
      Index c;
      if (pitHead_ < pit_.size() && (heap_.empty() || z_[pit_[pitHead_]] <= heap_.front().z)) {
        c = pit_[pitHead_++];
        if (pitHead_ == pit_.size()) {
          pit_.clear();
          pitHead_ = 0;
        }
      } else if (!heap_.empty()) {
        std::pop_heap(heap_.begin(), heap_.end(), Higher<Index>{});
        c = heap_.back().k;
        heap_.pop_back();
      } else {
        break;
      }
      if (state_[c] & kEdge)
        reachFromEdge(c);
      else
        reachFromInterior(c);
    }
    return raised_;
  }

 private:
  bool valid(double v) const { return validValue(v, nodata_); }

  // Closes every cell that is not valid, and closes and queues every outlet.
  void seed() {
    for (std::int64_t r = 0; r < nrows_; ++r) {
      const bool edgeRow = r == 0 || r == nrows_ - 1;
      for (std::int64_t c = 0; c < ncols_; ++c) {
        const std::size_t k = static_cast<std::size_t>(c + r * ncols_);
        const bool edge = edgeRow || c == 0 || c == ncols_ - 1;
        std::uint8_t s = edge ? kEdge : 0;
        if (!valid(z_[k])) {
          s |= kClosed;
        } else if (edge || !allNeighboursValid(k)) {
          s |= kClosed;
          heap_.push_back({z_[k], static_cast<Index>(k)});
          if constexpr (Trace) {
            // A cell of a provisional row stands for the rows beyond it, unless it
            // lies on an outer column of the whole grid.
            const bool provisional = ((r == 0 && provisionalTop_) || (r == nrows_ - 1 && provisionalBottom_)) &&
                                     c > 0 && c < ncols_ - 1;
            origin_[k] = provisional ? static_cast<std::int32_t>(k) : -1;
          }
        }
        state_[k] = s;
      }
    }
    std::make_heap(heap_.begin(), heap_.end(), Higher<Index>{});
  }

  bool allNeighboursValid(std::size_t k) const {
    const double* p = z_ + k;
    bool all = true;
    for (int d = 0; d < dir::kCount; ++d) all &= valid(p[off_[d]]);
    return all;
  }

  // The neighbour n of the closed cell c (elevation zc), open until now: its final
  // elevation, and the queue it waits in.
  void reach(std::size_t n, std::size_t c, double zc, double& raisedLevel) {
    state_[n] |= kClosed;
    if constexpr (Trace) origin_[n] = origin_[c];
    const double zn = z_[n];
    if (zn > zc) {
      if (pitQueue_)
        climb(n);
      else
        pushHeap(zn, n);
      return;
    }
    if (raisedLevel != raisedLevel) raisedLevel = raiseAbove(zc, increment_);  // once per cell c
    if (raisedLevel != zn) ++raised_;
    z_[n] = raisedLevel;
    if (pitQueue_)
      pit_.push_back(static_cast<Index>(n));
    else
      pushHeap(raisedLevel, n);
  }

  // The slope above a closed cell, without the priority queue. A cell reached from
  // a closed cell that lies lower keeps its own value: its lowest final neighbour is
  // at most that cell. Such a cell whose open neighbours all lie higher still passes
  // the same on to them, so they are closed with their own values at once and the
  // climb goes on from them; a cell with an open neighbour at or below its own value
  // waits in the priority queue, because that neighbour's value depends on which of
  // its neighbours ends lowest. (Closing the higher neighbours of a waiting cell too
  // is as correct, but fills the priority queue early with cells high up the slopes
  // and measured slower.) Every cell climbed from lies inside the outer ring: the
  // ring's cells are closed from the start.
  void climb(std::size_t start) {
    climb_.push_back(static_cast<Index>(start));
    while (!climb_.empty()) {
      const std::size_t t = climb_.back();
      climb_.pop_back();
      const double zt = z_[t];
      bool waits = false;
      for (int d = 0; d < dir::kCount; ++d) {
        const std::size_t q = t + off_[d];
        waits |= state_[q] == kOpen && !(z_[q] > zt);
      }
      if (waits) {
        pushHeap(zt, t);
        continue;
      }
      for (int d = 0; d < dir::kCount; ++d) {
        const std::size_t q = t + off_[d];
        if (state_[q] == kOpen) {
          state_[q] |= kClosed;
          if constexpr (Trace) origin_[q] = origin_[t];
          climb_.push_back(static_cast<Index>(q));
        }
      }
    }
  }

  void pushHeap(double z, std::size_t k) {
    heap_.push_back({z, static_cast<Index>(k)});
    std::push_heap(heap_.begin(), heap_.end(), Higher<Index>{});
  }

  void reachFromInterior(std::size_t c) {
    const double zc = z_[c];
    double raisedLevel = std::numeric_limits<double>::quiet_NaN();
    for (int d = 0; d < dir::kCount; ++d) {
      const std::size_t n = c + off_[d];
      if (state_[n] == kOpen) reach(n, c, zc, raisedLevel);
    }
  }

  void reachFromEdge(std::size_t c) {
    const double zc = z_[c];
    double raisedLevel = std::numeric_limits<double>::quiet_NaN();
    const std::int64_t col = static_cast<std::int64_t>(c % static_cast<std::size_t>(ncols_));
    const std::int64_t row = static_cast<std::int64_t>(c / static_cast<std::size_t>(ncols_));
    for (int d = 0; d < dir::kCount; ++d) {
      const std::int64_t nc = col + dir::kDi[d], nr = row + dir::kDj[d];
      if (nc < 0 || nr < 0 || nc >= ncols_ || nr >= nrows_) continue;
      const std::size_t n = static_cast<std::size_t>(nc + nr * ncols_);
      if ((state_[n] & kClosed) == 0) reach(n, c, zc, raisedLevel);
    }
  }

  double* z_;
  std::int64_t ncols_, nrows_;
  double nodata_, increment_;
  bool pitQueue_;
  std::int32_t* origin_;
  bool provisionalTop_, provisionalBottom_;
  std::ptrdiff_t off_[dir::kCount];
  std::unique_ptr<std::uint8_t[]> state_;
  std::vector<Entry<Index>> heap_;
  std::vector<Index> pit_;
  std::vector<Index> climb_;
  std::size_t pitHead_ = 0;
  std::int64_t raised_ = 0;
};

}  // namespace

GridStatus priorityFloodFill(Grid& grid, int field, double increment, FloodQueues queues, std::int64_t* raised) {
  if (!fillIncrementValid(increment)) return GRID_BAD_ARGUMENT;
  double* z = grid.data(field);
  if (z == nullptr) return GRID_NO_FIELD;
  const std::int64_t ncols = grid.ncols(), nrows = grid.nrows();
  const bool pitQueue = queues == FloodQueues::PitQueue;
  try {
    std::int64_t count = 0;
    if (static_cast<std::uint64_t>(ncols) * static_cast<std::uint64_t>(nrows) <= UINT32_MAX)
      count = Flood<std::uint32_t>(z, ncols, nrows, grid.nodata, increment, pitQueue).run();
    else
      count = Flood<std::uint64_t>(z, ncols, nrows, grid.nodata, increment, pitQueue).run();
    if (raised != nullptr) *raised = count;
    return GRID_OK;
  } catch (const std::bad_alloc&) {
    return GRID_NO_MEMORY;
  }
}

GridStatus priorityFloodBlock(double* z, int ncols, int nrows, double nodata, double increment,
                              bool provisionalTop, bool provisionalBottom, std::int32_t* origin) {
  if (!fillIncrementValid(increment)) return GRID_BAD_ARGUMENT;
  const std::uint64_t cells = static_cast<std::uint64_t>(ncols) * static_cast<std::uint64_t>(nrows);
  try {
    if (origin == nullptr) {
      // Nothing to trace: the whole-grid flood itself (the outer rows are outlets).
      if (cells <= UINT32_MAX) Flood<std::uint32_t>(z, ncols, nrows, nodata, increment, true).run();
      else Flood<std::uint64_t>(z, ncols, nrows, nodata, increment, true).run();
      return GRID_OK;
    }
    if (cells > INT32_MAX) return GRID_BAD_ARGUMENT;
    Flood<std::uint32_t, true>(z, ncols, nrows, nodata, increment, true, origin, provisionalTop, provisionalBottom)
        .run();
    return GRID_OK;
  } catch (const std::bad_alloc&) {
    return GRID_NO_MEMORY;
  }
}

GridStatus checkThenFloodFill(Grid& grid, int field, double increment, int verbose) {
  if (!fillIncrementValid(increment)) return GRID_BAD_ARGUMENT;
  int found = 0;
  {
    const runscope::Part check(0.0, kSinkCheckShare);
    found = checkForSinks(grid, field, verbose);
  }
  // A negative level makes the check count the sinks; otherwise 0 means "some".
  const bool hasSinks = verbose < 0 ? found != 0 : found == 0;
  if (!hasSinks) return GRID_OK;
  printMessage("Filling depressions (priority flood) ...\n", verbose);
  const runscope::Part flood(kSinkCheckShare, 1.0);
  const GridStatus s = priorityFloodFill(grid, field, increment);
  if (s == GRID_OK) printMessage("Done filling depressions ...\n", verbose);
  return s;
}
