// Cell-samples per second of the Monte Carlo probability of failure: four random
// soil inputs (friction angle, soil depth, cohesion, transmissivity) and a uniform
// recharge on a synthetic grid of slopes and areas (bench/probability_numpy.py
// builds the same grid and runs the same sampling with numpy, as the yardstick).
//
//   terrastab-probability-bench [--size N] [--samples S] [--threads T] [--repeat R] [--quantiles]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "grid/run_scope.h"
#include "model/probability.h"

namespace {

// The synthetic cells: slope 0.05 to 0.9 rad, area 1 to 1000 m, from the cell index.
void synthetic(std::size_t n, std::vector<double>& slope, std::vector<double>& area) {
  // Both values come from the index alone, scattering neighbouring cells without a random
  // generator. The moduli are powers of two, so unsigned wrap-around of the products does no harm.
  // Cell 0 gets slope 0.05 and area about 1.0007; cell 1 gets about 0.575 and 71.5. The upper
  // bounds 0.9 and 1000 are not reached.
  slope.resize(n);
  area.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint64_t h = (static_cast<std::uint64_t>(k) * 2654435761u) % 4294967296u;
    const std::uint64_t g = (static_cast<std::uint64_t>(k) * 40503u + 7u) % 65536u;
    slope[k] = 0.05 + 0.85 * (static_cast<double>(h) / 4294967296.0);
    area[k] = std::pow(10.0, 3.0 * (static_cast<double>(g) / 65536.0));
  }
}

// A rejected text ends the program with status 2, so callers need no check of their own.
model::Distribution parse(const char* text, model::Parameter p) {
  const model::ParseResult r = model::parseDistribution(text, p);
  if (r.status != model::ParseStatus::Ok) {
    std::fprintf(stderr, "%s\n", r.message.c_str());
    std::exit(2);
  }
  return r.distribution;
}

// CPU time is summed over the threads of the process, so with several busy threads it can exceed
// the wall time.
double processSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  std::int64_t size = 500, samples = 1000;
  unsigned threads = 0;
  int repeat = 3;
  bool quantiles = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Captures i by reference: taking a value also moves the argument loop past it. A missing
    // value exits here, so the result is never null.
    auto next = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--size") size = std::atoll(next());
    else if (a == "--samples") samples = std::atoll(next());
    else if (a == "--threads") threads = static_cast<unsigned>(std::atoi(next()));
    else if (a == "--repeat") repeat = std::atoi(next());
    else if (a == "--quantiles") quantiles = true;
    else {
      std::fprintf(stderr, "usage: %s [--size N] [--samples S] [--threads T] [--repeat R] [--quantiles]\n", argv[0]);
      return 2;
    }
  }
  const std::size_t n = static_cast<std::size_t>(size * size);
  std::vector<double> slope, area;
  synthetic(n, slope, area);

  // The inputs and outputs hold bare pointers into the vectors of main, which must keep their size
  // and stay alive until the last run.
  model::ProbabilityInputs in;
  in.slope = slope.data();
  in.area = area.data();
  in.ncols = in.nrows = size;
  model::ProbabilityModel m;
  m.density = parse("1700", model::Parameter::Density);
  m.frictionAngle = parse("uniform:28:40", model::Parameter::FrictionAngle);
  m.soilDepth = parse("uniform:0.5:2", model::Parameter::SoilDepth);
  m.cohesion = parse("triangular:500:2000:5000", model::Parameter::Cohesion);
  m.transmissivity = parse("uniform:2:20", model::Parameter::Transmissivity);
  m.recharge = parse("uniform:10:150", model::Parameter::Recharge);
  model::MonteCarloOptions o;
  o.samples = static_cast<std::uint64_t>(samples);
  o.seed = 2026;
  std::vector<double> failure(n), saturation(n), wetness(n);
  std::vector<std::vector<double>> q;
  model::ProbabilityOutputs out;
  out.failure = failure.data();
  out.saturation = saturation.data();
  out.wetness = wetness.data();
  if (quantiles) {
    o.quantiles = {5, 50, 95};
    // One buffer of n cells per requested quantile, handed over in the order of o.quantiles.
    q.assign(3, std::vector<double>(n));
    for (auto& v : q) out.quantiles.push_back(v.data());
  }

  runscope::Hooks hooks;
  hooks.threads = threads;
  // Declared outside the loop so that it is alive for every repeat.
  const runscope::Scope scope(hooks);
  std::vector<double> seconds, cpuSeconds;
  for (int r = 0; r < repeat; ++r) {
    // The CPU clock is read outside the wall clock readings, so its own cost stays out of the wall
    // time.
    const double c0 = processSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const model::ProbabilityCheck c = model::monteCarloProbability(in, m, o, out);
    const auto t1 = std::chrono::steady_clock::now();
    cpuSeconds.push_back(processSeconds() - c0);
    // A failed run ends the program before any median is taken, so the statistics cover complete
    // runs only.
    if (!c.ok) {
      std::fprintf(stderr, "%s\n", c.message.c_str());
      return 1;
    }
    seconds.push_back(std::chrono::duration<double>(t1 - t0).count());
  }
  // The two lists are sorted separately, so the median wall and CPU times may belong to different
  // runs. Index size / 2 is the middle of 3 values and the upper middle of 4.
  std::sort(seconds.begin(), seconds.end());
  std::sort(cpuSeconds.begin(), cpuSeconds.end());
  const double median = seconds[seconds.size() / 2];
  const double cpu = cpuSeconds[cpuSeconds.size() / 2];
  double mean = 0;
  // The buffer is shared by the repeats, so this averages what it holds after the last one.
  for (double p : failure) mean += p;
  mean /= static_cast<double>(n);
  // Multiplied as doubles, out of reach of integer overflow. The defaults give 500 x 500 x 1000 =
  // 2.5e8 cell-samples; a median of 0.5 s would print 5e8 per second. The thread count printed is
  // the one requested, so 0 appears when no option was given.
  const double work = static_cast<double>(n) * static_cast<double>(samples);
  std::printf("terrastab  %lld x %lld cells, %lld samples, threads %u%s: %.3f s, %.3g cell-samples/s; "
              "%.3f CPU s, %.3g cell-samples per CPU second (mean P %.6f)\n",
              static_cast<long long>(size), static_cast<long long>(size), static_cast<long long>(samples), threads,
              quantiles ? ", quantiles 5,50,95" : "", median, work / median, cpu, work / cpu, mean);
  return 0;
}
