#pragma once
// What a modeller reads off a log10(q/T) field in memory: its seven stability
// classes (the table the maps of terrastab-ops draw, with their colours), how many
// cells each holds, and how well the field ranks a landslide inventory (the ROC
// curve and its AUC), computed as terrastab-ops classes and validate compute them.
// Nothing is thrown: every failure is a Status.
//
//   #include <terrastab/assessment.h>
//   std::vector<std::uint8_t> codes(ncols * nrows);
//   terrastab::classCodes(qovert.view(), codes.data());
//   terrastab::InventoryScore score = terrastab::validate(qovert.view(), landslide.data());
//   if (score.status == terrastab::Status::Ok) report(score.auc);
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "terrastab/core.h"

namespace terrastab {

constexpr int kStabilityClassCount = 7;

// A class as a legend or a GIS category shows it, from the least stable:
// "unconditionally unstable" (log10(q/T) <= -10) to "unconditionally stable" (>= +10).
struct StabilityClass {
  std::string name;
  std::string range;  // its values, as text
  std::uint8_t red = 0, green = 0, blue = 0;
};
const std::array<StabilityClass, kStabilityClassCount>& stabilityClasses();

// Per cell the code of a class raster: 0 for a cell that is not valid (the header's
// nodata, or NaN), else 1 (least stable) to 7. `out` holds ncols x nrows codes,
// contiguous rows.
Status classCodes(const FieldView& qovert, std::uint8_t* out, const RunContext& ctx = {});

struct ClassCounts {
  Status status = Status::Ok;
  std::array<std::uint64_t, kStabilityClassCount> cells{};  // valid cells of each class
  std::uint64_t validCells = 0;
  double cellArea = 0.0;  // map units squared
};
ClassCounts classSummary(const FieldView& qovert, const RunContext& ctx = {});

// A point of the ROC curve: the cells with log10(q/T) at or below `threshold`.
struct RocPoint {
  double threshold = 0.0;
  std::uint64_t cells = 0;           // valid cells counted
  std::uint64_t landslideCells = 0;  // landslide cells counted
  double falsePositiveRate = 0.0;
  double truePositiveRate = 0.0;
  double areaShare = 0.0;  // counted cells / valid cells
};
struct ClassHits {
  std::uint64_t cells = 0;
  std::uint64_t landslideCells = 0;
};
// Status::BadArgument with `reason` when the AUC cannot be defined (no landslide
// cell, or no other valid cell, under the inventory).
struct InventoryScore {
  Status status = Status::Ok;
  std::string reason;
  double auc = 0.0;
  std::uint64_t validCells = 0;         // valid log10(q/T) cells
  std::uint64_t landslideCells = 0;     // inventory cells on valid log10(q/T) cells
  std::uint64_t inventoryOnNodata = 0;  // inventory cells on nodata (or NaN) log10(q/T)
  std::array<ClassHits, kStabilityClassCount> classes{};
  std::vector<RocPoint> curve;  // from (0, 0) to (1, 1)
};
// `landslide`: ncols x nrows flags, contiguous rows, nonzero on a landslide cell.
// curveStep > 0: the curve at thresholds of that step (as validate --curve-step);
// 0: at every distinct value.
InventoryScore validate(const FieldView& qovert, const std::uint8_t* landslide, double curveStep = 0.0,
                        const RunContext& ctx = {});

}  // namespace terrastab
