#pragma once
// The probability that a cell fails, from what is known of its soil and of the
// recharge: distributions in place of numbers (model/distribution.h).
//
// The cell model is the critical-rainfall model of the q/T grids: a cell fails
// under a steady recharge q (mm/day) when q >= q_c = T * (q/T)_c, q_c computed as
// the critical-rainfall output computes it (0 where the cell fails dry, +inf where
// it holds saturated), with the cohesive or the cohesionless model. The relative
// wetness is W = min(q a / (T sin t), 1) with q in m/day and a the specific
// catchment area; the cell is saturated when W = 1, that is when q reaches
// q_sat = (T * (sin t / a)) * 1000 mm/day.
//
// Monte Carlo (N samples a cell, a seed): each sample i draws the random soil
// inputs and transmissivity and forms q_c,i; then
//   failure     = mean over i of P(R >= q_c,i)      (the recharge integrated exactly
//                 per sample, which removes its sampling noise; when the recharge is
//                 the only random input, this is P(R >= q_c) itself, exact)
//   saturation  = mean over i of P(R >= q_sat,i)
//   wetness     = mean over i of min(r_i / q_sat,i, 1) with r_i a drawn recharge
//   quantiles   of q_c,i, mm/day: for percentage p, h = (N - 1) p / 100, and the
//                 linear interpolation between the order statistics x[floor h] and
//                 x[floor h + 1] (numpy's default 'linear' method, Hyndman and Fan's
//                 type 7); between two equal values (+inf included) that value, and
//                 toward +inf, +inf.
// Sums run over i in order. Every random number is keyed by the seed, the cell's
// row and column in the whole grid, the input and the sample (model/cell_random.h),
// so a cell's results depend on nothing else: not on the threads, the stripe of
// rows, nor the other cells of the run.
//
// First-order second-moment (FOSM): the performance function is the factor of
// safety less one at the means, scaled by tan t (a positive constant of the cell,
// which leaves the reliability index unchanged):
//   g = C / (cos^2 t * (rho_s g z)) + tan(phi) * (1 - (rho_w / rho_s) * W) - tan t,
//   W = min(R / q_sat, 1),
// which is <= 0 exactly when the cell fails (R >= q_c) and, unlike q_c or its
// logarithm, stays finite and continuous across the fails-dry and holds-saturated
// limits. beta = g(means) / sqrt(sum_i (dg/dx_i * sd_i)^2) with central
// differences of step sd_i / 1000 at the means, the inputs independent with the
// means and standard deviations of their distributions as given; the probability
// is Phi(-beta). Where g has no spread at the means (no random input, or none
// that g feels there, as the recharge of a cell saturated at the means) the
// probability is the cell model's P(R >= q_c) at the mean soil, exactly 0 or 1
// when the recharge is fixed too, and beta = -Phi^-1(P) (-inf or +inf at 1 or 0).
#include <cstdint>
#include <string>
#include <vector>

#include "model/distribution.h"

namespace model {

// The cells of the slope and area grids the run covers: nrows rows of ncols cells,
// contiguous, the first being row `rowOffset` and column `columnOffset` of the
// whole grid (0 and 0 for a whole grid; a stripe of an MPI rank passes its first
// row, a tile of a chunked array its first row and column). Field distributions
// hold values for these same cells.
struct ProbabilityInputs {
  const double* slope = nullptr;  // in `encoding` (the q/T models' slope encodings)
  const double* area = nullptr;   // specific catchment area
  double nodata = -9999.0;        // of slope, area and the outputs
  std::int64_t ncols = 0;
  std::int64_t nrows = 0;
  std::int64_t rowOffset = 0;
  std::int64_t columnOffset = 0;
  int encoding = 0;
};

struct ProbabilityModel {
  Distribution density = Distribution::number(1700.0);      // kg/m3
  Distribution frictionAngle = Distribution::number(35.0);  // degrees
  Distribution soilDepth = Distribution::number(1.0);       // m, cohesive model only
  Distribution cohesion = Distribution::number(0.0);        // N/m2, cohesive model only
  Distribution transmissivity = Distribution::number(1.0);  // m2/day
  Distribution recharge = Distribution::number(0.0);        // mm/day
  bool cohesive = true;
};

struct MonteCarloOptions {
  std::uint64_t samples = 1000;   // N, 1 to 2^32
  std::uint64_t seed = 0;
  std::vector<double> quantiles;  // percentages in [0, 100], one output each
};

// Caller-provided outputs, ncols * nrows each; a null one is not computed.
// Cells with a missing input get `nodata` of the inputs.
struct ProbabilityOutputs {
  double* failure = nullptr;             // probability of failure
  double* saturation = nullptr;          // Monte Carlo: probability of saturation
  double* wetness = nullptr;             // Monte Carlo: mean relative wetness
  std::vector<double*> quantiles;        // Monte Carlo: one per requested percentage, q_c in mm/day
  double* reliability = nullptr;         // FOSM: reliability index beta
};

struct ProbabilityCheck {
  bool ok = true;
  std::string message;  // why not, as a usage error names it
};

// Checks the inputs' sizes, the model's distributions (forms made without the
// parser included), the options and that each requested output has a buffer.
ProbabilityCheck checkMonteCarlo(const ProbabilityInputs& in, const ProbabilityModel& model,
                                 const MonteCarloOptions& options, const ProbabilityOutputs& out);
ProbabilityCheck checkFosm(const ProbabilityInputs& in, const ProbabilityModel& model, const ProbabilityOutputs& out);

// The computations. Each checks first and returns the check's answer without
// computing when it fails. Prints "Computing the probability of failure ...\n"
// with `verbose`. The rows run on the threads of grid/parallel.h; an in-memory
// call's progress callback is asked every row (grid/run_scope.h) and may stop the
// run (runscope::Stopped is thrown, as in every loop of the library); a scratch
// buffer of N doubles a thread is the only memory that grows with N (only when
// quantiles are asked for).
ProbabilityCheck monteCarloProbability(const ProbabilityInputs& in, const ProbabilityModel& model,
                                       const MonteCarloOptions& options, const ProbabilityOutputs& out,
                                       int verbose = 0);
ProbabilityCheck fosmProbability(const ProbabilityInputs& in, const ProbabilityModel& model,
                                 const ProbabilityOutputs& out, int verbose = 0);

// The quantile (percentage p in [0, 100]) of sorted values x[0..n-1], n >= 1, as above.
double sortedQuantile(const double* x, std::size_t n, double p);

// The places of the sorted values that sortedQuantile reads for the percentages ps
// of n >= 1 values, in increasing order without repeats.
std::vector<std::size_t> quantilePlaces(std::size_t n, const std::vector<double>& ps);

// Puts into each of `places` (increasing) the value that sorting x[0..n-1] (NaN
// last) would put there, by selection at a fraction of a sort's cost: sortedQuantile
// then reads the sorted values' quantiles from x.
void selectPlaces(double* x, std::size_t n, const std::vector<std::size_t>& places);

}  // namespace model
