#include "model/probability.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "grid/grid.h"
#include "grid/parallel.h"
#include "grid/run_scope.h"
#include "model/cell_random.h"
#include "model/near_tan.h"
#include "model/probability_lanes.h"
#include "stability/rainfall.h"
#include "ops/message.h"
#include "stability/cell_model.h"
#include "stability/qovert.h"

// Inlined wherever it is called, also into a copy compiled for wider vector units.
#if defined(__GNUC__)
#define TERRASTAB_INLINE __attribute__((always_inline))
#else
#define TERRASTAB_INLINE
#endif

namespace model {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kDensity = 0, kFriction = 1, kDepth = 2, kCohesion = 3, kTransmissivity = 4, kRecharge = 5;
constexpr int kPairs = kParameterCount / 2;
constexpr std::uint64_t kBlock = 64;

// A block of samples of one cell: the uniforms and the values of every input, the
// soil's derived quantities, the cell model's state and ratio, and each sample's
// terms of the three sums.
struct Block {
  double u[kParameterCount][kBlock];
  double x[kParameterCount][kBlock];
  double rs[kBlock], rw[kBlock], tanPhi[kBlock], weight[kBlock];
  double state[kBlock], ratio[kBlock], qsat[kBlock];
  double failure[kBlock], saturation[kBlock], wetness[kBlock];
  std::uint32_t open[kBlock];  // the samples whose failure term needs the exact q_c
  double qc[kBlock], qcSurvival[kBlock];  // theirs, packed
};

const Distribution& distributionOf(const ProbabilityModel& m, int p) {
  switch (p) {
    case kDensity: return m.density;
    case kFriction: return m.frictionAngle;
    case kDepth: return m.soilDepth;
    case kCohesion: return m.cohesion;
    case kTransmissivity: return m.transmissivity;
    default: return m.recharge;
  }
}

// The cohesionless model has no soil depth or cohesion.
bool used(const ProbabilityModel& m, int p) { return m.cohesive || (p != kDepth && p != kCohesion); }

ProbabilityCheck refuse(std::string message) { return {false, std::move(message)}; }

ProbabilityCheck checkCommon(const ProbabilityInputs& in, const ProbabilityModel& model) {
  if (in.ncols < 0 || in.nrows < 0 || in.rowOffset < 0 || in.columnOffset < 0)
    return refuse("the grid's size and its row and column offsets must not be negative");
  constexpr std::int64_t kMaxIndex = std::int64_t{1} << 32;
  if (in.columnOffset + in.ncols > kMaxIndex || in.rowOffset + in.nrows > kMaxIndex)
    return refuse("the grid has more than 2^32 rows or columns");
  if (in.ncols * in.nrows > 0 && (in.slope == nullptr || in.area == nullptr)) return refuse("no slope or area values");
  for (int p = 0; p < kParameterCount; ++p) {
    if (!used(model, p)) continue;
    const Distribution& d = distributionOf(model, p);
    if (d.isField()) {
      if (d.cells == nullptr && in.ncols * in.nrows > 0)
        return refuse(std::string(parameterName(static_cast<Parameter>(p))) + ": a grid without values");
      continue;
    }
    ParseResult r = makeDistribution(d.kind, d.a, d.b, d.c, static_cast<Parameter>(p));
    if (r.status != ParseStatus::Ok) return refuse(r.message);
  }
  return {};
}

// Everything of the run that is the same for every cell.
struct Plan {
  Sampler sampler[kParameterCount];
  bool random[kParameterCount] = {};
  bool field[kParameterCount] = {};
  bool pairNeeded[kPairs] = {};
  bool soilRandom = false;  // any input but the recharge random
  bool cohesive = true;
};

Plan makePlan(const ProbabilityModel& model) {
  Plan plan;
  plan.cohesive = model.cohesive;
  for (int p = 0; p < kParameterCount; ++p) {
    if (!used(model, p)) continue;
    const Distribution& d = distributionOf(model, p);
    const Distribution normalised =
        d.isField() ? d : makeDistribution(d.kind, d.a, d.b, d.c, static_cast<Parameter>(p)).distribution;
    plan.field[p] = normalised.isField();
    plan.random[p] = normalised.isRandom();
    if (!plan.field[p]) plan.sampler[p] = Sampler(normalised, static_cast<Parameter>(p));
    if (plan.random[p] && p != kRecharge) plan.soilRandom = true;
  }
  for (int pair = 0; pair < kPairs; ++pair) plan.pairNeeded[pair] = plan.random[2 * pair] || plan.random[2 * pair + 1];
  return plan;
}

// One cell's fixed part: its trigonometry and the values of its fixed inputs.
struct Cell {
  double tanTheta = 0.0, cos2 = 0.0, sinOverArea = 0.0;
  double value[kParameterCount] = {};
  Sampler recharge;  // the plan's, or the cell's own number for a recharge grid
};

// False when an input of cell k is missing or, for a grid, outside the values the
// deterministic models accept: the cell's results are nodata.
bool prepareCell(const ProbabilityInputs& in, const ProbabilityModel& model, const Plan& plan, std::size_t k,
                 Cell& cell) {
  const double s = in.slope[k], a = in.area[k];
  if (!validValue(s, in.nodata) || !validValue(a, in.nodata)) return false;
  for (int p = 0; p < kParameterCount; ++p) {
    if (!used(model, p)) {
      cell.value[p] = 0.0;
      continue;
    }
    if (plan.field[p]) {
      const Distribution& d = distributionOf(model, p);
      const double v = d.cells[k];
      if (!validValue(v, d.nodata)) return false;
      cell.value[p] = v;
    } else {
      cell.value[p] = plan.sampler[p].mean();  // the number of a fixed input
    }
  }
  if (!cellmodel::soilValid(cell.value[kDensity], cell.value[kFriction])) return false;
  if (!(cell.value[kTransmissivity] > 0.0) || !std::isfinite(cell.value[kTransmissivity])) return false;
  if (plan.field[kRecharge]) {
    if (!(cell.value[kRecharge] >= 0.0)) return false;
    cell.recharge = Sampler(Distribution::number(cell.value[kRecharge]), Parameter::Recharge);
  } else {
    cell.recharge = plan.sampler[kRecharge];
  }
  const double theta = slopeAngle(s, in.encoding);
  cell.tanTheta = std::tan(theta);
  cell.cos2 = cellmodel::cosSquared(theta);
  cell.sinOverArea = std::sin(theta) / a;
  return true;
}

// log10(q/T) of the cell with one soil, by the models of the q/T grids.
double logQoverT(const Cell& cell, const cellmodel::Soil& soil, bool cohesive) {
  auto sinOverArea = [&cell] { return cell.sinOverArea; };
  return cohesive ? cellmodel::cohesive(cell.tanTheta, cell.cos2, sinOverArea, soil)
                  : cellmodel::cohesionless(cell.tanTheta, sinOverArea, soil);
}

cellmodel::Soil soilOf(const double* v) {
  return cellmodel::makeSoil(v[kDensity], v[kFriction], v[kDepth], v[kCohesion]);
}

// The recharge at which the cell saturates, mm/day.
double saturatingRecharge(const Cell& cell, double transmissivity) {
  return (transmissivity * cell.sinOverArea) * 1000.0;
}

double wetness(double recharge, double qsat) { return recharge >= qsat ? 1.0 : recharge / qsat; }

// wetness() of recharge[j] and qsat[j] into w[j]: the quotients in a loop of their
// own, then the selects, so both loops run on the vector units.
void wetnessMany(const double* recharge, const double* qsat, double* w, std::size_t n) {
  for (std::size_t j = 0; j < n; ++j) w[j] = recharge[j] / qsat[j];
  for (std::size_t j = 0; j < n; ++j) w[j] = recharge[j] >= qsat[j] ? 1.0 : w[j];
}

// Runs body(first row, last row) over the rows on the library's threads and asks
// the progress callback after every row.
template <class RowBody>
void overRows(std::int64_t nrows, RowBody body) {
  std::atomic<std::int64_t> done{0};
  const std::size_t n = static_cast<std::size_t>(nrows);
  parallel::forRanges(n, n, 1, [&](std::size_t first, std::size_t last) {
    body(first, last, [&] {
      const std::int64_t d = done.fetch_add(1, std::memory_order_relaxed) + 1;
      runscope::checkpoint(static_cast<double>(d) / static_cast<double>(nrows));
    });
  });
}

bool lessNanLast(double a, double b) { return a < b || (b != b && a == a); }

// How far from a threshold, relative to the size of the terms compared, a value
// formed from nearTan must lie to decide as the value formed from std::tan would:
// over a thousand times nearTan's error and the roundings of the few operations
// that follow it.
constexpr double kNearMargin = 1e-12;

// The failure terms of `count` samples that are settled whatever the last bits of
// tan(phi), from the samples' nearTan(phi) in tanPhi: the cell fails dry
// (failsDry), holds saturated (holdsSaturated), or its critical rainfall lies
// surely below `below` (1) or above `above` (0), each decided only where the
// margin keeps the exact computation on the same side; NaN elsewhere (and
// wherever an infinity makes the bounds NaN). The cohesionless model is the
// cohesive one without its cohesion term.
template <bool Cohesive>
TERRASTAB_INLINE inline void settledFailures(double tanTheta, double cos2, double sinOverArea, const double* rs,
                                             const double* rw, const double* tanPhi, const double* weight,
                                             const double* cohesion, const double* t, std::size_t count,
                                             double failsDry, double holdsSaturated, double below, double above,
                                             double* failure) {
  const double open = std::numeric_limits<double>::quiet_NaN();
  for (std::size_t j = 0; j < count; ++j) {
    const double tp = tanPhi[j];
    const double k = Cohesive ? cohesion[j] / (cos2 * weight[j]) : 0.0;
    const double wetFriction = tp * (1.0 - rw[j]);
    const double dry = (k + tp) - tanTheta, dryMargin = kNearMargin * ((k + tp) + tanTheta);
    const double wet = (wetFriction + k) - tanTheta,
                 wetMargin = kNearMargin * ((std::fabs(wetFriction) + k) + tanTheta);
    const double cohesionTerm = k / tp, slopeTerm = tanTheta / tp;
    const double scale = ((sinOverArea * rs[j]) * t[j]) * 1000.0;
    const double approximate = (cohesionTerm + (1.0 - slopeTerm)) * scale;
    const double bound = kNearMargin * (((cohesionTerm + 1.0) + slopeTerm) * scale);
    const bool ratio = dry > dryMargin && wet < -wetMargin;
    const double ifAbove = ratio && approximate - bound > above ? 0.0 : open;
    const double ifBelow = ratio && approximate + bound < below ? 1.0 : ifAbove;
    const double ifStable = dry > dryMargin && wet > wetMargin ? holdsSaturated : ifBelow;
    failure[j] = dry < -dryMargin ? failsDry : ifStable;
  }
}

// A cell's sums over its samples when a soil input is random.
struct CellSums {
  double failure = 0.0, saturation = 0.0, wetness = 0.0;
};

// The sample loop of a cell with a random soil input: the sums (failure,
// saturation and wetness terms, not yet divided by N) and, with `quantiles`, every
// sample's q_c in scratch[0..N). Inlined into one copy per instruction set
// (sampleSoilsOn), so the same source runs on the widest vector units the
// processor has; every operation is an IEEE one in the written order (no
// contraction), so every copy gives the same doubles.
TERRASTAB_INLINE inline CellSums sampleSoils(const Plan& plan, const Cell& cell, const double* v,
                                             const CellRandom& random, std::uint64_t samples, bool quantiles,
                                             double* scratch, Block& block) {
  double failure = 0.0, saturation = 0.0, wet = 0.0;
  const cellmodel::Soil fixedSoil = soilOf(v);
  // What the recharge's survival gives at q_c = 0 (a cell failing dry) and
  // q_c = +inf (one holding saturated), and the band outside which it is
  // surely 0 or 1.
  const double failsDry = cell.recharge.survival(criticalRainfall(cellmodel::kUnstable, 1.0));
  const double holdsSaturated = cell.recharge.survival(criticalRainfall(cellmodel::kStable, 1.0));
  double below = 0.0, above = 0.0;
  cell.recharge.decidedBand(below, above);
  const double undecided = std::numeric_limits<double>::quiet_NaN();
  // A random friction angle's tangent is the one transcendental function of
  // every sample: where no quantile needs every q_c, nearTan settles most
  // samples' failure terms and std::tan is formed for the rest alone.
  const bool nearFriction = plan.random[kFriction] && !quantiles;
  // The cell model's states and ratios of the block's samples.
  auto states = [&](std::uint32_t n) TERRASTAB_INLINE {
    if (plan.cohesive) {
      cellmodel::cohesiveStates(cell.tanTheta, cell.cos2, cell.sinOverArea, block.rs, block.rw, block.tanPhi,
                                block.weight, block.x[kCohesion], n, block.state, block.ratio);
    } else {
      cellmodel::cohesionlessStates(cell.tanTheta, cell.sinOverArea, block.rs, block.rw, block.tanPhi, n,
                                    block.state, block.ratio);
    }
  };
  // Sample j's failure term where its state or the band settles it, else NaN.
  auto knownFailure = [&](std::uint32_t j) TERRASTAB_INLINE {
    const double approximate = (block.x[kTransmissivity][j] * block.ratio[j]) * 1000.0;
    const double ifNotBelow = approximate > above ? 0.0 : undecided;
    const double sure = approximate < below ? 1.0 : ifNotBelow;
    const double ifNotUnstable = block.state[j] == cellmodel::kStableCode ? holdsSaturated : sure;
    return block.state[j] == cellmodel::kUnstableCode ? failsDry : ifNotUnstable;
  };
  // Blocks of samples, each in passes over its samples: the random numbers,
  // the draws, the soils, the cell model's states, the survivals and the
  // wetness in loops without branches the vector units can run; then q_c
  // exactly (a logarithm and a power) for the samples that need it; then the
  // sums, sample by sample in order.
  for (std::uint64_t start = 0; start < samples; start += kBlock) {
    const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kBlock, samples - start));
    const std::uint32_t first = static_cast<std::uint32_t>(start);
    for (int pair = 0; pair < kPairs; ++pair)
      if (plan.pairNeeded[pair])
        random.pairs(first, count, static_cast<std::uint32_t>(pair), block.u[2 * pair], block.u[2 * pair + 1]);
    for (int p = 0; p < kParameterCount; ++p) {
      if (plan.random[p]) {
        plan.sampler[p].drawMany(block.u[p], block.x[p], count);
      } else {
        std::fill(block.x[p], block.x[p] + count, v[p]);
      }
    }
    // The soil of each sample: the cell's fixed soil with the random inputs' parts formed anew.
    const double* density = block.x[kDensity];
    if (plan.random[kDensity]) {
      for (std::uint32_t j = 0; j < count; ++j) {
        block.rs[j] = density[j] / cellmodel::kWaterDensity;
        block.rw[j] = cellmodel::kWaterDensity / density[j];
      }
    } else {
      std::fill(block.rs, block.rs + count, fixedSoil.rs);
      std::fill(block.rw, block.rw + count, fixedSoil.rw);
    }
    if (nearFriction) {
      for (std::uint32_t j = 0; j < count; ++j)
        block.tanPhi[j] = nearTan(block.x[kFriction][j] * encoding::kDegToRad);
    } else if (plan.random[kFriction]) {
      for (std::uint32_t j = 0; j < count; ++j)
        block.tanPhi[j] = std::tan(block.x[kFriction][j] * encoding::kDegToRad);
    } else {
      std::fill(block.tanPhi, block.tanPhi + count, fixedSoil.tanPhi);
    }
    if (plan.random[kDensity] || plan.random[kDepth]) {
      for (std::uint32_t j = 0; j < count; ++j)
        block.weight[j] = (density[j] * cellmodel::kGravity) * block.x[kDepth][j];
    } else {
      std::fill(block.weight, block.weight + count, fixedSoil.weight);
    }
    // The failure terms known without q_c: a cell failing dry or holding
    // saturated, and, where the recharge's survival is surely 0 or 1 at about
    // T * (q/T), that value (with quantiles, every sample's q_c is needed).
    const double* t = block.x[kTransmissivity];
    if (nearFriction) {
      if (plan.cohesive) {
        settledFailures<true>(cell.tanTheta, cell.cos2, cell.sinOverArea, block.rs, block.rw, block.tanPhi,
                              block.weight, block.x[kCohesion], t, count, failsDry, holdsSaturated, below,
                              above, block.failure);
      } else {
        settledFailures<false>(cell.tanTheta, cell.cos2, cell.sinOverArea, block.rs, block.rw, block.tanPhi,
                               block.weight, block.x[kCohesion], t, count, failsDry, holdsSaturated, below,
                               above, block.failure);
      }
    } else {
      states(count);
      if (quantiles) {
        std::fill(block.failure, block.failure + count, undecided);
      } else {
        for (std::uint32_t j = 0; j < count; ++j) block.failure[j] = knownFailure(j);
      }
    }
    std::uint32_t open = 0;
    for (std::uint32_t j = 0; j < count; ++j) {
      block.open[open] = j;
      open += block.failure[j] != block.failure[j] ? 1u : 0u;
    }
    if (nearFriction && open > 0) {
      // Not settled from nearTan: those samples' tan(phi) by std::tan, then the
      // states and ratios of the block again, exact for them as every other path
      // forms them (the others' failure terms are settled already).
      for (std::uint32_t o = 0; o < open; ++o) {
        const std::uint32_t j = block.open[o];
        block.tanPhi[j] = std::tan(block.x[kFriction][j] * encoding::kDegToRad);
      }
      states(count);
      std::uint32_t still = 0;
      for (std::uint32_t o = 0; o < open; ++o) {
        const std::uint32_t j = block.open[o];
        block.failure[j] = knownFailure(j);
        block.open[still] = j;
        still += block.failure[j] != block.failure[j] ? 1u : 0u;
      }
      open = still;
    }
    // The exact q_c of the samples left, then the recharge's survival of them all at once.
    for (std::uint32_t o = 0; o < open; ++o) {
      const std::uint32_t j = block.open[o];
      block.qc[o] = criticalRainfall(cellmodel::logOf(cellmodel::stateOfCode(block.state[j]), block.ratio[j]), t[j]);
    }
    cell.recharge.survivalMany(block.qc, block.qcSurvival, open);
    for (std::uint32_t o = 0; o < open; ++o) {
      const std::uint32_t j = block.open[o];
      block.failure[j] = block.qcSurvival[o];
      if (quantiles) scratch[start + j] = block.qc[o];
    }
    for (std::uint32_t j = 0; j < count; ++j) block.qsat[j] = saturatingRecharge(cell, t[j]);
    cell.recharge.survivalMany(block.qsat, block.saturation, count);
    wetnessMany(block.x[kRecharge], block.qsat, block.wetness, count);
    for (std::uint32_t j = 0; j < count; ++j) {
      failure += block.failure[j];
      saturation += block.saturation[j];
      wet += block.wetness[j];
    }
  }
  return {failure, saturation, wet};
}

