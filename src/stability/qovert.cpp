// The Grid's operations and the whole-grid loops of the critical-rainfall cell
// models (stability/cell_model.h): log10(q/T), -10 for a cell that fails even when
// dry and +10 for one that holds even when saturated, nodata where an input is
// missing. Every expression keeps the written order of operations (the build
// forbids contraction), so results are reproducible to the last bit.
#include "stability/qovert.h"

#include <cmath>

#include "grid/grid.h"
#include "grid/parallel.h"
#include "ops/message.h"
#include "stability/cell_model.h"

namespace {

using cellmodel::makeSoil;
using cellmodel::Soil;
using cellmodel::soilValid;

double cohesionless(double theta, double a, const Soil& soil) {
  return cellmodel::cohesionless(std::tan(theta), [&] { return std::sin(theta) / a; }, soil);
}

double cohesive(double theta, double a, const Soil& soil) {
  return cellmodel::cohesive(std::tan(theta), cellmodel::cosSquared(theta), [&] { return std::sin(theta) / a; }, soil);
}

}  // namespace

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
