// Hillshade, aspect and the topographic wetness index. Hillshade and aspect are
// kernels on a cell's 3 x 3 window run by the sweep slope and curvature share
// (terrain/window_sweep.h); the wetness index stands cell by cell. Every sum keeps
// its written order (the build forbids fused multiply-adds), so a cell's value is
// the same on any thread count and in any stripe of rows.
#include "terrain/relief.h"

#include <cmath>
#include <cstddef>

#include "grid/grid.h"
#include "grid/parallel.h"
#include "ops/message.h"
#include "terrain/slope.h"
#include "terrain/window_sweep.h"

namespace {

using window3::Window;

constexpr double kDegree = 3.14159265358979323846 / 180.0;

// Horn's weighted sums of the window's west and east columns and of its north and
// south rows (the edge neighbours twice).
inline double westSum(const Window& z) { return ((z.nw + 2.0 * z.w) + z.sw); }
inline double eastSum(const Window& z) { return ((z.ne + 2.0 * z.e) + z.se); }
inline double northSum(const Window& z) { return ((z.nw + 2.0 * z.n) + z.ne); }
inline double southSum(const Window& z) { return ((z.sw + 2.0 * z.s) + z.se); }

// The light of a hillshade: the sine and cosine of its altitude and azimuth, and
// the factors that turn the window's sums into z-scaled gradients.
struct Light {
  double sinAlt, cosAlt, sinAz, cosAz;
  double xScale, yScale;  // zFactor / (8 xcellsize), zFactor / (8 ycellsize)
  Light(const HillshadeOptions& o, double dx, double dy)
      : sinAlt(std::sin(o.altitude * kDegree)),
        cosAlt(std::cos(o.altitude * kDegree)),
        sinAz(std::sin(o.azimuth * kDegree)),
        cosAz(std::cos(o.azimuth * kDegree)),
        xScale(o.zFactor / (8.0 * dx)),
        yScale(o.zFactor / (8.0 * dy)) {}
};

// x: the fall of the surface eastward, y: its rise northward, both times zFactor.
inline void gradients(const Window& z, const Light& l, double& x, double& y) {
  x = (westSum(z) - eastSum(z)) * l.xScale;
  y = (northSum(z) - southSum(z)) * l.yScale;
}

struct HillshadeKernel {
  Light light;
  double nodata;
  double operator()(const Window& z) const {
    if (!window3::allValid(z, nodata)) return nodata;
    double x, y;
    gradients(z, light, x, y);
    // cos(i) of the surface normal (x, -y, 1) / |.| and the light (sin az cos alt,
    // cos az cos alt, sin alt), east, north, up.
    const double cosI =
        (light.sinAlt - (y * light.cosAz - x * light.sinAz) * light.cosAlt) / std::sqrt(1.0 + (x * x + y * y));
    return cosI <= 0.0 ? 1.0 : 1.0 + 254.0 * cosI;
  }
};

// Four lights at 225, 270, 315 and 360 degrees, each weighted by sin^2 of the
// angle between its azimuth and the cell's aspect, and the weights' sum (2) folded
// into the scale: half of 254 per light.
struct MultidirectionalKernel {
  Light light;
  double nodata;
  double operator()(const Window& z) const {
    if (!window3::allValid(z, nodata)) return nodata;
    double x, y;
    gradients(z, light, x, y);
    const double xx = x * x;
    const double yy = y * y;
    const double xxPlusYy = xx + yy;
    if (xxPlusYy == 0.0) return 1.0 + 254.0 * light.sinAlt;
    const double up = 127.0 * light.sinAlt;
    const double side = 127.0 * light.cosAlt;
    const double diagonal = side * std::cos(225.0 * kDegree);
    auto lit = [](double v) { return v <= 0.0 ? 0.0 : v; };
    const double v225 = lit(up + (x - y) * diagonal);
    const double v270 = lit(up - x * side);
    const double v315 = lit(up + (x + y) * diagonal);
    const double v360 = lit(up - y * side);
    const double w225 = 0.5 * xxPlusYy - x * y;
    const double w270 = xx;
    const double w315 = xxPlusYy - w225;
    const double w360 = yy;
    const double weighted = (w225 * v225 + w270 * v270 + w315 * v315 + w360 * v360) / xxPlusYy;
    return 1.0 + weighted / std::sqrt(1.0 + xxPlusYy);
  }
};

struct AspectKernel {
  double dx8, dy8;  // 8 xcellsize, 8 ycellsize
  double flat;
  double nodata;
  double operator()(const Window& z) const {
    if (!window3::allValid(z, nodata)) return nodata;
    const double fallEast = westSum(z) - eastSum(z);
    const double fallNorth = southSum(z) - northSum(z);
    if (fallEast == 0.0 && fallNorth == 0.0) return flat;
    // The downslope direction (fallEast, fallNorth) as an azimuth.
    double a = std::atan2(fallEast / dx8, fallNorth / dy8) / kDegree;
    if (a < 0.0) a += 360.0;
    return a >= 360.0 ? 0.0 : a;
  }
};

}  // namespace

const char* hillshadeRefusal(const HillshadeOptions& o) {
  if (!std::isfinite(o.azimuth)) return "the azimuth must be a finite number of degrees";
  if (!(o.altitude >= 0.0 && o.altitude <= 90.0)) return "the altitude must be 0 to 90 degrees";
  if (!(o.zFactor > 0.0) || !std::isfinite(o.zFactor)) return "the z factor must be a finite number above 0";
  return nullptr;
}

void computeHillshade(Grid& grid, int sourceField, int outputField, const HillshadeOptions& options, int verbose) {
  printMessage(kComputingHillshade, verbose);
  const Light light(options, grid.xcellsize, grid.ycellsize);
  if (options.multidirectional)
    window3::sweep(grid, sourceField, outputField, MultidirectionalKernel{light, grid.nodata});
  else
    window3::sweep(grid, sourceField, outputField, HillshadeKernel{light, grid.nodata});
}

void computeAspect(Grid& grid, int sourceField, int outputField, double flatValue, int verbose) {
  printMessage(kComputingAspect, verbose);
  window3::sweep(grid, sourceField, outputField,
                 AspectKernel{8.0 * grid.xcellsize, 8.0 * grid.ycellsize, flatValue, grid.nodata});
}

double wetnessIndex(double slope, double area, int encoding, double nodata) {
  if (!validValue(slope, nodata) || !validValue(area, nodata)) return nodata;
  const double tanBeta = std::tan(slopeAngle(slope, encoding));
  if (!(tanBeta > 0.0) || !(area > 0.0)) return nodata;
  const double w = std::log(area / tanBeta);
  return std::isfinite(w) ? w : nodata;
}

void computeWetnessIndex(Grid& grid, int slopeField, int areaField, int outputField, int encoding, int verbose) {
  printMessage(kComputingWetness, verbose);
  const double* s = grid.data(slopeField);
  const double* a = grid.data(areaField);
  double* out = grid.data(outputField);
  if (s == nullptr || a == nullptr || out == nullptr) return;
  const double nd = grid.nodata;
  const std::size_t n = grid.cellCount();
  // Every cell stands alone, so pieces of the field can run on several threads.
  constexpr std::size_t kPiece = std::size_t{1} << 16;
  parallel::forRanges(n, n / kPiece, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) out[k] = wetnessIndex(s[k], a[k], encoding, nd);
  });
}
