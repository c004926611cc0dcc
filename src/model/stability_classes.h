#pragma once
// The seven stability classes of a log10(q/T) grid, from the least stable. One
// table serves the class rasters, their summaries, the validation report and the
// maps, so a class means the same everywhere.
//
//   0  unconditionally unstable   log10(q/T) <= -10 (fails even when dry)
//   1  below -3.1                 -10 < v < -3.1
//   2  -3.1 to -2.8               -3.1 <= v < -2.8
//   3  -2.8 to -2.5
//   4  -2.5 to -2.2
//   5  above -2.2                 -2.2 <= v < +10
//   6  unconditionally stable     v >= +10 (holds even when saturated)
//
// Each lower bound belongs to its class.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

class Grid;

namespace model {

constexpr int kStabilityClasses = 7;

struct Colour {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

struct StabilityClassInfo {
  const char* name;   // as a legend or a GIS category shows it
  const char* range;  // the values of the class, as text
  Colour colour;
};

const std::array<StabilityClassInfo, kStabilityClasses>& stabilityClassTable();

// The class (0..6) of a log10(q/T) value; -inf is class 0, +inf class 6. The
// caller leaves out nodata and NaN cells.
int stabilityClass(double logQoverT);

// The code of a cell in a class raster: the class plus one, 0 for a cell that is
// not valid (nodata or NaN).
constexpr std::uint8_t kClassRasterNodata = 0;
std::uint8_t classCode(double logQoverT, double nodata);

struct ClassSummary {
  std::array<std::uint64_t, kStabilityClasses> cells{};
  std::uint64_t validCells = 0;
  double cellArea = 0.0;  // map units squared

  double area(int cls) const { return static_cast<double>(cells[static_cast<std::size_t>(cls)]) * cellArea; }
  // Share of the valid cells (NaN when there are none).
  double share(int cls) const {
    return static_cast<double>(cells[static_cast<std::size_t>(cls)]) / static_cast<double>(validCells);
  }
};

// Empty when the valid cells (not nodata, not NaN) could be log10(q/T) as the
// stability operations write it; else why they look like something else: finite
// values outside -10..+10 (an elevation, an area, a slope in degrees), or none
// below 0 though some lie between the two ends (a slope in radians: the log10(q/T)
// of a cell that can fail lies below 0). The classes of such a grid mean nothing.
std::string logQoverTDoubt(const double* cells, std::size_t count, double nodata);

// The same judged in parts (the rows of each process of a striped run): what the
// valid, finite cells of a part hold; tallies of parts add up with combine().
struct QoverTTally {
  long long outside = 0;  // below -10 or above +10
  long long between = 0;  // strictly between -10 and +10
  long long below = 0;    // below 0
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
};
QoverTTally tallyLogQoverT(const double* cells, std::size_t count, double nodata);
void combine(QoverTTally& into, const QoverTTally& other);
std::string logQoverTDoubt(const QoverTTally& tally);

// Counts the valid cells of each class in `field`.
ClassSummary summariseClasses(const Grid& grid, int field);
// The same for `count` values from `values` (a stripe of a grid's rows), with the
// area of one cell.
ClassSummary summariseClasses(const double* values, std::size_t count, double nodata, double cellArea);

}  // namespace model
