// The whole-grid loops that share their rows between threads: every thread count
// gives the same doubles as one thread, and one thread gives what the per-cell
// methods give.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "grid/grid.h"
#include "grid/parallel.h"
#include "stability/qovert.h"
#include "terrain/slope.h"
#include "test_util.h"

namespace {

class Threads {
 public:
  explicit Threads(unsigned n) { parallel::setThreadCount(n); }
  ~Threads() { parallel::setThreadCount(0); }
  Threads(const Threads&) = delete;
  Threads& operator=(const Threads&) = delete;
};

// Rolling terrain with noise, nodata holes and a slope field of it: big enough
// for many bands of rows.
Grid terrain(unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> noise(-0.5, 0.5);
  Grid g(613, 409, 0.0, 0.0, 10.0, -9999.0, 1);
  double* z = g.data(0);
  for (int r = 0; r < g.nrows(); ++r)
    for (int c = 0; c < g.ncols(); ++c)
      z[g.index(c, r)] = 500.0 + 80.0 * std::sin(c * 0.031) * std::cos(r * 0.017) + noise(rng);
  for (int k = 0; k < 300; ++k) z[rng() % g.cellCount()] = -9999.0;
  return g;
}

}  // namespace

TEST(ThreadedLoops, SlopeAndQoverTDoNotDependOnTheThreadCount) {
  const testutil::Seed seed;
  std::vector<std::vector<double>> reference;
  for (unsigned threads : {1u, 2u, 7u}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    Threads use(threads);
    Grid g = terrain(seed);
    for (int k = 0; k < 4; ++k) ASSERT_EQ(g.addField(-1), GRID_OK);
    std::vector<std::vector<double>> results;
    for (int code : {0, 4, 6}) {
      computeSlope(g, 0, 1, code, 0);
      results.emplace_back(g.data(1), g.data(1) + g.cellCount());
    }
    computeSlope(g, 0, 2, 0, 0);
    g.fill(150.0, 3);
    computeQoverT(g, 2, 3, 4, 0, 1700.0, 35.0, 0);
    results.emplace_back(g.data(4), g.data(4) + g.cellCount());
    computeQoverTCohesive(g, 2, 3, 4, 0, 1700.0, 35.0, 1.0, 2000.0, 0);
    results.emplace_back(g.data(4), g.data(4) + g.cellCount());
    if (reference.empty()) {
      reference = results;
      // One thread against the per-cell methods, cell by cell.
      for (int r = 0; r < g.nrows(); ++r)
        for (int c = 0; c < g.ncols(); ++c) {
          const double s = slope(g, c, r, 0, 4), q = qOverT(g, c, r, 2, 3, 0, 1700.0, 35.0);
          const std::size_t k = static_cast<std::size_t>(g.index(c, r));
          ASSERT_EQ(std::memcmp(&s, &reference[1][k], sizeof s), 0) << c << ", " << r;
          ASSERT_EQ(std::memcmp(&q, &reference[3][k], sizeof q), 0) << c << ", " << r;
        }
      continue;
    }
    for (std::size_t f = 0; f < results.size(); ++f)
      ASSERT_EQ(std::memcmp(results[f].data(), reference[f].data(), results[f].size() * sizeof(double)), 0)
          << "result " << f;
  }
}

TEST(ThreadedLoops, EveryTaskRunsOnceAndErrorsComeBack) {
  for (unsigned threads : {1u, 3u}) {
    Threads use(threads);
    std::vector<std::atomic<int>> runs(1000);
    parallel::forEach(runs.size(), [&](std::size_t k) { ++runs[k]; });
    for (const auto& r : runs) ASSERT_EQ(r.load(), 1);
    std::vector<int> covered(12345, 0);
    parallel::forRanges(covered.size(), 7, 100, [&](std::size_t first, std::size_t last) {
      for (std::size_t k = first; k < last; ++k) ++covered[k];
    });
    for (int c : covered) ASSERT_EQ(c, 1);
    EXPECT_THROW(parallel::forEach(50, [](std::size_t k) {
                   if (k == 17) throw std::runtime_error("task 17");
                 }),
                 std::runtime_error);
  }
  parallel::setThreadCount(1);
  EXPECT_EQ(parallel::threadCount(), 1u);
  // 0 returns to the machine's count (at least 1 where the machine does not say).
  parallel::setThreadCount(0);
  EXPECT_EQ(parallel::threadCount(), std::max(1u, std::thread::hardware_concurrency()));
}

// terrastab-ops --threads: the same files and messages for any number, and a
// number below 1 refused as a usage error.
TEST(ThreadedLoops, OpsThreadsOption) {
  testutil::TempDir dir;
  const std::string dem = dir.file("dem.asc");
  Grid g = terrain(7);
  ASSERT_EQ(g.writeGrid(dem.c_str(), 0, FORMAT_ARCINFO, 0, 0), GRID_OK);
  std::string first;
  for (const char* threads : {"1", "3"}) {
    const std::string out = dir.file(std::string("slope") + threads + ".asc");
    const auto res = testutil::run({TERRASTAB_OPS_EXE, "--threads", threads, "slope", dem, "-o", out});
    ASSERT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.err, "Reading elevation grid ...\nComputing slope ...\nWriting slope grid ...\n");
    const std::string text = testutil::readText(out);
    if (first.empty()) first = text;
    EXPECT_TRUE(text == first) << "threads " << threads;
  }
  EXPECT_EQ(testutil::run({TERRASTAB_OPS_EXE, "--threads", "0", "slope", dem, "-o", dir.file("x.asc")}).status, 2);
}
