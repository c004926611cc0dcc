#pragma once
// log10(q/T) with soil properties that vary in space. Each property is one number
// for every cell or a field of per-cell values of the slope grid's geometry; a
// cell whose property is nodata (or NaN) is nodata in the result. The cells go
// through the same cell models as the whole-grid loops, so a field holding one
// value everywhere gives exactly the doubles of that value given as a number.
#include <string>

class Grid;

namespace model {

struct SoilProperty {
  double value = 0.0;             // used when cells is null
  const double* cells = nullptr;  // row-major, one value per cell of the slope grid
  double nodata = -9999.0;        // the nodata value of `cells`

  static SoilProperty number(double v) { return {v, nullptr, 0.0}; }
  // Field `field` of `grid`, with the grid's nodata value; the grid must outlive the property.
  static SoilProperty field(const Grid& grid, int field);
  bool isField() const { return cells != nullptr; }
};

struct SoilProperties {
  SoilProperty density;        // kg/m3
  SoilProperty frictionAngle;  // degrees
  SoilProperty soilDepth;      // metres, cohesive model only
  SoilProperty cohesion;       // N/m2, cohesive model only
};

// Fills outputField of `grid` with log10(q/T) of slopeField and areaField: the
// cohesionless model, or with `cohesive` the cohesive one. With every property a
// number this is computeQoverT / computeQoverTCohesive itself (and prints their
// message); otherwise it prints the same message and runs the cell models per cell.
void computeQoverTWithSoil(Grid& grid, int slopeField, int areaField, int outputField, int encoding,
                           const SoilProperties& soil, bool cohesive, int verbose);

// What differs between the geometries of two grids (counts, corner, cell sizes),
// as text for a message; empty when they describe the same cells. Nodata values
// may differ.
std::string geometryDifference(const Grid& first, const Grid& second);

// Rounds every valid cell of `field` to single precision, as the stability
// operations round the numbers they are given, so that a field and a number agree.
void roundToSingle(Grid& grid, int field);

}  // namespace model
