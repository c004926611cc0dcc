#pragma once
// A log10(q/T) grid checked against a landslide inventory.
//
// The AUC is the Mann-Whitney statistic: over every pair of a landslide cell and a
// valid cell outside the inventory, 1 when the landslide cell has the lower
// log10(q/T), 1/2 when both are equal, 0 otherwise, divided by the number of pairs.
// It is counted exactly from one sort of the valid cells. 1 means that every
// landslide cell is less stable than every other cell, 0.5 no better than chance.
//
// The success-rate (ROC) curve takes the valid cells from the least stable: at each
// distinct value v, the share of the landslide cells with log10(q/T) <= v (true
// positive rate) against the share of the other valid cells (false positive rate)
// and of all valid cells (the area share). The AUC is the area under it.
#include <array>
#include <cstdint>
#include <vector>

#include "model/stability_classes.h"

class Grid;

namespace model {

struct CurvePoint {
  double threshold = 0.0;           // cells with log10(q/T) <= threshold are counted
  std::uint64_t cells = 0;          // valid cells counted
  std::uint64_t landslideCells = 0; // landslide cells counted
  double falsePositiveRate = 0.0;   // counted other cells / all other valid cells
  double truePositiveRate = 0.0;    // counted landslide cells / all valid landslide cells
  double areaShare = 0.0;           // counted cells / all valid cells
};

struct ClassReport {
  std::uint64_t cells = 0;
  std::uint64_t landslideCells = 0;
  double density() const { return static_cast<double>(landslideCells) / static_cast<double>(cells); }
};

struct Validation {
  std::uint64_t validCells = 0;            // valid log10(q/T) cells
  std::uint64_t landslideCells = 0;        // inventory cells on valid log10(q/T) cells
  std::uint64_t inventoryOnNodata = 0;     // inventory cells on nodata (or NaN) log10(q/T)
  std::uint64_t inventoryOutside = 0;      // inventory cells or points outside the grid (given by the caller)
  double auc = 0.0;                        // NaN when there is no landslide cell or no other valid cell
  std::vector<CurvePoint> curve;           // from (0, 0) to (1, 1); see validate()
  std::array<ClassReport, kStabilityClasses> classes{};

  // Share of the (valid) inventory in a class.
  double inventoryShare(int cls) const {
    return static_cast<double>(classes[static_cast<std::size_t>(cls)].landslideCells) /
           static_cast<double>(landslideCells);
  }
};

// Compares `qovert` (nodata: `nodata`) with `landslide` (non-zero: a landslide
// cell), both of `cells` cells. Curve points closer than `curveStep` to the last
// kept point in both rates are left out (0 keeps one point per distinct value);
// the first and the last point are always kept, and the AUC never depends on it.
// Why the AUC of `v` has no value ("the inventory has no landslide cell on a valid
// cell of the grid", "every valid cell of the grid is a landslide cell: there is no
// other cell to compare with"), or null when it has one.
const char* undefinedAucReason(const Validation& v);

Validation validate(const double* qovert, double nodata, const std::uint8_t* landslide, std::size_t cells,
                    double curveStep = 0.0);

// A landslide mask from a raster: non-zero valid cells of `field` are landslide cells.
std::vector<std::uint8_t> landslideMask(const Grid& grid, int field);

}  // namespace model
