#pragma once
// Calibration of the q/T model's soil against a landslide inventory: many soil
// sets scored on one terrain. The terrain's part of every cell (tan t, cos^2 t,
// sin t / a: stability/cell_model.h) is formed once; each set then runs only the
// cell model and the scoring, and gives every cell exactly the log10(q/T) that the
// q/T operations write for that soil.
//
// Objectives of one set on a group of cells (all reported, one ranks):
//   auc       the Mann-Whitney AUC of model::validate, counted exactly in integers:
//             the landslide cells' values are sorted once per set and each other
//             cell is placed among them by a binary search (no sort of all cells);
//   tss       true skill statistic of the two unstable classes (log10 q/T below
//             -3.1) against the inventory: TPR - FPR;
//   tss-best  the largest TPR - FPR over every threshold (cells at or below the
//             threshold called unstable), with the lowest threshold reaching it;
// and the share of the landslide cells in the two unstable classes (the TPR of
// `tss`) and the share of the valid cells they take.
//
// Ranking: the higher objective wins; NaN ranks below every number; equal values
// go to the set with the smaller area share in the unstable classes, then to the
// earlier set of the table.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace model {

// The soil inputs of the q/T model, in the order the tables list them.
enum class SoilParameter { Density, FrictionAngle, SoilDepth, Cohesion };
constexpr int kSoilParameters = 4;
// The command-line spelling of each (without "--") and the table column names.
extern const char* const kSoilOptionNames[kSoilParameters];
extern const char* const kSoilColumnNames[kSoilParameters];

enum class Objective { Auc, Tss, TssBest };
const char* objectiveName(Objective o);

// The objectives of one set on one group of cells.
struct Scores {
  std::uint64_t validCells = 0;
  std::uint64_t landslideCells = 0;
  std::uint64_t unstableCells = 0;           // valid cells in the two unstable classes
  std::uint64_t unstableLandslideCells = 0;  // landslide cells among them
  double auc = 0.0;                          // NaN without landslide cells or other cells
  double tss = 0.0;                          // NaN likewise
  double tssBest = 0.0;                      // NaN likewise
  double tssBestThreshold = 0.0;             // log10(q/T) at or below which cells are called unstable
  double landslideShare = 0.0;               // unstableLandslideCells / landslideCells
  double areaShare = 0.0;                    // unstableCells / validCells
  double objective(Objective o) const { return o == Objective::Auc ? auc : o == Objective::Tss ? tss : tssBest; }
};

// true when `a` ranks above `b` by the rule above (indices: their places in the table).
bool ranksAbove(const Scores& a, std::size_t indexA, const Scores& b, std::size_t indexB, Objective o);

// Counts one group of cells: the landslide cells' values first (sorted here), then
// every other valid cell, one at a time. Integer counts only, so the result is the
// same whatever order the other cells come in.
class Scorer {
 public:
  // Takes the landslide cells' values (valid ones only) and sorts them in place.
  void begin(std::vector<double>& landslides);
  void addOther(double v) {
    const std::size_t i = lowerBound(v);
    if (i < n1_ && sorted_[i] == v) ++equal_[i];
    else ++below_[i];
    ++others_;
    if (v < kUnstableBelow) ++unstableOthers_;
  }
  Scores finish() const;

  // log10(q/T) below this is one of the two unstable classes.
  static constexpr double kUnstableBelow = -3.1;

 private:
  // The number of landslide values below v, without a branch the data decides.
  std::size_t lowerBound(double v) const {
    if (n1_ == 0) return 0;
    const double* base = sorted_;
    std::size_t n = n1_;
    while (n > 1) {
      const std::size_t half = n / 2;
      base = base[half] < v ? base + half : base;
      n -= half;
    }
    return static_cast<std::size_t>(base - sorted_) + (*base < v ? 1 : 0);
  }

  const double* sorted_ = nullptr;
  std::size_t n1_ = 0;
  std::uint64_t unstableLandslides_ = 0;
  std::uint64_t others_ = 0, unstableOthers_ = 0;
  // Other cells whose value lies just below sorted_[i] (above sorted_[i - 1]), and
  // those equal to the group of landslide values starting at i; index n1_: above all.
  std::vector<std::uint64_t> below_, equal_;
};