using SampleSoils = CellSums (*)(const Plan&, const Cell&, const double*, const CellRandom&, std::uint64_t, bool,
                                 double*, Block&);

CellSums sampleSoilsBase(const Plan& plan, const Cell& cell, const double* v, const CellRandom& random,
                         std::uint64_t samples, bool quantiles, double* scratch, Block& block) {
  return sampleSoils(plan, cell, v, random, samples, quantiles, scratch, block);
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] CellSums sampleSoilsAvx2(const Plan& plan, const Cell& cell, const double* v,
                                                  const CellRandom& random, std::uint64_t samples, bool quantiles,
                                                  double* scratch, Block& block) {
  return sampleSoils(plan, cell, v, random, samples, quantiles, scratch, block);
}

[[gnu::target("avx512f")]] CellSums sampleSoilsAvx512(const Plan& plan, const Cell& cell, const double* v,
                                                       const CellRandom& random, std::uint64_t samples,
                                                       bool quantiles, double* scratch, Block& block) {
  return sampleSoils(plan, cell, v, random, samples, quantiles, scratch, block);
}
#endif

// The copy of the sample loop for `lanes`, nullptr where the processor lacks them.
SampleSoils sampleSoilsOn(SampleLanes lanes) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (lanes == SampleLanes::Widest) {
    if (__builtin_cpu_supports("avx512f")) return sampleSoilsAvx512;
    if (__builtin_cpu_supports("avx2")) return sampleSoilsAvx2;
    return sampleSoilsBase;
  }
  if (lanes == SampleLanes::Avx512) return __builtin_cpu_supports("avx512f") ? sampleSoilsAvx512 : nullptr;
  if (lanes == SampleLanes::Avx2) return __builtin_cpu_supports("avx2") ? sampleSoilsAvx2 : nullptr;
