#include "grid/fill_frame.h"

#include <array>

namespace fillframe {

std::optional<Frame> undeclaredFill(const double* cells, std::int64_t ncols, std::int64_t nrows, double nodata) {
  if (cells == nullptr || ncols <= 0 || nrows <= 0) return std::nullopt;
  constexpr std::array<double, 3> kFills = {-9999.0, -32768.0, -3.4028234663852886e38};
  std::array<std::int64_t, 3> counts{};
  auto at = [&](std::int64_t r, std::int64_t c) { return cells[r * ncols + c]; };
  auto look = [&](double v) {
    for (std::size_t k = 0; k < kFills.size(); ++k)
      if (v == kFills[k] && v != nodata) ++counts[k];
  };
  // Each edge cell once: the first and last rows whole, the first and last columns
  // between them.
  for (std::int64_t c = 0; c < ncols; ++c) {
    look(at(0, c));
    if (nrows > 1) look(at(nrows - 1, c));
  }
  for (std::int64_t r = 1; r + 1 < nrows; ++r) {
    look(at(r, 0));
    if (ncols > 1) look(at(r, ncols - 1));
  }
  // A frame, not a stray cell: at least a tenth of the edge.
  const std::int64_t edge = nrows == 1 ? ncols : ncols == 1 ? nrows : 2 * ncols + 2 * (nrows - 2);
  std::optional<Frame> best;
  for (std::size_t k = 0; k < kFills.size(); ++k)
    if (counts[k] > 0 && 10 * counts[k] >= edge && (!best || counts[k] > best->cells))
      best = Frame{kFills[k], counts[k]};
  if (best || nodata == 0.0 || ncols < 2 || nrows < 2) return best;
  // Zeros: only a whole side of them, which terrain hardly gives.
  std::int64_t zeros = 0;
  auto side = [&](std::int64_t r0, std::int64_t c0, std::int64_t dr, std::int64_t dc, std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i)
      if (at(r0 + i * dr, c0 + i * dc) != 0.0) return;
    zeros += n;
  };
  side(0, 0, 0, 1, ncols);
  side(nrows - 1, 0, 0, 1, ncols);
  side(0, 0, 1, 0, nrows);
  side(0, ncols - 1, 1, 0, nrows);
  if (zeros > 0) return Frame{0.0, zeros};
  return std::nullopt;
}

}  // namespace fillframe
