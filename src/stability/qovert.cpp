// The critical-rainfall cell models of the infinite-slope stability model.
//
//   cohesionless: q/T = (sin t / a) * (rs / rw) * (1 - tan t / tan phi)
//   cohesive:     q/T = (sin t / a) * [C / (rw g z cos^2 t tan phi) + (rs / rw) (1 - tan t / tan phi)]
//
// The stored value is log10(q/T), -10 for a cell that fails even when dry and +10
// for one that holds even when saturated. Every expression keeps the written order
// of operations (the build forbids contraction), so results are reproducible to
// the last bit.
#include "stability/qovert.h"

#include <cmath>

#include "grid/grid.h"
#include "grid/parallel.h"
#include "ops/message.h"

namespace {

constexpr double kWaterDensity = 1000.0;
constexpr double kGravity = 9.81;
constexpr double kUnstable = -10.0;
constexpr double kStable = 10.0;

// Parameters of a grid-wide computation, with the per-grid quantities formed once
// (the same doubles the per-cell formula would form).
struct Soil {
  double rs;       // density / rho_w
  double rw;       // rho_w / density
  double tanPhi;   // tan(frictionAngle * D)
  double weight;   // (density * g) * soilDepth, cohesive model only
  double cohesion;
};

Soil makeSoil(double density, double frictionAngle, double soilDepth, double cohesion) {
  Soil s;
  s.rs = density / kWaterDensity;
  s.rw = kWaterDensity / density;
  s.tanPhi = std::tan(frictionAngle * encoding::kDegToRad);
  s.weight = (density * kGravity) * soilDepth;
  s.cohesion = cohesion;
  return s;
}

bool soilValid(double density, double frictionAngle) { return density > 0.0 && frictionAngle > 0.0; }

double cohesionless(double theta, double a, const Soil& soil) {
  const double tanTheta = std::tan(theta);
  if (!(soil.tanPhi > tanTheta)) return kUnstable;
  if (soil.tanPhi * (1.0 - soil.rw) > tanTheta) return kStable;
  return std::log10((1.0 - tanTheta / soil.tanPhi) * ((std::sin(theta) / a) * soil.rs));
}

double cohesive(double theta, double a, const Soil& soil) {
  const double tanTheta = std::tan(theta);
  const double cos2 = std::cos(theta) * std::cos(theta);
  const double k = soil.cohesion / (cos2 * soil.weight);
  if (!(k + soil.tanPhi > tanTheta)) return kUnstable;
  if (soil.tanPhi * (1.0 - soil.rw) + k > tanTheta) return kStable;
  return std::log10((soil.cohesion / (soil.tanPhi * (cos2 * soil.weight)) + (1.0 - tanTheta / soil.tanPhi)) *
                    ((std::sin(theta) / a) * soil.rs));
}

}  // namespace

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

double qOverT(double s, double a, int code, double density, double frictionAngle, double nodata) {
  if (!validValue(s, nodata) || !validValue(a, nodata) || !soilValid(density, frictionAngle)) return nodata;
  return cohesionless(slopeAngle(s, code), a, makeSoil(density, frictionAngle, 0.0, 0.0));
}

double qOverTCohesive(double s, double a, int code, double density, double frictionAngle, double soilDepth,
                      double cohesion, double nodata) {
  if (!validValue(s, nodata) || !validValue(a, nodata) || !soilValid(density, frictionAngle)) return nodata;
  return cohesive(slopeAngle(s, code), a, makeSoil(density, frictionAngle, soilDepth, cohesion));
}

double qOverT(const Grid& g, int col, int row, int slopeField, int areaField, int code, double density,
              double frictionAngle) {
  return qOverT(g.cell(col, row, slopeField), g.cell(col, row, areaField), code, density, frictionAngle, g.nodata);
}

double qOverTCohesive(const Grid& g, int col, int row, int slopeField, int areaField, int code, double density,
                      double frictionAngle, double soilDepth, double cohesion) {
  return qOverTCohesive(g.cell(col, row, slopeField), g.cell(col, row, areaField), code, density, frictionAngle,
                        soilDepth, cohesion, g.nodata);
}

namespace {
template <typename Model>
void computeModel(Grid& g, int slopeField, int areaField, int outputField, int code, double density,
                  double frictionAngle, const Soil& soil, Model model) {
  const double* s = g.data(slopeField);
  const double* a = g.data(areaField);
  double* out = g.data(outputField);
  if (s == nullptr || a == nullptr || out == nullptr) return;
  const double nd = g.nodata;
  const bool soilOk = soilValid(density, frictionAngle);
  const std::size_t n = g.cellCount();
  // Every cell stands alone, so pieces of the field can run on several threads.
  constexpr std::size_t kPiece = std::size_t{1} << 16;
  parallel::forRanges(n, n / kPiece, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
      if (!soilOk || !validValue(s[k], nd) || !validValue(a[k], nd)) {
        out[k] = nd;
        continue;
      }
      out[k] = model(slopeAngle(s[k], code), a[k], soil);
    }
  });
}
}  // namespace

void computeQoverT(Grid& grid, int slopeField, int areaField, int outputField, int code, double density,
                   double frictionAngle, int verbose) {
  printMessage("Computing q/T ...\n", verbose);
  computeModel(grid, slopeField, areaField, outputField, code, density, frictionAngle,
               makeSoil(density, frictionAngle, 0.0, 0.0), cohesionless);
}

void computeQoverTCohesive(Grid& grid, int slopeField, int areaField, int outputField, int code, double density,
                           double frictionAngle, double soilDepth, double cohesion, int verbose) {
  printMessage("Computing q/T ...\n", verbose);
  computeModel(grid, slopeField, areaField, outputField, code, density, frictionAngle,
               makeSoil(density, frictionAngle, soilDepth, cohesion), cohesive);
}
