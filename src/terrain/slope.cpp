// Slope and curvature of an elevation field from each cell's 3 x 3 neighbourhood.
//
// Every method is written once, as a kernel on the nine elevations of a window.
// The per-cell functions fill the window through cell() (a neighbour outside
// the grid reads as nodata); the whole-grid loops fill it from raw row pointers in
// the interior and through cell() on the border rows and columns. Both paths feed
// the same kernel with the same nine doubles, so they give the same results to the
// last bit. All arithmetic keeps the written order of operations (the build
// forbids contraction into fused multiply-adds).
#include "terrain/slope.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "grid/grid.h"
#include "ops/message.h"
#include "terrain/window_sweep.h"

namespace {

using window3::Window;
using window3::allValid;
using window3::gather;
using window3::sweep;

// Distance between the two diagonal neighbours of a cell, in cell sizes: 2 sqrt(2).
constexpr double kDiagonalSpan = 2.8284271247461903;

// ---- slope encodings -----------------------------------------------------------
// A gradient w (rise over run) in the form the caller asked for; every code
// outside 1..7 means radians.
template <int Code>
inline double encodeAs(double w) {
  constexpr double R = encoding::kRadToDeg;
  if constexpr (Code == 1) return w;
  else if constexpr (Code == 2) return std::sin(std::atan(w));
  else if constexpr (Code == 3) return std::cos(std::atan(w));
  else if constexpr (Code == 4) return std::atan(w) * R;
  else if constexpr (Code == 5) return w * R;
  else if constexpr (Code == 6) return std::sin(std::atan(w)) * R;
  else if constexpr (Code == 7) return std::cos(std::atan(w)) * R;
  else return std::atan(w);
}

double encode(double w, int code) {
  switch (code) {
    case 1: return encodeAs<1>(w);
    case 2: return encodeAs<2>(w);
    case 3: return encodeAs<3>(w);
    case 4: return encodeAs<4>(w);
    case 5: return encodeAs<5>(w);
    case 6: return encodeAs<6>(w);
    case 7: return encodeAs<7>(w);
    default: return encodeAs<0>(w);
  }
}

// ---- kernels -------------------------------------------------------------------

// Mean of the axis gradient and the diagonal gradient. twoC = 2 c and
// diagC = 2 sqrt(2) c are the spans of the axis and the diagonal neighbour pairs.
struct SlopeSpans {
  double twoC;
  double diagC;
  explicit SlopeSpans(double c) : twoC(2.0 * c), diagC(kDiagonalSpan * c) {}
};

inline double slopeGradient(const Window& z, const SlopeSpans& sp) {
  const double gx = (z.e - z.w) / sp.twoC;
  const double gy = (z.s - z.n) / sp.twoC;
  const double m1 = std::sqrt(gx * gx + gy * gy);
  const double d1 = (z.se - z.nw) / sp.diagC;
  const double d2 = (z.sw - z.ne) / sp.diagC;
  const double m2 = std::sqrt(d1 * d1 + d2 * d2);
  return (m2 + m1) / 2.0;
}

// The curvature's divisor 4 dx dy, formed in that order.
inline double curvatureDivisor(double dx, double dy) { return 4.0 * dx * dy; }

inline double curvatureOf(const Window& z, double divisor) {
  return (2.0 * (z.e + z.w + z.s + z.n) + (z.se + z.sw + z.nw + z.ne) - 12.0 * z.z0) / divisor;
}

// Kernels for the whole-grid sweep: each maps a window to the stored value.
template <int Code>
struct SlopeKernel {
  SlopeSpans spans;
  double nodata;
  double operator()(const Window& z) const {
    if (!allValid(z, nodata)) return nodata;
    return encodeAs<Code>(slopeGradient(z, spans));
  }
};

struct CurvatureKernel {
  double divisor;
  double nodata;
  double operator()(const Window& z) const {
    if (!allValid(z, nodata)) return nodata;
    return curvatureOf(z, divisor);
  }
};

template <int Code>
void slopeSweep(Grid& g, int src, int dst) {
  sweep(g, src, dst, SlopeKernel<Code>{SlopeSpans(g.cellsize), g.nodata});
}

// Spacings of the methods that tell x from y: dx, dy and the diagonal e.
struct Spacings {
  double dx, dy, e;
  explicit Spacings(const Grid& g)
      : dx(g.xcellsize), dy(g.ycellsize), e(std::sqrt(g.xcellsize * g.xcellsize + g.ycellsize * g.ycellsize)) {}
};

// The eight neighbours in the order the mean-gradient methods visit them, each
// with its spacing: W, E, S, N, SW, SE, NW, NE.
struct Neighbour {
  double z;
  double spacing;
};

inline void neighboursInOrder(const Window& z, const Spacings& sp, Neighbour (&nb)[8]) {
  nb[0] = {z.w, sp.dx};
  nb[1] = {z.e, sp.dx};
  nb[2] = {z.s, sp.dy};
  nb[3] = {z.n, sp.dy};
  nb[4] = {z.sw, sp.e};
  nb[5] = {z.se, sp.e};
  nb[6] = {z.nw, sp.e};
  nb[7] = {z.ne, sp.e};
}

}  // namespace

