#pragma once
// What the soil properties of the stability model can be, and the values that are
// possible but most likely a unit slipped: a density in t/m3, a friction angle in
// radians, a cohesion in kPa. The exported operations compute with whatever they
// are given; the front ends a person types into (terrastab-ops, terrastab-mpi,
// Python, and callers of the C++ interface that ask) refuse what lies outside the
// domain and question the implausible. docs/inputs.md holds the table.
#include <cstdint>
#include <string>

namespace stability {

enum class SoilProperty { Density, FrictionAngle, SoilDepth, Cohesion, Transmissivity };

// Empty when `value` lies in the property's domain; else the rule it breaks, such
// as "the density must be a number above 0 kg/m3". Non-finite values never do.
std::string outsideDomain(SoilProperty property, double value);

// Empty when `value` is plausible; else what it suggests, such as "below 1000 kg/m3,
// lighter than water: t/m3 given?".
std::string implausible(SoilProperty property, double value);

// The cells of a grid of the property outside its domain (nodata cells aside):
// their count and the first in row order (row 0 the first row of the values).
struct CellsOutside {
  std::int64_t count = 0;
  std::int64_t row = -1, col = -1;
  double value = 0.0;
};
CellsOutside cellsOutsideDomain(SoilProperty property, const double* cells, std::int64_t ncols, std::int64_t nrows,
                                double nodata);

// A cell size (in the grid's length unit, metres for the model) at which the model,
// which describes hillslopes, gives mostly "stable": empty when it is not one.
std::string implausibleCellSize(double cellsize);

}  // namespace stability
