/*
 * Builds a synthetic elevation grid in stages that rewrite one field in place: relief from summed
 * noise, then bowls, levelled discs, nodata and rounding. A single generator feeds the stages in a
 * fixed order, so adding, dropping or moving a draw changes everything drawn after it. The noise
 * lattices are filled before the relief loop and only read afterwards. Nodata has to come after
 * the bowls and discs, which calculate with or copy cell heights.
 */
#include "terrain.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "grid/grid.h"

namespace {

// splitmix64: small, fast and the same everywhere.
struct Rng {
  std::uint64_t s;
  std::uint64_t next() {
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // The top 53 bits fill a double's mantissa exactly; scaling by 2^-53 gives values from 0 up to
  // but not including 1, so below(n) stays within 0 to n - 1.
  double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  int below(int n) { return static_cast<int>(uniform() * n); }
};

// Value noise on a lattice of the given spacing, smoothly interpolated.
class ValueNoise {
 public:
  // The two extra nodes let at() read ix + 1 at the far edge: size 10 with spacing 4 gives 4
  // nodes, and x = 9 reads nodes 2 and 3.
  ValueNoise(int size, int spacing, Rng& rng) : spacing_(spacing), n_(size / spacing + 2) {
    values_.resize(static_cast<std::size_t>(n_) * n_);
    for (double& v : values_) v = rng.uniform() * 2.0 - 1.0;
  }
  // Needs coordinates from 0 to below size: the cast equals a floor only for non-negative values,
  // and there is no bounds check.
  double at(double x, double y) const {
    const double fx = x / spacing_, fy = y / spacing_;
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const double tx = smooth(fx - ix), ty = smooth(fy - iy);
    const double a = v(ix, iy), b = v(ix + 1, iy), c = v(ix, iy + 1), d = v(ix + 1, iy + 1);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
  }

 private:
  // Has zero slope at 0 and 1, which avoids creases along the lattice lines.
  static double smooth(double t) { return t * t * (3.0 - 2.0 * t); }
  double v(int x, int y) const { return values_[static_cast<std::size_t>(y) * n_ + x]; }
  int spacing_;
  int n_;
  std::vector<double> values_;
};

}  // namespace

bool makeTerrain(Grid& grid, const TerrainOptions& o) {
  const int n = std::max(o.size, 3);
  if (grid.reshape(n, n, 1, 1) != GRID_OK) return false;
  grid.cellsize = grid.xcellsize = grid.ycellsize = o.cellsize;
  grid.setNodata(-9999.0);
  Rng rng{o.seed * 0x2545F4914F6CDD1Dull + 12345};
  const double area = static_cast<double>(n) * n;
  // A negative option means a derived count, while 0 really means none. Size 1000 gives 50
  // depressions, 4 holes, 6 flats and a margin of 10.
  const int depressions = o.depressions >= 0 ? o.depressions : std::max(3, static_cast<int>(area / 20000));
  const int holes = o.holes >= 0 ? o.holes : std::max(1, static_cast<int>(area / 250000));
  const int flats = o.flats >= 0 ? o.flats : std::max(1, static_cast<int>(area / 150000));
  const int margin = o.margin >= 0 ? o.margin : n / 100;

  std::vector<ValueNoise> octaves;
  // Size 1000 gives spacings 250, 125, 62, 31, 15, 7 and 3.
  for (int spacing = std::max(n / 4, 8); spacing >= 2; spacing /= 2) octaves.emplace_back(n, spacing, rng);
  ValueNoise valleys(n, std::max(n / 6, 6), rng);
  ValueNoise ragged(n, std::max(n / 20, 4), rng);

  double* z = grid.data(0);
  const double relief = 0.5 * n * o.cellsize * 0.12;  // a dome rising about 12% per cell width
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      const double edge = std::min(std::min(c, r), std::min(n - 1 - c, n - 1 - r)) / (0.5 * n);
      double h = relief * std::sqrt(edge + 0.01);
      double amp = relief * 0.25;
      for (const auto& oct : octaves) {
        h += amp * oct.at(c, r);
        amp *= 0.5;
      }
      const double v = valleys.at(c, r);
      // Valleys follow the lines where the noise crosses zero: the full cut of 0.35 relief at v =
      // 0, about 55% of it at 0.1 and under 1% at 0.3.
      h -= relief * 0.35 * std::exp(-v * v * 60.0);
      z[grid.index(c, r)] = 100.0 + h;
    }
  }
  // Closed depressions from a few cells to a few thousand.
  for (int k = 0; k < depressions; ++k) {
    // Squaring the draw favours small radii.
    const double radius = 1.0 + std::pow(rng.uniform(), 2.0) * std::min(30.0, n / 8.0);
    const double depth = (0.5 + rng.uniform() * 4.0) * o.cellsize;
    const int cx = 1 + rng.below(n - 2), cy = 1 + rng.below(n - 2);
    const int R = static_cast<int>(radius) + 1;
    for (int r = std::max(1, cy - R); r <= std::min(n - 2, cy + R); ++r)
      for (int c = std::max(1, cx - R); c <= std::min(n - 2, cx + R); ++c) {
        const double d = std::sqrt(double(c - cx) * (c - cx) + double(r - cy) * (r - cy)) / radius;
        // A parabolic bowl: full depth at the centre, 75% halfway out, nothing at the rim.
        // Overlapping bowls add up.
        if (d < 1.0) z[grid.index(c, r)] -= depth * (1.0 - d * d);
      }
  }
  // Flat areas: discs levelled to the height at their centre.
  for (int k = 0; k < flats; ++k) {
    const int radius = 3 + rng.below(std::max(2, n / 30));
    const int cx = rng.below(n), cy = rng.below(n);
    // Read before the disc is written. No nodata exists yet, so the level is a real height.
    const double level = z[grid.index(cx, cy)];
    for (int r = std::max(0, cy - radius); r <= std::min(n - 1, cy + radius); ++r)
      for (int c = std::max(0, cx - radius); c <= std::min(n - 1, cx + radius); ++c)
        if ((c - cx) * (c - cx) + (r - cy) * (r - cy) <= radius * radius) z[grid.index(c, r)] = level;
  }
  // Nodata holes and a ragged margin.
  for (int k = 0; k < holes; ++k) {
    const int radius = 1 + rng.below(std::max(2, n / 40));
    const int cx = rng.below(n), cy = rng.below(n);
    for (int r = std::max(0, cy - radius); r <= std::min(n - 1, cy + radius); ++r)
      for (int c = std::max(0, cx - radius); c <= std::min(n - 1, cx + radius); ++c)
        if ((c - cx) * (c - cx) + (r - cy) * (r - cy) <= radius * radius) z[grid.index(c, r)] = grid.nodata;
  }
  if (margin > 0) {
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) {
        const int edge = std::min(std::min(c, r), std::min(n - 1 - c, n - 1 - r));
        // The noise lies between -1 and 1, so the width runs from 0 to twice the margin: margin 10
        // and noise 0.5 blank the cells with edge 0 to 14.
        const double width = margin * (1.0 + ragged.at(c, r));
        if (edge < width) z[grid.index(c, r)] = grid.nodata;
      }
  }
  // Round to centimetres, as surveyed elevations are.
  for (std::size_t k = 0; k < grid.cellCount(); ++k)
    if (z[k] != grid.nodata) z[k] = std::round(z[k] * 100.0) / 100.0;
  return true;
}