#else
  if (lanes == SampleLanes::Widest) return sampleSoilsBase;
  if (lanes != SampleLanes::Base) return nullptr;
#endif
  return sampleSoilsBase;
}

}  // namespace

std::vector<std::size_t> quantilePlaces(std::size_t n, const std::vector<double>& ps) {
  std::vector<std::size_t> places;
  for (const double p : ps) {
    const std::size_t lo = static_cast<std::size_t>(std::floor(static_cast<double>(n - 1) * (p / 100.0)));
    places.push_back(std::min(lo, n - 1));
    if (lo + 1 < n) places.push_back(lo + 1);
  }
  std::sort(places.begin(), places.end());
  places.erase(std::unique(places.begin(), places.end()), places.end());
  return places;
}

// Each selection leaves the larger values after its place, where the next one looks.
void selectPlaces(double* x, std::size_t n, const std::vector<std::size_t>& places) {
  std::size_t from = 0;
  for (const std::size_t at : places) {
    std::nth_element(x + from, x + at, x + n, lessNanLast);
    from = at + 1;
  }
}

double sortedQuantile(const double* x, std::size_t n, double p) {
  const double h = static_cast<double>(n - 1) * (p / 100.0);
  const double below = std::floor(h);
  const std::size_t lo = static_cast<std::size_t>(below);
  if (lo + 1 >= n) return x[n - 1];
  const double t = h - below;
  const double a = x[lo], b = x[lo + 1];
  if (t == 0.0 || a == b) return a;
  if (b == kInf) return kInf;
  // numpy's lerp: from the nearer end, so the result is monotonic in t.
  const double diff = b - a;
  return t >= 0.5 ? b - diff * (1.0 - t) : a + diff * t;
}

