/*
 * Fills a q/T field with soil properties that are numbers or fields. When the properties the model
 * uses are all numbers, the work goes to the whole-grid loops; one field among them is enough to
 * switch to a pass over cell ranges that looks up each property before running the cell model. The
 * other functions compare two grids' geometry and bring a field to single precision.
 */
#include "stability/soil_grids.h"

#include <cstdio>

#include "grid/grid.h"
#include "grid/parallel.h"
#include "ops/message.h"
#include "stability/qovert.h"

namespace model {

SoilProperty SoilProperty::field(const Grid& grid, int field) { return {0.0, grid.data(field), grid.nodata}; }

namespace {

// The property of cell k, or false when a field property is not valid there.
bool propertyAt(const SoilProperty& p, std::size_t k, double& v) {
  if (p.cells == nullptr) {
    v = p.value;
    return true;
  }
  // v is overwritten even when the result is false, so a caller must test the result before using
  // v.
  v = p.cells[k];
  return validValue(v, p.nodata);
}

}  // namespace

void computeQoverTWithSoil(Grid& grid, int slopeField, int areaField, int outputField, int encoding,
                           const SoilProperties& soil, bool cohesive, int verbose) {
  // Soil depth and cohesion count only for the cohesive model: a grid given for them otherwise
  // does not force the per-cell pass.
  const bool anyField = soil.density.isField() || soil.frictionAngle.isField() ||
                        (cohesive && (soil.soilDepth.isField() || soil.cohesion.isField()));
  if (!anyField) {
    if (cohesive)
      computeQoverTCohesive(grid, slopeField, areaField, outputField, encoding, soil.density.value,
                            soil.frictionAngle.value, soil.soilDepth.value, soil.cohesion.value, verbose);
    else
      computeQoverT(grid, slopeField, areaField, outputField, encoding, soil.density.value, soil.frictionAngle.value,
                    verbose);
    return;
  }
  printMessage("Computing q/T ...\n", verbose);
  const double* s = grid.data(slopeField);
  double* out = grid.data(outputField);
  if (s == nullptr || grid.data(areaField) == nullptr || out == nullptr) return;
  const double nd = grid.nodata;
  const std::size_t ncols = static_cast<std::size_t>(grid.ncols());
  const std::size_t n = grid.cellCount();
  constexpr std::size_t kPiece = std::size_t{1} << 16;
  // Each cell writes only its own out[k], so the ranges need no order among them.
  parallel::forRanges(n, n / kPiece, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
      double density = 0.0, phi = 0.0, depth = 0.0, cohesion = 0.0;
      // Without `cohesive`, depth and cohesion are not looked up, so nodata in them cannot blank a
      // cell.
      const bool valid = propertyAt(soil.density, k, density) && propertyAt(soil.frictionAngle, k, phi) &&
                         (!cohesive || (propertyAt(soil.soilDepth, k, depth) && propertyAt(soil.cohesion, k, cohesion)));
      if (!valid) {
        out[k] = nd;
        continue;
      }
      // The cell models of stability/qovert.h: the same tests and arithmetic as the whole-grid loops.
      const int col = static_cast<int>(k % ncols), row = static_cast<int>(k / ncols);
      // With 5 columns, k = 13 is column 3 of row 2.
      out[k] = cohesive ? qOverTCohesive(grid, col, row, slopeField, areaField, encoding, density, phi, depth, cohesion)
                        : qOverT(grid, col, row, slopeField, areaField, encoding, density, phi);
    }
  });
}

std::string geometryDifference(const Grid& a, const Grid& b) {
  std::string what;
  auto add = [&what](const char* name, double x, double y) {
    char text[160];
    // The second grid's value comes first: 100 columns against 120 gives "ncols 120 instead of
    // 100".
    std::snprintf(text, sizeof text, "%s%s %.15g instead of %.15g", what.empty() ? "" : ", ", name, y, x);
    what += text;
  };
  // Exact comparison without tolerance, except that two NaN values count as equal.
  auto differ = [](double x, double y) { return !(x == y || (x != x && y != y)); };
  if (a.ncols() != b.ncols()) add("ncols", a.ncols(), b.ncols());
  if (a.nrows() != b.nrows()) add("nrows", a.nrows(), b.nrows());
  if (differ(a.xllcorner, b.xllcorner)) add("xllcorner", a.xllcorner, b.xllcorner);
  if (differ(a.yllcorner, b.yllcorner)) add("yllcorner", a.yllcorner, b.yllcorner);
  if (differ(a.xcellsize, b.xcellsize)) add("x cell size", a.xcellsize, b.xcellsize);
  if (differ(a.ycellsize, b.ycellsize)) add("y cell size", a.ycellsize, b.ycellsize);
  return what;
}

void roundToSingle(Grid& grid, int field) {
  double* v = grid.data(field);
  if (v == nullptr) return;
  // Nodata cells are skipped because a nodata value that single precision cannot hold, such as
  // -9999.1, would no longer equal grid.nodata after rounding.
  for (std::size_t k = 0, n = grid.cellCount(); k < n; ++k)
    if (validValue(v[k], grid.nodata)) v[k] = static_cast<double>(static_cast<float>(v[k]));
}

}  // namespace model
