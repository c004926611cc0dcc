#pragma once
// The depression fill and the contributing area of a grid larger than the memory
// a run may use: the phases of terrain/border_fill.h and terrain/border_area.h
// run over row stripes one stripe at a time, the whole grid's fields and each
// stripe's state (the fill's chain origins, the area's marks) kept in scratch
// files between the phases, only the border rows and the cells across borders in
// memory. The result is the whole-grid computation's, to the bit, for any number
// of stripes: the phases are those terrastab-mpi runs on its ranks.
//
// The fields are files of doubles of the whole grid, row after row
// (grid/scratch_file.h). Memory: a stripe's window at a time (stripeBytes), the
// border rows of every stripe for the fill (borderBytes), and the cells that a
// depression, flat or flow path across a border leaves to the gathering phase,
// which only the data can tell. When they would take more than `crossLimit`
// bytes they are settled by sweeps over the stripes instead, down and up in turn
// until a sweep changes nothing (the area's two neighbouring stripes at a time):
// more passes over the scratch files, no more memory, the same doubles.
#include <cstddef>
#include <cstdint>
#include <string>

#include "grid/scratch_file.h"
#include "grid/status.h"

namespace stripes {

struct Striping {
  int nrows = 0;
  int ncols = 0;
  int count = 1;         // stripes, each of at least kMinRowsPerRank rows (or the whole grid)
  double nodata = 0.0;
  std::string folder;    // where the scratch files go
  std::uint64_t crossLimit = UINT64_MAX;  // bytes the cells across borders may take

  // Filled in by the runs: the cells across borders; `message` says why a run
  // failed.
  long long crossCells = 0;
  // The sweeps over the stripes when the cells across borders did not fit (0 when
  // they were settled together).
  int sweeps = 0;
  std::string message;
};

// Bytes a stripe of `rows` own rows of `ncols` holds at most while the fill or
// the area works on it (the window, its scratch, the queues at their largest).
std::uint64_t fillStripeBytes(int ncols, int rows);
std::uint64_t areaStripeBytes(int ncols, int rows);
// Bytes the fill keeps of every stripe's border rows across its phases.
std::uint64_t fillBorderBytes(int nrows, int ncols, int count);
// Bytes a cell across borders takes in the gathering phase, at most.
constexpr std::uint64_t kPendingCellBytes = 96;   // the fill's
constexpr std::uint64_t kTransitCellBytes = 448;  // the area's (up to eight inflows)

// The fill of `z` into `f` (terrain/priority_flood.h's surface). The progress
// of the current step advances over the stripes.
GridStatus fillByStripes(const textfile::ScratchFile& z, textfile::ScratchFile& f, Striping& striping,
                         double increment);

// The specific catchment area (with noDivide the area) of the elevation `z` into
// `area`, as computeContributingArea writes it. `unfinished` receives the cells
// whose sum never completed (0 unless the flow has a cycle).
GridStatus areaByStripes(const textfile::ScratchFile& z, textfile::ScratchFile& area, Striping& striping,
                         double cellsize, bool noDivide, long long& unfinished);

}  // namespace stripes