ProbabilityCheck checkMonteCarlo(const ProbabilityInputs& in, const ProbabilityModel& model,
                                 const MonteCarloOptions& options, const ProbabilityOutputs& out) {
  if (ProbabilityCheck c = checkCommon(in, model); !c.ok) return c;
  if (options.samples < 1 || options.samples > (std::uint64_t{1} << 32))
    return refuse("the number of samples must be between 1 and 4294967296");
  for (double q : options.quantiles)
    if (!(q >= 0.0 && q <= 100.0)) return refuse("a quantile must be a percentage from 0 to 100");
  if (out.quantiles.size() != options.quantiles.size())
    return refuse("one quantile output is needed for every quantile asked for");
  const bool cells = in.ncols * in.nrows > 0;
  for (double* q : out.quantiles)
    if (q == nullptr && cells) return refuse("a quantile output without a buffer");
  if (out.reliability != nullptr) return refuse("the reliability index is an output of the first-order method only");
  return {};
}

ProbabilityCheck checkFosm(const ProbabilityInputs& in, const ProbabilityModel& model, const ProbabilityOutputs& out) {
  if (ProbabilityCheck c = checkCommon(in, model); !c.ok) return c;
  if (out.saturation != nullptr || out.wetness != nullptr || !out.quantiles.empty())
    return refuse("the first-order method gives the probability of failure and the reliability index only");
  return {};
}

