#pragma once
// The 3 x 3 window of a cell and the whole-grid sweep that feeds it to a kernel,
// shared by the neighbourhood computations (slope, curvature, hillshade, aspect).
// Border rows and columns take their window through cell() (a neighbour outside
// the grid reads as nodata); interior cells read it straight from the field. Both
// paths give the kernel the same nine doubles, so a cell's value does not depend
// on the path, and every cell depends on the source field alone, so bands of rows
// run on several threads with the same results.
#include <algorithm>
#include <cstddef>

#include "grid/direction.h"
#include "grid/grid.h"
#include "grid/parallel.h"

namespace window3 {

// The nine elevations around (i, j); rows grow southward, columns eastward.
struct Window {
  double nw, n, ne;
  double w, z0, e;
  double sw, s, se;
};

inline unsigned valid01(double v, double nd) { return validValue(v, nd) ? 1u : 0u; }

inline bool allValid(const Window& z, double nd) {
  // Non-short-circuit: nine compares and no early branches in the hot loop.
  return (valid01(z.z0, nd) & valid01(z.w, nd) & valid01(z.e, nd) & valid01(z.n, nd) & valid01(z.s, nd) &
          valid01(z.se, nd) & valid01(z.nw, nd) & valid01(z.sw, nd) & valid01(z.ne, nd)) != 0u;
}

inline Window gather(const Grid& g, int i, int j, int field) {
  const int w = dir::offset(i, -1), e = dir::offset(i, 1);
  const int n = dir::offset(j, -1), s = dir::offset(j, 1);
  Window z;
  z.nw = g.cell(w, n, field);
  z.n = g.cell(i, n, field);
  z.ne = g.cell(e, n, field);
  z.w = g.cell(w, j, field);
  z.z0 = g.cell(i, j, field);
  z.e = g.cell(e, j, field);
  z.sw = g.cell(w, s, field);
  z.s = g.cell(i, s, field);
  z.se = g.cell(e, s, field);
  return z;
}

// Window of an interior cell: `up`, `mid` and `down` point at column i of rows
// j - 1, j and j + 1.
inline Window gather(const double* up, const double* mid, const double* down) {
  return Window{up[-1], up[0], up[1], mid[-1], mid[0], mid[1], down[-1], down[0], down[1]};
}

// Cells per band of rows when a sweep is shared between threads.
constexpr std::size_t kCellsPerBand = std::size_t{1} << 16;

// Applies kernel to every cell of src, rows outer and columns inner, storing into
// dst. Border rows and columns take their window through cell(); interior cells
// read it straight from the field, with no bounds checks.
template <typename Kernel>
void sweep(Grid& g, int src, int dst, const Kernel& kernel) {
  double* out = g.data(dst);
  if (out == nullptr) return;
  const int nc = g.ncols();
  const int nr = g.nrows();
  const double* in = g.data(src);
  auto general = [&](int c, int r) { out[g.index(c, r)] = kernel(gather(g, c, r, src)); };
  if (in == nullptr || nc < 3 || nr < 3) {
    for (int r = 0; r < nr; ++r)
      for (int c = 0; c < nc; ++c) general(c, r);
    return;
  }
  for (int c = 0; c < nc; ++c) general(c, 0);
  // Every cell is computed from the source field alone, so bands of rows can run
  // on several threads with the same results.
  const std::size_t bandRows = std::max<std::size_t>(1, kCellsPerBand / static_cast<std::size_t>(nc));
  parallel::forRanges(static_cast<std::size_t>(nr - 2), static_cast<std::size_t>(nr - 2) / bandRows, 1,
                      [&](std::size_t first, std::size_t last) {
                        for (int r = static_cast<int>(first) + 1; r < static_cast<int>(last) + 1; ++r) {
                          general(0, r);
                          const double* mid = in + g.index(0, r);
                          const double* up = mid - nc;
                          const double* down = mid + nc;
                          double* o = out + g.index(0, r);
                          for (int c = 1; c < nc - 1; ++c) o[c] = kernel(gather(up + c, mid + c, down + c));
                          general(nc - 1, r);
                        }
                      });
  for (int c = 0; c < nc; ++c) general(c, nr - 1);
}


}  // namespace window3
