/*
 * Judges soil inputs at two levels and applies the stricter one to whole grids. outsideDomain
 * gives the hard limits as a message, empty when the value passes; implausible adds softer hints
 * for values that pass but look like a wrong unit. The grid functions count, describe and replace
 * cells by the same hard rule, and settleOutsideDomain joins them into one decision: refuse the
 * grid or turn the offending cells into nodata.
 */
#include "stability/soil_domain.h"

#include "grid/grid.h"
#include "grid/run_scope.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace stability {

namespace {

// to_chars writes the shortest digits that read back as the same double, and no terminating zero,
// hence the string built from the two ends.
std::string number(double v) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return std::string(text, end);
}

}  // namespace

// Each test is written as the negation of what is allowed, so NaN and the infinities are refused
// along with values out of range.
std::string outsideDomain(SoilProperty property, double value) {
  switch (property) {
    case SoilProperty::Density:
      if (!(std::isfinite(value) && value > 0.0)) return "the density must be a number above 0 kg/m3";
      break;
    case SoilProperty::FrictionAngle:
      // 90 itself is excluded because the tangent has no finite value there.
      if (!(std::isfinite(value) && value > 0.0 && value < 90.0))
        return "the friction angle must be a number of degrees above 0 and below 90";
      break;
    case SoilProperty::SoilDepth:
      if (!(std::isfinite(value) && value > 0.0)) return "the soil depth must be a number above 0 m";
      break;
    case SoilProperty::Cohesion:
      // Zero is allowed here, unlike for density or depth: it is a soil without cohesion.
      if (!(std::isfinite(value) && value >= 0.0)) return "the cohesion must be a number of at least 0 N/m2";
      break;
    case SoilProperty::Transmissivity:
      if (!(std::isfinite(value) && value > 0.0)) return "the transmissivity must be a number above 0 m2/day";
      break;
    case SoilProperty::Recharge:
      if (!(std::isfinite(value) && value >= 0.0)) return "the recharge must be a number of at least 0 mm/day";
      break;
  }
  return {};
}

std::string implausible(SoilProperty property, double value) {
  // A value outside the domain already has its own message, so no hint is added; the ranges below
  // can thus assume a finite number.
  if (!outsideDomain(property, value).empty()) return {};
  switch (property) {
    case SoilProperty::Density:
      // A density of 1.8 passes the hard rule, being above 0, and is caught here as a likely t/m3
      // figure.
      if (value < 1000.0) return "below 1000 kg/m3, lighter than water: t/m3 given?";
      if (value > 3000.0) return "above 3000 kg/m3, denser than most rock: kg/m3 meant?";
      break;
    case SoilProperty::FrictionAngle:
      // An angle of 0.6 would be about 34 degrees if it were in radians.
      if (value < 2.0) return "below 2 degrees: radians given?";
      if (value > 60.0) return "above 60 degrees, beyond the friction of any soil";
      break;
    case SoilProperty::SoilDepth:
      if (value > 10.0) return "above 10 m, deeper than the shallow soils the model describes: cm given?";
      break;
    case SoilProperty::Cohesion:
      if (value > 1e5) return "above 1e5 N/m2 (100 kPa), stronger than soils are: N/m2 meant?";
      // Zero is left out of the hint, since it is a legitimate cohesion and not a slip of units.
      if (value > 0.0 && value < 1.0) return "below 1 N/m2: kPa given as N/m2?";
      break;
    case SoilProperty::Transmissivity:
      if (value < 1e-3 || value > 1e4) return "outside 0.001 to 10000 m2/day: m2/s or another unit given?";
      break;
    case SoilProperty::Recharge:
      break;
  }
  return {};
}

CellsOutside cellsOutsideDomain(SoilProperty property, const double* cells, std::int64_t ncols, std::int64_t nrows,
                                double nodata) {
  // The rule's text doubles as the verdict: an empty string means the cell is inside.
  return cellsOutside(cells, ncols, nrows, ncols, nodata, [property](double v) { return outsideDomain(property, v); });
}

std::string describeCellsOutside(const CellsOutside& cells) {
  char value[40];
  // 17 significant digits identify a double exactly, so a value just past a limit is not rounded
  // onto it in the message.
  std::snprintf(value, sizeof value, "%.17g", cells.value);
  return std::to_string(cells.count) + (cells.count == 1 ? " cell lies" : " cells lie") + " outside the domain (" +
         cells.rule + "), the first at row " + std::to_string(cells.row) + ", column " + std::to_string(cells.col) +
         ": " + value;
}

std::int64_t cellsOutsideToNodata(SoilProperty property, double* cells, std::int64_t count, double nodata) {
  std::int64_t changed = 0;
  for (std::int64_t k = 0; k < count; ++k) {
    const double v = cells[k];
    // v != v holds only for NaN, which stays as it is and is not counted, like nodata. For soil
    // depths -1, 0, 2 and nodata, the first two are changed and the result is 2.
    if (v == nodata || v != v || outsideDomain(property, v).empty()) continue;
    cells[k] = nodata;
    ++changed;
  }
  return changed;
}

// A soil grid's cells outside the property's physical domain (a negative depth, a
// friction angle of 90) would come out as nodata or as a map of nonsense without a
// word: the run refuses them, naming the count and the first, or with
// invalidAsNodata takes them as nodata and says how many.
GridStatus settleOutsideDomain(Grid& grid, int field, SoilProperty property, const char* name,
                               bool invalidAsNodata) {
  double* cells = grid.data(field);
  const CellsOutside outside =
      cellsOutsideDomain(property, cells, grid.ncols(), grid.nrows(), grid.nodata);
  if (outside.count == 0) return GRID_OK;
  const std::string text = describeCellsOutside(outside);
  // Refusing returns before any cell is written, so the grid keeps its values.
  if (!invalidAsNodata) {
    runscope::writef("%s: %s; --invalid-as-nodata takes them as nodata\n", name, text.c_str());
    return GRID_BAD_DATA;
  }
  cellsOutsideToNodata(property, cells, static_cast<std::int64_t>(grid.cellCount()), grid.nodata);
  runscope::writef("%s: %s: taken as nodata\n", name, text.c_str());
  return GRID_OK;
}

// Exactly 100 m gives no warning, and neither does a size that is NaN or infinite.
std::string implausibleCellSize(double cellsize) {
  if (std::isfinite(cellsize) && cellsize > 100.0)
    return "cell size " + number(cellsize) +
           " above 100 m: the model describes hillslopes, and at this scale most cells come out stable";
  return {};
}

}  // namespace stability