ProbabilityCheck monteCarloProbability(const ProbabilityInputs& in, const ProbabilityModel& model,
                                       const MonteCarloOptions& options, const ProbabilityOutputs& out, int verbose) {
  return monteCarloProbabilityOn(SampleLanes::Widest, in, model, options, out, verbose);
}

ProbabilityCheck monteCarloProbabilityOn(SampleLanes lanes, const ProbabilityInputs& in, const ProbabilityModel& model,
                                         const MonteCarloOptions& options, const ProbabilityOutputs& out,
                                         int verbose) {
  if (ProbabilityCheck c = checkMonteCarlo(in, model, options, out); !c.ok) return c;
  const SampleSoils sampleSoilsHere = sampleSoilsOn(lanes);
  if (sampleSoilsHere == nullptr) return refuse("the processor lacks the vector instructions asked for");
  printMessage("Computing the probability of failure ...\n", verbose);
  const Plan plan = makePlan(model);
  const std::uint64_t samples = options.samples;
  const double nd = in.nodata;
  const std::size_t ncols = static_cast<std::size_t>(in.ncols);
  const std::size_t nq = options.quantiles.size();

  overRows(in.nrows, [&](std::size_t firstRow, std::size_t lastRow, auto rowDone) {
    std::vector<double> scratch(nq > 0 ? static_cast<std::size_t>(samples) : 0);
    const std::vector<std::size_t> places = nq > 0 ? quantilePlaces(scratch.size(), options.quantiles)
                                                   : std::vector<std::size_t>{};
    Block block;
    for (std::size_t r = firstRow; r < lastRow; ++r) {
      const std::uint64_t globalRow = static_cast<std::uint64_t>(in.rowOffset) + r;
      for (std::size_t c = 0; c < ncols; ++c) {
        const std::size_t k = r * ncols + c;
        Cell cell;
        if (!prepareCell(in, model, plan, k, cell)) {
          if (out.failure) out.failure[k] = nd;
          if (out.saturation) out.saturation[k] = nd;
          if (out.wetness) out.wetness[k] = nd;
          for (double* q : out.quantiles) q[k] = nd;
          continue;
        }
        const CellRandom random(options.seed, globalRow, static_cast<std::uint64_t>(in.columnOffset) + c);
        double v[kParameterCount];
        std::copy(cell.value, cell.value + kParameterCount, v);
        double failure = 0.0, saturation = 0.0, wet = 0.0;
        if (!plan.soilRandom) {
          // Only the recharge is uncertain: the probabilities are exact.
          const double qc = criticalRainfall(logQoverT(cell, soilOf(v), plan.cohesive), v[kTransmissivity]);
          const double qsat = saturatingRecharge(cell, v[kTransmissivity]);
          failure = cell.recharge.survival(qc);
          saturation = cell.recharge.survival(qsat);
          if (plan.random[kRecharge]) {
            for (std::uint64_t i = 0; i < samples; ++i) {
              double u0, u1;
              random.pair(static_cast<std::uint32_t>(i), kRecharge / 2, u0, u1);
              wet += wetness(cell.recharge.draw(u1), qsat);
            }
            wet /= static_cast<double>(samples);
          } else {
            wet = wetness(v[kRecharge], qsat);
          }
          for (std::size_t j = 0; j < nq; ++j) out.quantiles[j][k] = qc;
        } else {
          const CellSums sums = sampleSoilsHere(plan, cell, v, random, samples, nq > 0, scratch.data(), block);
          failure = sums.failure;
          saturation = sums.saturation;
          wet = sums.wetness;
          const double count = static_cast<double>(samples);
          failure /= count;
          saturation /= count;
          wet /= count;
          if (nq > 0) {
            selectPlaces(scratch.data(), scratch.size(), places);
            for (std::size_t j = 0; j < nq; ++j)
              out.quantiles[j][k] = sortedQuantile(scratch.data(), scratch.size(), options.quantiles[j]);
          }
        }
        if (out.failure) out.failure[k] = failure;
        if (out.saturation) out.saturation[k] = saturation;
        if (out.wetness) out.wetness[k] = wet;
      }
      rowDone();
    }
  });
  return {};
}

