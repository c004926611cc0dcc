#pragma once
// What the soil properties of the stability model can be, and the values that are
// possible but most likely a unit slipped: a density in t/m3, a friction angle in
// radians, a cohesion in kPa. The exported operations compute with whatever they
// are given; the front ends a person types into (terrastab-ops, terrastab-mpi,
// Python, and callers of the C++ interface that ask) refuse what lies outside the
// domain and question the implausible. docs/inputs.md holds the table.
#include <cstdint>
#include <string>
#include <utility>

#include "grid/status.h"

class Grid;

namespace stability {

// The recharge (mm/day) is no soil property but the model's other input with a
// domain of its own.
// In the order of the probability model's parameters (model/distribution.h).
enum class SoilProperty { Density, FrictionAngle, SoilDepth, Cohesion, Transmissivity, Recharge };

// Empty when `value` lies in the property's domain; else the rule it breaks, such
// as "the density must be a number above 0 kg/m3". Non-finite values never do.
std::string outsideDomain(SoilProperty property, double value);

// Empty when `value` is plausible; else what it suggests, such as "below 1000 kg/m3,
// lighter than water: t/m3 given?".
std::string implausible(SoilProperty property, double value);

// The valid cells of a grid outside a domain, given as a rule that returns why a
// value lies outside (empty when it does not): their count and the first in row
// order (row 0 the first row of the values). Cells equal to `nodata`, and NaN
// cells, are missing, as the computations take them.
struct CellsOutside {
  std::int64_t count = 0;
  std::int64_t row = -1, col = -1;
  double value = 0.0;
  std::string rule;  // why the first lies outside
};
template <class Rule>
CellsOutside cellsOutside(const double* cells, std::int64_t ncols, std::int64_t nrows, std::int64_t rowStride,
                          double nodata, Rule&& rule) {
  CellsOutside out;
  for (std::int64_t r = 0; r < nrows; ++r)
    for (std::int64_t c = 0; c < ncols; ++c) {
      const double v = cells[r * rowStride + c];
      if (v == nodata || v != v) continue;
      std::string why = rule(v);
      if (why.empty()) continue;
      if (out.count++ == 0) {
        out.row = r;
        out.col = c;
        out.value = v;
        out.rule = std::move(why);
      }
    }
  return out;
}
CellsOutside cellsOutsideDomain(SoilProperty property, const double* cells, std::int64_t ncols, std::int64_t nrows,
                                double nodata);

// "3 cells lie outside the domain (the density must be ...), the first at row 2,
// column 7: -1800" for a refusal or a report.
std::string describeCellsOutside(const CellsOutside& cells);

// Sets the grid's cells outside the property's domain to `nodata`; returns how many.
std::int64_t cellsOutsideToNodata(SoilProperty property, double* cells, std::int64_t count, double nodata);

// Field `field` of `grid` holds values of the property: with cells outside its
// domain, refuses them (a message naming `name`, the count and the first;
// GRID_BAD_DATA), or with invalidAsNodata makes them nodata and says how many.
GridStatus settleOutsideDomain(Grid& grid, int field, SoilProperty property, const char* name, bool invalidAsNodata);

// A cell size (in the grid's length unit, metres for the model) at which the model,
// which describes hillslopes, gives mostly "stable": empty when it is not one.
std::string implausibleCellSize(double cellsize);

}  // namespace stability