double slope(const Grid& g, int col, int row, int field, int code) {
  const Window z = gather(g, col, row, field);
  if (!allValid(z, g.nodata)) return g.nodata;
  return encode(slopeGradient(z, SlopeSpans(g.cellsize)), code);
}

double slopeWeighted(const Grid& g, int col, int row, int field, int code) {
  const Window z = gather(g, col, row, field);
  if (!allValid(z, g.nodata)) return g.nodata;
  const double x = ((2.0 * z.w + z.sw + z.nw) - (2.0 * z.e + z.se + z.ne)) / (8.0 * g.xcellsize);
  const double y = ((2.0 * z.s + z.sw + z.se) - (2.0 * z.n + z.nw + z.ne)) / (8.0 * g.ycellsize);
  return encode(std::sqrt(x * x + y * y), code);
}

double slopeMeanDescent(const Grid& g, int col, int row, int field, int code) {
  const Window z = gather(g, col, row, field);
  if (!allValid(z, g.nodata)) return g.nodata;
  Neighbour nb[8];
  neighboursInOrder(z, Spacings(g), nb);
  double sum = 0.0;
  int count = 0;
  for (const Neighbour& n : nb) {
    const double drop = z.z0 - n.z;
    if (drop > 0.0) {
      sum += drop / n.spacing;
      ++count;
    }
  }
  if (count == 0) return g.nodata;
  return encode(sum / count, code);
}

double slopeMeanAbsolute(const Grid& g, int col, int row, int field, int code) {
  const Window z = gather(g, col, row, field);
  if (!validValue(z.z0, g.nodata)) return g.nodata;
  Neighbour nb[8];
  neighboursInOrder(z, Spacings(g), nb);
  double sum = 0.0;
  int count = 0;
  for (const Neighbour& n : nb) {
    if (!validValue(n.z, g.nodata)) continue;
    sum += std::fabs(z.z0 - n.z) / n.spacing;
    ++count;
  }
  if (count == 0) return g.nodata;
  return encode(sum / count, code);
}

double slopeAngle(double s, int code) {
  switch (code) {
    case 1: return std::atan(s);
    case 2: return std::asin(s);
    case 3: return std::acos(s);
    case 4: return s * encoding::kDegToRad;
    case 5: return std::atan(s) * encoding::kDegToRad;
    case 6: return std::asin(s) * encoding::kDegToRad;
    case 7: return std::acos(s) * encoding::kDegToRad;
    default: return s;  // 0 and every code outside 1..7: radians
  }
}

double curvature(const Grid& g, int col, int row, int field) {
  const Window z = gather(g, col, row, field);
  if (!allValid(z, g.nodata)) return g.nodata;
  return curvatureOf(z, curvatureDivisor(g.xcellsize, g.ycellsize));
}

void computeSlope(Grid& grid, int sourceField, int outputField, int code, int verbose) {
  printMessage(kComputingSlope, verbose);
  // The encoding is chosen once here; the loop of each code is its own instance.
  switch (code) {
    case 1: slopeSweep<1>(grid, sourceField, outputField); break;
    case 2: slopeSweep<2>(grid, sourceField, outputField); break;
    case 3: slopeSweep<3>(grid, sourceField, outputField); break;
    case 4: slopeSweep<4>(grid, sourceField, outputField); break;
    case 5: slopeSweep<5>(grid, sourceField, outputField); break;
    case 6: slopeSweep<6>(grid, sourceField, outputField); break;
    case 7: slopeSweep<7>(grid, sourceField, outputField); break;
    default: slopeSweep<0>(grid, sourceField, outputField); break;
  }
}

void computeCurvature(Grid& grid, int sourceField, int outputField, int verbose) {
  printMessage(kComputingCurvature, verbose);
  sweep(grid, sourceField, outputField,
        CurvatureKernel{curvatureDivisor(grid.xcellsize, grid.ycellsize), grid.nodata});
}