namespace {

// The performance function of the first-order method (see probability.h).
double margin(const Cell& cell, const double* x, bool cohesive) {
  const cellmodel::Soil soil = soilOf(x);
  const double k = cohesive ? soil.cohesion / (cell.cos2 * soil.weight) : 0.0;
  const double w = wetness(x[kRecharge], saturatingRecharge(cell, x[kTransmissivity]));
  return k + soil.tanPhi * (1.0 - soil.rw * w) - cell.tanTheta;
}

}  // namespace

ProbabilityCheck fosmProbability(const ProbabilityInputs& in, const ProbabilityModel& model,
                                 const ProbabilityOutputs& out, int verbose) {
  if (ProbabilityCheck c = checkFosm(in, model, out); !c.ok) return c;
  printMessage("Computing the probability of failure ...\n", verbose);
  const Plan plan = makePlan(model);
  const double nd = in.nodata;
  const std::size_t ncols = static_cast<std::size_t>(in.ncols);
  overRows(in.nrows, [&](std::size_t firstRow, std::size_t lastRow, auto rowDone) {
    for (std::size_t r = firstRow; r < lastRow; ++r) {
      for (std::size_t c = 0; c < ncols; ++c) {
        const std::size_t k = r * ncols + c;
        Cell cell;
        if (!prepareCell(in, model, plan, k, cell)) {
          if (out.failure) out.failure[k] = nd;
          if (out.reliability) out.reliability[k] = nd;
          continue;
        }
        double x[kParameterCount];
        std::copy(cell.value, cell.value + kParameterCount, x);
        double variance = 0.0;
        for (int p = 0; p < kParameterCount; ++p) {
          if (!plan.random[p]) continue;
          const double sd = plan.sampler[p].sd();
          const double h = sd / 1000.0;
          double up[kParameterCount], down[kParameterCount];
          std::copy(x, x + kParameterCount, up);
          std::copy(x, x + kParameterCount, down);
          up[p] = x[p] + h;
          down[p] = x[p] - h;
          const double slope = (margin(cell, up, plan.cohesive) - margin(cell, down, plan.cohesive)) / (up[p] - down[p]);
          const double term = slope * sd;
          variance += term * term;
        }
        double beta, probability;
        if (variance > 0.0) {
          beta = margin(cell, x, plan.cohesive) / std::sqrt(variance);
          probability = normalCdf(-beta);
        } else {
          // No spread of g at the means: the cell model's own answer at the means,
          // P(R >= q_c) (0 or 1 when the recharge is fixed too), and the index that
          // gives it back through Phi(-beta).
          const double qc = criticalRainfall(logQoverT(cell, soilOf(x), plan.cohesive), x[kTransmissivity]);
          probability = cell.recharge.survival(qc);
          beta = probability == 1.0 ? -kInf : (probability == 0.0 ? kInf : -normalQuantile(probability));
        }
        if (out.failure) out.failure[k] = probability;
        if (out.reliability) out.reliability[k] = beta;
      }
      rowDone();
    }
  });
  return {};
}

}  // namespace model