// One searched parameter: a number (one value), values from a grid search, or a
// range a Latin hypercube samples; or the per-cell values of a grid (taken as they
// are for every set).
struct ParameterValues {
  enum class Kind { Number, Steps, Range, Grid };
  Kind kind = Kind::Number;
  double value = 0.0;                // Number
  double min = 0.0, max = 0.0;       // Steps, Range
  double step = 0.0;                 // Steps
  int input = -1;                    // Grid: the input of the run's files
  bool searched() const { return kind == Kind::Steps || kind == Kind::Range; }
};

// Parses NUMBER, MIN:MAX:STEP or MIN:MAX; anything else is left to the caller (a
// grid name). `why` says what is wrong with a form that parsed but cannot be used.
bool parseParameterText(const std::string& text, ParameterValues& out, std::string& why);

// A number as the tables and the best set show it (%.15g); the sets use the
// number this text reads back as, so a best set pasted back gives the same cells.
std::string numberText(double v);

enum class SearchKind { Grid, LatinHypercube };

struct SearchPlan {
  ParameterValues parameters[kSoilParameters];
  bool cohesive = false;  // soil depth and cohesion take part
  SearchKind kind = SearchKind::Grid;
  std::uint64_t lhsSets = 0;  // with LatinHypercube
  std::uint64_t seed = 0;
};

// The largest number of sets a search makes.
constexpr std::uint64_t kMaxSets = 10'000'000;

// Why the plan cannot run (empty: it can): a range without the search that takes
// it, a step not above 0, a minimum above its maximum, a value outside its
// parameter's physical domain, too many sets.
std::string planRefusal(const SearchPlan& plan);

// The sets of the plan, one row of kSoilParameters numbers each (a grid parameter
// holds 0). Grid search: every combination, density slowest and cohesion fastest;
// the values MIN + k STEP up to MAX (a thousandth of a step of slack). Latin
// hypercube: N sets; parameter p of set i lies in stratum perm_p(i) of its range's
// N equal strata, perm_p ordering the strata by a Philox number keyed by (seed, p,
// stratum), at an offset keyed by (seed, p, i). Every value is numberText's.
std::vector<std::array<double, kSoilParameters>> makeSets(const SearchPlan& plan);

// The terrain of the calibrated cells, in groups (zones or folds; one group when
// neither): each cell's terrain terms and its per-cell soil where a parameter is a
// grid, landslide cells first within each group.
struct CalibrationCells {
  std::vector<double> tanTheta, cos2, sinOverArea;
  std::vector<std::uint8_t> landslide;
  std::vector<std::size_t> index;  // the cell's place in the grid
  // Per-cell soil of grid parameters (empty for the others), rounded as the q/T runs round them.
  std::vector<double> soil[kSoilParameters];
  struct Group {
    std::int64_t id = 0;  // the zone's value or the fold's number
    std::size_t first = 0, landslideEnd = 0, end = 0;
  };
  std::vector<Group> groups;
  std::size_t size() const { return tanTheta.size(); }
};

// Builds the cells from slope (in `encoding`) and specific area, the soil grids
// (null for number parameters), the inventory mask and each cell's group (a
// negative group leaves the cell out). Cells with a nodata slope, area or soil
// value are left out. Groups are numbered 0.. and listed in that order.
CalibrationCells makeCells(const double* slope, const double* area, double nodata, std::size_t count, int encoding,
                           const double* const soilGrids[kSoilParameters], double soilNodata,
                           const std::uint8_t* landslide, const std::vector<std::int64_t>& groupOfCell,
                           const std::vector<std::int64_t>& groupIds);

// The scores of every set on chosen unions of groups: for each set s and each
// entry u of `unions` (a list of group numbers), result[s * unions.size() + u].
// Sets run on up to parallel::threadCount() threads; the results do not depend on it.
std::vector<Scores> scoreSets(const CalibrationCells& cells, const std::vector<std::array<double, kSoilParameters>>& sets,
                              bool cohesive, const std::vector<std::vector<std::size_t>>& unions,
                              const std::function<void(std::size_t done, std::size_t total)>& progress = {});

// The index of the best of `count` scores (stride apart from `first`) by the rule above.
std::size_t bestIndex(const std::vector<Scores>& scores, std::size_t first, std::size_t stride, std::size_t count,
                      Objective o);

// log10(q/T) of one cell of `cells` under a set (the cell models of the q/T runs).
double cellValue(const CalibrationCells& cells, std::size_t k, const std::array<double, kSoilParameters>& set,
                 bool cohesive);

}  // namespace model
