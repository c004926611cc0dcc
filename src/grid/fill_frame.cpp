/*
 * Looks along a grid's edge for fill values that its nodata value does not cover, and words a
 * question about them. tallyEdge counts over a run of rows, combine merges the tallies of separate
 * runs, and judgeEdge decides once the whole edge has been counted. undeclaredFill does this in
 * one go for a grid held whole in memory.
 */
#include "grid/fill_frame.h"

#include <cstdio>

namespace fillframe {

namespace {
constexpr std::array<double, 3> kFills = {-9999.0, -32768.0, -3.4028234663852886e38};
}  // namespace

// cells points at the run's own first row, while firstRow is that row's place in the whole grid;
// only the latter tells whether a row is the top or bottom edge.
EdgeTally tallyEdge(const double* cells, std::int64_t ncols, std::int64_t nrows, std::int64_t firstRow,
                    std::int64_t rows, double nodata) {
  EdgeTally t;
  if (cells == nullptr || ncols <= 0 || nrows <= 0 || rows <= 0) return t;
  auto look = [&](double v) {
    for (std::size_t k = 0; k < kFills.size(); ++k)
      if (v == kFills[k] && v != nodata) ++t.fills[k];
  };
  for (std::int64_t i = 0; i < rows; ++i) {
    const std::int64_t r = firstRow + i;
    const double* row = cells + i * ncols;
    const bool top = r == 0, bottom = r == nrows - 1;
    // Each edge cell once: the first and last rows whole, the first and last columns
    // between them.
    if (top || bottom) {
      for (std::int64_t c = 0; c < ncols; ++c) look(row[c]);
    } else {
      look(row[0]);
      if (ncols > 1) look(row[ncols - 1]);
    }
    // One nonzero cell disproves a side, so the scan stops there. A NaN counts as nonzero.
    for (std::int64_t c = 0; c < ncols && (top || bottom); ++c)
      if (row[c] != 0.0) {
        if (top) t.zeroSide[0] = false;
        if (bottom) t.zeroSide[1] = false;
        break;
      }
    if (row[0] != 0.0) t.zeroSide[2] = false;
    if (row[ncols - 1] != 0.0) t.zeroSide[3] = false;
  }
  return t;
}

void combine(EdgeTally& into, const EdgeTally& other) {
  for (std::size_t k = 0; k < into.fills.size(); ++k) into.fills[k] += other.fills[k];
  // A side is zero only if no run disproved it; a run that lacks the top or bottom row leaves that
  // flag as it began.
  for (std::size_t k = 0; k < into.zeroSide.size(); ++k) into.zeroSide[k] = into.zeroSide[k] && other.zeroSide[k];
}

std::optional<Frame> judgeEdge(const EdgeTally& t, std::int64_t ncols, std::int64_t nrows, double nodata) {
  if (ncols <= 0 || nrows <= 0) return std::nullopt;
  // A frame, not a stray cell: at least a tenth of the edge.
  const std::int64_t edge = nrows == 1 ? ncols : ncols == 1 ? nrows : 2 * ncols + 2 * (nrows - 2);
  std::optional<Frame> best;
  // The most frequent fill wins; on a tie the earlier entry of kFills stays.
  for (std::size_t k = 0; k < kFills.size(); ++k)
    if (t.fills[k] > 0 && 10 * t.fills[k] >= edge && (!best || t.fills[k] > best->cells))
      best = Frame{kFills[k], t.fills[k]};
  // Zeros are weighed only when no listed fill qualified. In a single row or column one zero cell
  // would already make a whole side, so those grids are left out.
  if (best || nodata == 0.0 || ncols < 2 || nrows < 2) return best;
  // Zeros: only a whole side of them, which terrain hardly gives.
  const std::int64_t zeros = (t.zeroSide[0] ? ncols : 0) + (t.zeroSide[1] ? ncols : 0) +
                             (t.zeroSide[2] ? nrows : 0) + (t.zeroSide[3] ? nrows : 0);
  if (zeros > 0) return Frame{0.0, zeros};
  return std::nullopt;
}

std::optional<Frame> undeclaredFill(const double* cells, std::int64_t ncols, std::int64_t nrows, double nodata) {
  // Without cells the tally would hold only its initial flags, which say nothing about the grid.
  if (cells == nullptr) return std::nullopt;
  return judgeEdge(tallyEdge(cells, ncols, nrows, 0, nrows, nodata), ncols, nrows, nodata);
}

std::string frameQuestion(const Frame& frame, const std::string& name, double nodata) {
  auto text = [](double v) {
    char t[40];
    std::snprintf(t, sizeof t, "%.15g", v);
    return std::string(t);
  };
  // This text appears twice in the message, as the value found and as the argument to pass to
  // --nodata.
  const std::string value = text(frame.value);
  return name + ": " + std::to_string(frame.cells) + " cells on its edge hold " + value +
         ", which is not its nodata value (" + text(nodata) + "): a frame of fill values read as terrain? --nodata " +
         value + " declares it";
}

}  // namespace fillframe
