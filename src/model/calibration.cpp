/*
 * Searches for the soil values whose stability model best separates landslide cells from the
 * others. Parameter texts become a plan, planRefusal checks it, and makeSets turns it into sets of
 * soil values without repeating those checks. makeCells packs the usable cells by group, scoreSets
 * computes each set's model values on them and passes these through a Scorer, and bestIndex picks
 * the winner from the scores. A Scorer is used in the order begin, addOther, finish, and the
 * landslide values given to begin must stay unchanged until finish returns.
 */
#include "model/calibration.h"

#include <Random123/philox.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numeric>

#include "grid/grid.h"
#include "grid/parallel.h"
#include "model/cell_random.h"
#include "stability/cell_model.h"
#include "stability/soil_domain.h"
#include "terrain/slope.h"

namespace model {

// The position of a parameter here is its index in plans, sets and soil grids, and the argument
// order of makeSoil. Indices 2 and 3 count only for the cohesive model, which the tests p < 2 and
// p >= 2 rely on.
const char* const kSoilOptionNames[kSoilParameters] = {"density", "friction-angle", "soil-depth", "cohesion"};
const char* const kSoilColumnNames[kSoilParameters] = {"density", "friction_angle", "soil_depth", "cohesion"};

const char* objectiveName(Objective o) {
  switch (o) {
    case Objective::Auc: return "auc";
    case Objective::Tss: return "tss";
    case Objective::TssBest: return "tss-best";
  }
  return "auc";
}

namespace {
// Marks a score that is undefined because a count it divides by is zero; ranksAbove places such
// scores last.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

// A defined score beats an undefined one, then the higher score wins, then the smaller unstable
// area, then the lower index. With equal scores of 0.8, area shares of 0.10 and 0.25 put the first
// ahead. Two different indices are never tied, so the choice is reproducible.
bool ranksAbove(const Scores& a, std::size_t indexA, const Scores& b, std::size_t indexB, Objective o) {
  const double x = a.objective(o), y = b.objective(o);
  if (std::isnan(x) != std::isnan(y)) return !std::isnan(x);
  if (!std::isnan(x) && x != y) return x > y;
  if (a.areaShare != b.areaShare && !std::isnan(a.areaShare) && !std::isnan(b.areaShare))
    return a.areaShare < b.areaShare;
  return indexA < indexB;
}

// Returns the number k of the set, not its position in scores. scoreSets stores the unions of one
// set side by side, so with 3 unions, first 1 and stride 3 read positions 1, 4, 7 for union 1. A
// count of 0 also returns 0, without reading any score.
std::size_t bestIndex(const std::vector<Scores>& scores, std::size_t first, std::size_t stride, std::size_t count,
                      Objective o) {
  std::size_t best = 0;
  for (std::size_t k = 1; k < count; ++k)
    if (ranksAbove(scores[first + k * stride], k, scores[first + best * stride], best, o)) best = k;
  return best;
}

// Sorts the caller's vector in place and keeps a pointer to it rather than a copy. The values must
// not contain NaN, which would break the ordering that the searches depend on. The extra slot at
// n1_ is for other cells above every landslide value.
void Scorer::begin(std::vector<double>& landslides) {
  std::sort(landslides.begin(), landslides.end());
  sorted_ = landslides.data();
  n1_ = landslides.size();
  below_.assign(n1_ + 1, 0);
  equal_.assign(n1_ + 1, 0);
  others_ = unstableOthers_ = 0;
  // lower_bound counts the values strictly below the limit, so a value equal to kUnstableBelow is
  // not unstable.
  unstableLandslides_ = static_cast<std::uint64_t>(
      std::lower_bound(landslides.begin(), landslides.end(), kUnstableBelow) - landslides.begin());
}

Scores Scorer::finish() const {
  Scores s;
  const std::uint64_t n1 = n1_, n0 = others_;
  s.landslideCells = n1;
  s.validCells = n1 + n0;
  s.unstableLandslideCells = unstableLandslides_;
  s.unstableCells = unstableLandslides_ + unstableOthers_;
  s.landslideShare = n1 == 0 ? kNaN : static_cast<double>(unstableLandslides_) / static_cast<double>(n1);
  s.areaShare = s.validCells == 0 ? kNaN : static_cast<double>(s.unstableCells) / static_cast<double>(s.validCells);
  // Without at least one cell of each class there are no pairs to compare, so these scores stay
  // undefined; the counts and shares above are still returned.
  if (n1 == 0 || n0 == 0) {
    s.auc = s.tss = s.tssBest = s.tssBestThreshold = kNaN;
    return s;
  }
  // The share of landslide cells called unstable less the share of other cells called unstable: 8
  // of 10 and 30 of 100 give 0.8 - 0.3 = 0.5.
  s.tss = static_cast<double>(unstableLandslides_) / static_cast<double>(n1) -
          static_cast<double>(unstableOthers_) / static_cast<double>(n0);
  // Twice the Mann-Whitney count as model::validate counts it: an other cell above
  // i landslide values and equal to e more scores 2 i + e.
  unsigned __int128 twiceU = 0;
  std::uint64_t othersAtOrBelow = 0;
  // Calling no cell unstable scores 0, which is the starting point with a threshold below every
  // value. A later threshold has to do strictly better, so equal scores keep the lowest one.
  s.tssBest = 0.0;
  s.tssBestThreshold = -std::numeric_limits<double>::infinity();
  // Each pass takes one group of equal landslide values, from i up to end. For values 1, 2, 2, 3
  // the group of 2s has i = 1 and end = 3, so another cell equal to 2 scores 1 + 3 = 4: twice the
  // one value below it plus the two ties. The counts are read only at the group's first index.
  for (std::size_t i = 0; i < n1_;) {
    std::size_t end = i + 1;
    while (end < n1_ && sorted_[end] == sorted_[i]) ++end;
    // Other cells below this group of equal landslide values (none can lie between
    // equal values), then those equal to it.
    twiceU += static_cast<unsigned __int128>(below_[i]) * (2 * static_cast<unsigned __int128>(i)) +
              static_cast<unsigned __int128>(equal_[i]) * (static_cast<unsigned __int128>(i) + end);
    othersAtOrBelow += below_[i] + equal_[i];
    // The threshold includes the group's own value, so both counts take in the ties. With 3 of 4
    // landslide cells and 5 of 20 others at or below it, t is 0.75 - 0.25 = 0.5.
    const double t = static_cast<double>(end) / static_cast<double>(n1) -
                     static_cast<double>(othersAtOrBelow) / static_cast<double>(n0);
    if (t > s.tssBest) {
      s.tssBest = t;
      s.tssBestThreshold = sorted_[i];
    }
    i = end;
  }
  // Other cells above every landslide value belong to no group, so the loop has not counted them;
  // each beats all n1_ values.
  twiceU += static_cast<unsigned __int128>(below_[n1_]) * (2 * static_cast<unsigned __int128>(n1_));
  // Doubled to match twiceU. The cast on the first factor makes the whole product 128 bits wide,
  // so large cell counts do not overflow.
  const unsigned __int128 pairs = 2 * static_cast<unsigned __int128>(n1) * n0;
  // As model::validate: both counts exact in a long double, one division, one rounding.
  s.auc = static_cast<double>(static_cast<long double>(twiceU) / static_cast<long double>(pairs));
  return s;
}

// Fifteen significant digits hide the noise of binary fractions: 0.1 + 0.2 prints as 0.3. The
// longest such text, with sign, point and exponent, fits well within the buffer.
std::string numberText(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

namespace {

// Gives the double that the printed text reads back as, so a run repeated from the printed value
// uses the very number that was scored.
double roundTrip(double v) { return std::strtod(numberText(v).c_str(), nullptr); }

// The whole text has to be one finite number: "12x", "inf" and an empty text fail. v may have been
// changed even when the result is false.
bool parseNumber(const std::string& text, double& v) {
  if (text.empty()) return false;
  char* end = nullptr;
  v = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(v);
}

// The tolerance saves a last step lost to rounding: from 0 to 0.3 by 0.1 the quotient falls just
// under 3, yet 4 values result. The step must be above 0 and the count small enough for the cast,
// as planRefusal checks.
std::uint64_t stepCount(const ParameterValues& p) {
  // MIN + k STEP for k = 0.. while it stays below MAX by no more than a thousandth of a step.
  const double n = std::floor((p.max - p.min) / p.step + 1e-3);
  return static_cast<std::uint64_t>(n) + 1;
}

}  // namespace

// False means that the text is not one to three numbers, and out is untouched. True with a reason
// in why means that the numbers were read but cannot be used; out is filled in that case too.
bool parseParameterText(const std::string& text, ParameterValues& out, std::string& why) {
  why.clear();
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Empty parts are kept, so "1::2" gives three parts and fails on the middle one instead of
  // passing as a range.
  for (;;) {
    const std::size_t colon = text.find(':', start);
    parts.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  double v[3] = {0.0, 0.0, 0.0};
  // This has to precede the loop below, since v has room for three numbers only.
  if (parts.size() > 3) return false;
  for (std::size_t k = 0; k < parts.size(); ++k)
    if (!parseNumber(parts[k], v[k])) return false;
  ParameterValues p;
  if (parts.size() == 1) {
    p.kind = ParameterValues::Kind::Number;
    p.value = v[0];
  } else {
    p.kind = parts.size() == 3 ? ParameterValues::Kind::Steps : ParameterValues::Kind::Range;
    p.min = v[0];
    p.max = v[1];
    p.step = v[2];
    if (p.min > p.max) why = "the minimum " + parts[0] + " lies above the maximum " + parts[1];
    else if (parts.size() == 3 && !(p.step > 0.0)) why = "the step " + parts[2] + " is not above 0";
  }
  out = p;
  return true;
}

// Returns the first reason found, or an empty text for a plan that makeSets can carry out.
std::string planRefusal(const SearchPlan& plan) {
  const stability::SoilProperty properties[kSoilParameters] = {
      stability::SoilProperty::Density, stability::SoilProperty::FrictionAngle, stability::SoilProperty::SoilDepth,
      stability::SoilProperty::Cohesion};
  std::uint64_t sets = 1;
  bool anyRange = false;
  for (int p = 0; p < kSoilParameters; ++p) {
    // The cohesionless model does not use soil depth and cohesion, so whatever they hold is
    // neither checked nor counted.
    if (!plan.cohesive && p >= 2) continue;
    const ParameterValues& v = plan.parameters[p];
    const std::string name = std::string("--") + kSoilOptionNames[p];
    if (v.kind == ParameterValues::Kind::Grid) continue;
    if (v.kind == ParameterValues::Kind::Number) {
      if (const std::string why = stability::outsideDomain(properties[p], v.value); !why.empty())
        return name + " " + numberText(v.value) + ": " + why;
      continue;
    }
    if (v.min > v.max) return name + ": the minimum lies above the maximum";
    // Only the two ends are tested; this covers the values between them as long as the permitted
    // domain is a single interval.
    for (double end : {v.min, v.max})
      if (const std::string why = stability::outsideDomain(properties[p], end); !why.empty())
        return name + " " + numberText(end) + ": " + why;
    if (v.kind == ParameterValues::Kind::Steps) {
      if (!(v.step > 0.0) || !std::isfinite(v.step)) return name + ": the step is not a number above 0";
      if (plan.kind != SearchKind::Grid)
        return name + " " + numberText(v.min) + ":" + numberText(v.max) + ":" + numberText(v.step) +
               ": a Latin hypercube (--search lhs:N) samples ranges MIN:MAX, without a step";
      // The count is first formed as a double, because converting a huge quotient to an integer,
      // as stepCount does, would be undefined.
      const double count = std::floor((v.max - v.min) / v.step + 1e-3) + 1.0;
      if (count > static_cast<double>(kMaxSets)) return name + ": more than 10000000 values";
      // Checked after each factor: the product so far and the new factor are both at most
      // 10000000, so the multiplication cannot overflow 64 bits.
      sets *= stepCount(v);
      if (sets > kMaxSets) return "the grid search makes more than 10000000 sets: take larger steps";
    } else {
      anyRange = true;
      if (plan.kind != SearchKind::LatinHypercube)
        return name + " " + numberText(v.min) + ":" + numberText(v.max) +
               ": a range without a step is sampled by a Latin hypercube: give --search lhs:N (or a step, "
               "MIN:MAX:STEP, for a grid search)";
    }
  }
  if (plan.kind == SearchKind::LatinHypercube) {
    if (plan.lhsSets == 0 || plan.lhsSets > kMaxSets) return "--search lhs:N takes N from 1 to 10000000";
    if (!anyRange) return "--search lhs:N samples the parameters given as ranges MIN:MAX, and none is";
  }
  return {};
}

// A grid search lists every combination of the stepped values; a Latin hypercube draws lhsSets
// sets in which each sampled range has one value per stratum.
std::vector<std::array<double, kSoilParameters>> makeSets(const SearchPlan& plan) {
  std::vector<std::array<double, kSoilParameters>> sets;
  if (plan.kind == SearchKind::Grid) {
    std::vector<std::vector<double>> values(kSoilParameters);
    for (int p = 0; p < kSoilParameters; ++p) {
      const ParameterValues& v = plan.parameters[p];
      if (v.kind == ParameterValues::Kind::Steps && (plan.cohesive || p < 2)) {
        const std::uint64_t n = stepCount(v);
        for (std::uint64_t k = 0; k < n; ++k)
          values[static_cast<std::size_t>(p)].push_back(roundTrip(v.min + static_cast<double>(k) * v.step));
      } else {
        // A parameter that does not vary still needs one entry, or the combinations below would
        // have nothing to index. The 0.0 is a placeholder: cellSoil replaces it with the cell's
        // own value, or the cohesionless model ignores it.
        values[static_cast<std::size_t>(p)].push_back(v.kind == ParameterValues::Kind::Number ? roundTrip(v.value)
                                                                                             : 0.0);
      }
    }
    std::array<std::size_t, kSoilParameters> at{};
    // Counts like an odometer with the last parameter turning fastest: sizes 2 and 3 give (0,0),
    // (0,1), (0,2), (1,0) and so on. When every position has wrapped, p falls below 0 and the loop
    // ends.
    for (;;) {
      std::array<double, kSoilParameters> set{};
      for (std::size_t p = 0; p < kSoilParameters; ++p) set[p] = values[p][at[p]];
      sets.push_back(set);
      int p = kSoilParameters - 1;
      for (; p >= 0; --p) {
        const std::size_t q = static_cast<std::size_t>(p);
        if (++at[q] < values[q].size()) break;
        at[q] = 0;
      }
      if (p < 0) break;
    }
    return sets;
  }
  const std::size_t n = static_cast<std::size_t>(plan.lhsSets);
  sets.assign(n, std::array<double, kSoilParameters>{});
  using Philox = r123::Philox4x32_R<10>;
  const Philox::key_type key{{static_cast<std::uint32_t>(plan.seed), static_cast<std::uint32_t>(plan.seed >> 32)}};
  // A uniform in (0, 1) keyed by (what, parameter, index): never by the order of drawing.
  auto uniform = [&key](std::uint32_t what, std::uint32_t parameter, std::uint64_t index) {
    // The index fills two words, and the other two keep parameters and purposes apart: what is 0
    // for ordering the strata and 1 for the offset inside one. No two draws share a counter.
    const Philox::ctr_type counter{{static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(index >> 32),
                                    parameter, what}};
    const Philox::ctr_type r = Philox()(counter, key);
    return CellRandom::unit(r[0], r[1]);
  };
  for (int p = 0; p < kSoilParameters; ++p) {
    const ParameterValues& v = plan.parameters[p];
    const std::size_t q = static_cast<std::size_t>(p);
    // Grid parameters and those the model ignores are skipped and keep the 0.0 they were assigned
    // above.
    if (v.kind == ParameterValues::Kind::Number || (v.kind == ParameterValues::Kind::Range && (plan.cohesive || p < 2))) {
      if (v.kind == ParameterValues::Kind::Number) {
        for (auto& s : sets) s[q] = roundTrip(v.value);
        continue;
      }
      // The strata in the order of their keys: a permutation that depends on the seed only.
      std::vector<double> keys(n);
      for (std::size_t j = 0; j < n; ++j) keys[j] = uniform(0, static_cast<std::uint32_t>(p), j);
      std::vector<std::size_t> stratum(n);
      std::iota(stratum.begin(), stratum.end(), std::size_t{0});
      // A stable sort settles equal keys by index, so the permutation does not depend on the
      // library's sorting method.
      std::stable_sort(stratum.begin(), stratum.end(), [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
      const double width = (v.max - v.min) / static_cast<double>(n);
      for (std::size_t i = 0; i < n; ++i) {
        const double offset = uniform(1, static_cast<std::uint32_t>(p), i);
        // With a range of 20 to 40 and 4 sets, width is 5; stratum 2 and offset 0.5 give 20 + 2.5
        // * 5 = 32.5.
        double x = v.min + (static_cast<double>(stratum[i]) + offset) * width;
        // Rounding could carry a value of the outermost strata just past an end of the range.
        x = std::min(std::max(x, v.min), v.max);
        sets[i][q] = roundTrip(x);
      }
    }
  }
  return sets;
}

namespace {

// The soil of a set as the q/T runs take numbers: rounded to single precision.
double single(double v) { return static_cast<double>(static_cast<float>(v)); }

cellmodel::Soil soilOf(const std::array<double, kSoilParameters>& set) {
  return cellmodel::makeSoil(single(set[0]), single(set[1]), single(set[2]), single(set[3]));
}

bool anyGrid(const CalibrationCells& cells) {
  for (const auto& s : cells.soil)
    if (!s.empty()) return true;
  return false;
}

// The set's values with the cell's own soil where a parameter is a grid.
cellmodel::Soil cellSoil(const CalibrationCells& cells, std::size_t k, const std::array<double, kSoilParameters>& set) {
  double v[kSoilParameters];
  // Numbers from the set are rounded to single precision, while values from a soil grid are used
  // as they are.
  for (std::size_t p = 0; p < kSoilParameters; ++p) v[p] = cells.soil[p].empty() ? single(set[p]) : cells.soil[p][k];
  return cellmodel::makeSoil(v[0], v[1], v[2], v[3]);
}

double modelValue(const CalibrationCells& cells, std::size_t k, const cellmodel::Soil& soil, bool cohesive) {
  const double sa = cells.sinOverArea[k];
  auto sinOverArea = [sa] { return sa; };
  return cohesive ? cellmodel::cohesive(cells.tanTheta[k], cells.cos2[k], sinOverArea, soil)
                  : cellmodel::cohesionless(cells.tanTheta[k], sinOverArea, soil);
}

}  // namespace

// k is a position in the packed cells, not in the grid. The value comes through the same
// modelValue as in scoreSets, so it matches what was scored.
double cellValue(const CalibrationCells& cells, std::size_t k, const std::array<double, kSoilParameters>& set,
                 bool cohesive) {
  return modelValue(cells, k, anyGrid(cells) ? cellSoil(cells, k, set) : soilOf(set), cohesive);
}

// Cells with an invalid slope, area or soil value, or with a negative group, are left out. An
// empty groupOfCell puts every cell in group 0, so groupIds must then have an entry.
CalibrationCells makeCells(const double* slope, const double* area, double nodata, std::size_t count, int encoding,
                           const double* const soilGrids[kSoilParameters], double soilNodata,
                           const std::uint8_t* landslide, const std::vector<std::int64_t>& groupOfCell,
                           const std::vector<std::int64_t>& groupIds) {
  CalibrationCells c;
  const std::size_t groups = groupIds.size();
  // Per group: its landslide cells, then its other cells, each in grid order.
  std::vector<std::vector<std::size_t>> slides(groups), others(groups);
  for (std::size_t k = 0; k < count; ++k) {
    if (!validValue(slope[k], nodata) || !validValue(area[k], nodata)) continue;
    const std::int64_t g = groupOfCell.empty() ? 0 : groupOfCell[k];
    if (g < 0) continue;
    bool soilOk = true;
    for (int p = 0; p < kSoilParameters; ++p)
      if (soilGrids[p] != nullptr && !validValue(soilGrids[p][k], soilNodata)) soilOk = false;
    if (!soilOk) continue;
    (landslide[k] != 0 ? slides : others)[static_cast<std::size_t>(g)].push_back(k);
  }
  for (std::size_t g = 0; g < groups; ++g) {
    // Each group is one contiguous stretch with its landslide cells in front: 2 landslide cells
    // and 3 others starting at 0 give first 0, landslideEnd 2 and end 5. scoreSets depends on this
    // layout to split the classes.
    CalibrationCells::Group group;
    group.id = groupIds[g];
    group.first = c.index.size();
    for (std::size_t k : slides[g]) c.index.push_back(k);
    group.landslideEnd = c.index.size();
    for (std::size_t k : others[g]) c.index.push_back(k);
    group.end = c.index.size();
    c.groups.push_back(group);
  }
  const std::size_t n = c.index.size();
  c.tanTheta.resize(n);
  c.cos2.resize(n);
  c.sinOverArea.resize(n);
  c.landslide.resize(n);
  // A soil vector left empty marks a parameter that is not a grid; anyGrid and cellSoil test for
  // exactly that.
  for (int p = 0; p < kSoilParameters; ++p)
    if (soilGrids[p] != nullptr) c.soil[p].resize(n);
  for (std::size_t j = 0; j < n; ++j) {
    const std::size_t k = c.index[j];
    // The terms the q/T loops form for the cell (stability/qovert.cpp), in their order.
    const double theta = slopeAngle(slope[k], encoding);
    c.tanTheta[j] = std::tan(theta);
    c.cos2[j] = cellmodel::cosSquared(theta);
    c.sinOverArea[j] = std::sin(theta) / area[k];
    c.landslide[j] = landslide[k] != 0 ? 1 : 0;
    for (int p = 0; p < kSoilParameters; ++p)
      if (soilGrids[p] != nullptr) c.soil[p][j] = soilGrids[p][k];
  }
  return c;
}

// The score of set s on union u is at s * unions.size() + u. A union is a list of group positions
// whose cells are scored together.
std::vector<Scores> scoreSets(const CalibrationCells& cells, const std::vector<std::array<double, kSoilParameters>>& sets,
                              bool cohesive, const std::vector<std::vector<std::size_t>>& unions,
                              const std::function<void(std::size_t, std::size_t)>& progress) {
  std::vector<Scores> result(sets.size() * unions.size());
  if (sets.empty() || unions.empty()) return result;
  // Which groups any union needs: only their cells are computed.
  std::vector<char> needed(cells.groups.size(), 0);
  for (const auto& u : unions)
    for (std::size_t g : u) needed[g] = 1;
  const bool perCell = anyGrid(cells);
  const std::size_t workers = std::min<std::size_t>(parallel::threadCount(), sets.size());
  // Each worker claims the next unclaimed set and writes only that set's results, so no lock is
  // needed and the results do not depend on the number of threads.
  std::atomic<std::size_t> next{0};
  parallel::forEach(workers, [&](std::size_t) {
    // These buffers belong to one worker and are reused from set to set. Model values are computed
    // once per set and shared by its unions; entries of groups that no union needs are never read.
    std::vector<double> values(cells.size());
    std::vector<double> slides;
    Scorer scorer;
    for (std::size_t s = next.fetch_add(1); s < sets.size(); s = next.fetch_add(1)) {
      const cellmodel::Soil soil = soilOf(sets[s]);
      for (std::size_t g = 0; g < cells.groups.size(); ++g) {
        if (!needed[g]) continue;
        const CalibrationCells::Group& group = cells.groups[g];
        for (std::size_t k = group.first; k < group.end; ++k)
          values[k] = modelValue(cells, k, perCell ? cellSoil(cells, k, sets[s]) : soil, cohesive);
      }
      for (std::size_t u = 0; u < unions.size(); ++u) {
        slides.clear();
        for (std::size_t g : unions[u]) {
          const CalibrationCells::Group& group = cells.groups[g];
          for (std::size_t k = group.first; k < group.landslideEnd; ++k)
            if (!std::isnan(values[k])) slides.push_back(values[k]);
        }
        // Cells whose model value is NaN were dropped from the landslides and are dropped from the
        // others below, so they do not count as valid cells. slides stays untouched until finish
        // has read it.
        scorer.begin(slides);
        for (std::size_t g : unions[u]) {
          const CalibrationCells::Group& group = cells.groups[g];
          for (std::size_t k = group.landslideEnd; k < group.end; ++k)
            if (!std::isnan(values[k])) scorer.addOther(values[k]);
        }
        result[s * unions.size() + u] = scorer.finish();
      }
    }
  });
  // Called once, on the calling thread, after all the sets are scored.
  if (progress) progress(sets.size(), sets.size());
  return result;
}

}  // namespace model
