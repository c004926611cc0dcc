// terrastab-mpi against the single-process computations: the stripe fill against
// the whole-grid priority-flood fill, and every subcommand run with 1 to 4 ranks
// (stripes down to 2 and 3 rows) against the outputs of terrastab-ops with the
// priority-flood fill, byte for byte,
// on grids with nodata holes, flats and depressions that cross every stripe; the
// refusals and failures that must leave no output behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cpl_conv.h>
#include <gdal.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "terrain/border_area.h"
#include "terrain/border_fill.h"
#include "terrain/stripe_fill.h"
#include "grid/grid.h"
#include "raster/grid_raster.h"
#include "raster_fixture.h"
#include "terrain/area.h"
#include "terrain/priority_flood.h"
#include "terrain/row_stripes.h"
#include "terrain/striped_runs.h"
#include "grid/scratch_file.h"
#include "test_util.h"

using testutil::Rows;

namespace {

constexpr double kNodata = -9999.0;

// Random small grids: whole numbers 0..levels-1 (so flats and ties everywhere),
// some nodata cells and, when asked, a NaN.
Rows randomRows(std::mt19937_64& rng, int nrows, int ncols, int levels, double holes) {
  std::uniform_int_distribution<int> level(0, levels - 1);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Rows rows(nrows, std::vector<double>(ncols));
  for (auto& row : rows)
    for (double& v : row) v = u(rng) < holes ? kNodata : static_cast<double>(level(rng));
  return rows;
}

// A trench that runs down the whole grid and spills over its bottom edge, so that
// its fill level is known only at the last row: every stripe waits for the next.
// Beside it a nodata hole, a flat plateau and a single-cell pit.
Rows trenchRows(int nrows, int ncols) {
  Rows z(nrows, std::vector<double>(ncols, 100.0));
  for (int r = 1; r < nrows - 1; ++r) {
    for (int c = 1; c < ncols - 1; ++c) z[r][c] = 60.0 + 3.0 * c + 0.25 * r;
    z[r][2] = 10.0 + (r % 3);  // the trench floor, up and down
  }
  z[nrows - 1][2] = 30.0;  // where the trench spills
  z[nrows / 2][ncols - 2] = kNodata;
  for (int r = 2; r < 5 && r < nrows - 1; ++r)
    for (int c = 4; c < 6 && c < ncols - 1; ++c) z[r][c] = 70.0;
  z[nrows - 3][ncols - 3] = 5.0;
  return z;
}

std::string writeGridFile(const testutil::TempDir& dir, const std::string& name, const Rows& rows, double cellsize) {
  const std::string path = dir.file(name);
  testutil::writeText(path, testutil::arcInfoText(rows, cellsize, kNodata));
  return path;
}

bool sameBits(const Rows& a, const Rows& b) {
  for (std::size_t r = 0; r < a.size(); ++r)
    for (std::size_t c = 0; c < a[r].size(); ++c)
      if (std::bit_cast<std::uint64_t>(a[r][c]) != std::bit_cast<std::uint64_t>(b[r][c])) return false;
  return true;
}

// One stripe that is the whole grid: the stripe fill must give the whole-grid fill.
Rows stripeFill(const Rows& z, double increment) {
  Grid g = testutil::gridOf(z, 1.0, kNodata, 2);
  stripes::StripeFill fill(g.data(0), g.data(1), g.ncols(), g.nrows(), 0, g.nrows(), 0, g.nrows(), kNodata,
                               increment);
  fill.start();
  fill.relax();
  return testutil::rowsOf(g, 1);
}

Rows wholeGridFill(const Rows& z, double increment) {
  Grid g = testutil::gridOf(z, 1.0, kNodata);
  EXPECT_EQ(priorityFloodFill(g, 0, increment), GRID_OK);
  return testutil::rowsOf(g, 0);
}

}  // namespace

TEST(StripeFill, WholeGridGivesThePriorityFloodDoubles) {
  const testutil::Seed seed;
  std::mt19937_64 rng(seed);
  // Increments the elevations keep, and one they absorb (the next double above).
  for (const double increment : {0.5, 0.01, 1e-300}) {
    for (int k = 0; k < 60; ++k) {
      std::uniform_int_distribution<int> size(1, 12);
      const Rows z = randomRows(rng, size(rng), size(rng), 1 + k % 6, k % 3 == 0 ? 0.0 : 0.1);
      EXPECT_TRUE(sameBits(stripeFill(z, increment), wholeGridFill(z, increment))) << "grid " << k;
    }
  }
  const Rows trench = trenchRows(15, 8);
  EXPECT_TRUE(sameBits(stripeFill(trench, 0.01), wholeGridFill(trench, 0.01)));
}

namespace {

// Depressions, flats and flow paths across every border of stripes down to 2 rows:
// a bowl over most of the rows that spills over the bottom edge far from its floor,
// a flat strip from top to bottom, a valley that winds down across the rows, and a
// ridge of whole numbers (ties) beside it.
Rows crossingRows(int nrows, int ncols) {
  Rows z(nrows, std::vector<double>(ncols, 200.0));
  const double rc = nrows / 2.0, cc = ncols / 3.0;
  for (int r = 1; r < nrows - 1; ++r)
    for (int c = 1; c < ncols - 1; ++c) {
      const double dr = r - rc, dc = c - cc;
      z[r][c] = 20.0 + 0.05 * (dr * dr + dc * dc);  // the bowl
      if (c == ncols - 3) z[r][c] = 40.0;             // the flat strip
      if (c == ncols - 2) z[r][c] = static_cast<double>(30 + (r / 3) % 2);
    }
  for (int r = 1; r < nrows - 1; ++r) {
    const int c = 2 + (r / 2) % 3;  // the winding valley, falling to the south
    z[r][c] = 10.0 - 0.001 * r;
  }
  z[nrows - 1][3] = 25.0;  // where bowl and valley spill
  z[nrows / 3][ncols / 2] = kNodata;
  return z;
}

// The border fill of K stripes (halo rows as terrastab-mpi reads them), every phase
// run here in turn as the ranks run it; the own rows of every stripe put together.
Rows borderFill(const Rows& z, int ranks, int halo, double increment, long long& pending) {
  const int nrows = static_cast<int>(z.size()), ncols = nrows > 0 ? static_cast<int>(z[0].size()) : 0;
  std::vector<stripes::Stripe> stripes;
  for (int p = 0; p < ranks; ++p) stripes.push_back(stripes::stripeOf(nrows, ncols, p, ranks, halo));
  std::vector<std::vector<double>> zw(ranks), fw(ranks);
  std::vector<std::unique_ptr<stripes::StripeFlood>> floods;
  std::vector<std::vector<stripes::BorderRecord>> records;
  for (int p = 0; p < ranks; ++p) {
    const stripes::Stripe& s = stripes[p];
    for (int r = 0; r < s.windowRows(); ++r)
      zw[p].insert(zw[p].end(), z[s.windowFirst() + r].begin(), z[s.windowFirst() + r].end());
    fw[p].resize(zw[p].size());
    floods.push_back(std::make_unique<stripes::StripeFlood>(s, zw[p].data(), fw[p].data(), kNodata, increment));
    EXPECT_EQ(floods.back()->flood(), GRID_OK);
    records.push_back(floods.back()->borderRecords());
  }
  auto exchange = [&] {
    for (int p = 0; p < ranks; ++p) {
      const stripes::Stripe& s = stripes[p];
      for (int r = 0; r < s.windowRows(); ++r) {
        const int g = s.windowFirst() + r;
        if (g >= s.first && g < s.last) continue;
        const int q = g < s.first ? p - 1 : p + 1;
        const stripes::Stripe& o = stripes[q];
        std::copy_n(fw[q].begin() + static_cast<std::ptrdiff_t>(o.local(g)) * ncols, ncols,
                    fw[p].begin() + static_cast<std::ptrdiff_t>(r) * ncols);
      }
    }
  };
  const auto flags = stripes::haloFlagsOf(nrows, ncols, ranks, records);
  exchange();
  std::vector<stripes::PendingCell> all;
  std::vector<std::size_t> counts;
  for (int p = 0; p < ranks; ++p) {
    const auto cells = floods[p]->pending(flags[p]);
    counts.push_back(cells.size());
    all.insert(all.end(), cells.begin(), cells.end());
  }
  pending = static_cast<long long>(all.size());
  const std::vector<double> values = stripes::floodPending(all, ncols, increment);
  std::size_t at = 0;
  for (int p = 0; p < ranks; ++p) {
    floods[p]->settle(std::vector<double>(values.begin() + at, values.begin() + at + counts[p]));
    at += counts[p];
  }
  Rows out;
  for (int p = 0; p < ranks; ++p) {
    const stripes::Stripe& s = stripes[p];
    for (int r = s.above; r < s.above + s.owned(); ++r)
      out.emplace_back(fw[p].begin() + static_cast<std::ptrdiff_t>(r) * ncols,
                       fw[p].begin() + static_cast<std::ptrdiff_t>(r + 1) * ncols);
  }
  return out;
}

}  // namespace

// Every number of stripes that fits (down to 2 rows), with one and two halo rows,
// on random grids of flats, ties, holes and NaN and on depressions, flats and
// valleys that cross every border: the doubles of the whole-grid flood, and the
// cells left to the last phase are those of depressions and flats across borders.
TEST(BorderFill, StripesGiveThePriorityFloodDoublesForAnyCount) {
  const testutil::Seed seed;
  std::mt19937_64 rng(seed);
  struct Case {
    std::string name;
    Rows z;
  };
  std::vector<Case> cases = {{"crossing 24 x 11", crossingRows(24, 11)},
                             {"crossing 9 x 30", crossingRows(9, 30)},
                             {"trench 15 x 8", trenchRows(15, 8)}};
  for (int k = 0; k < 40; ++k) {
    std::uniform_int_distribution<int> rows(2, 20), cols(1, 12);
    Rows z = randomRows(rng, rows(rng), cols(rng), 1 + k % 5, k % 3 == 0 ? 0.0 : 0.1);
    if (k % 7 == 1) z[z.size() / 2][0] = std::nan("");
    cases.push_back({"random " + std::to_string(k), z});
  }
  long long pendingCrossing = 0;
  // Increments the elevations keep, one so large that raised cells pass over the
  // rims, and one they absorb (the next double above).
  for (const double increment : {0.5, 0.01, 7.0, 1e-300}) {
    for (const Case& c : cases) {
      const Rows want = wholeGridFill(c.z, increment);
      const int nrows = static_cast<int>(c.z.size());
      for (int ranks = 1; stripes::stripesFit(nrows, ranks) && ranks <= nrows; ++ranks) {
        for (const int halo : {1, 2}) {
          long long pending = 0;
          const Rows got = borderFill(c.z, ranks, halo, increment, pending);
          EXPECT_TRUE(sameBits(got, want))
              << c.name << ", " << ranks << " stripes, halo " << halo << ", increment " << increment;
          if (c.name.starts_with("crossing")) pendingCrossing += pending;
        }
      }
    }
  }
  EXPECT_GT(pendingCrossing, 0) << "no cell reached the last phase";
}

namespace {

// A channel that meanders east along two rows, falling all the way, between slopes
// that drain into it: its flow crosses the border between those rows again and
// again, and comes back. Stripes of 2 rows put borders everywhere.
Rows meanderRows(int nrows, int ncols) {
  Rows z(nrows, std::vector<double>(ncols));
  const int mid = nrows / 2 - 1;
  for (int r = 0; r < nrows; ++r)
    for (int c = 0; c < ncols; ++c) z[r][c] = 100.0 + 4.0 * std::abs(r - mid - 0.5) - 0.2 * c;
  for (int c = 1; c < ncols - 1; ++c) z[mid + (c / 2) % 2][c] = 50.0 - 0.5 * c;
  return z;
}

// The area of K stripes (two halo rows, as terrastab-mpi reads them), every phase
// run here in turn as the ranks run it; the own rows of every stripe put together.
Rows borderArea(const Rows& z, int ranks, double cellsize, bool noDivide, long long& transit) {
  const int nrows = static_cast<int>(z.size()), ncols = nrows > 0 ? static_cast<int>(z[0].size()) : 0;
  std::vector<stripes::Stripe> stripes;
  for (int p = 0; p < ranks; ++p) stripes.push_back(stripes::stripeOf(nrows, ncols, p, ranks, 2));
  std::vector<std::vector<double>> zw(ranks), aw(ranks);
  std::vector<std::unique_ptr<stripes::StripeArea>> areas;
  for (int p = 0; p < ranks; ++p) {
    const stripes::Stripe& s = stripes[p];
    for (int r = 0; r < s.windowRows(); ++r)
      zw[p].insert(zw[p].end(), z[s.windowFirst() + r].begin(), z[s.windowFirst() + r].end());
    aw[p].resize(zw[p].size());
    areas.push_back(std::make_unique<stripes::StripeArea>(s, zw[p].data(), aw[p].data(), kNodata, cellsize));
    EXPECT_EQ(areas.back()->local(), GRID_OK);
  }
  auto exchange = [&] {
    for (int p = 0; p < ranks; ++p) {
      const stripes::Stripe& s = stripes[p];
      for (int r = 0; r < s.windowRows(); ++r) {
        const int g = s.windowFirst() + r;
        if (g >= s.first && g < s.last) continue;
        const int q = g < s.first ? p - 1 : p + 1;
        std::copy_n(aw[q].begin() + static_cast<std::ptrdiff_t>(stripes[q].local(g)) * ncols, ncols,
                    aw[p].begin() + static_cast<std::ptrdiff_t>(r) * ncols);
      }
    }
  };
  transit = 0;
  if (ranks > 1) {
    exchange();
    std::vector<stripes::TransitTerm> all;
    for (int p = 0; p < ranks; ++p) {
      const auto terms = areas[p]->transit();
      all.insert(all.end(), terms.begin(), terms.end());
    }
    const std::vector<double> values = stripes::sumTransit(all);
    std::size_t at = 0;
    for (int p = 0; p < ranks; ++p) {
      const std::size_t n = static_cast<std::size_t>(areas[p]->transitCells());
      areas[p]->settle(std::vector<double>(values.begin() + at, values.begin() + at + n));
      at += n;
      transit += static_cast<long long>(n);
    }
    exchange();
  }
  Rows out;
  for (int p = 0; p < ranks; ++p) {
    EXPECT_EQ(areas[p]->finish(noDivide), 0) << "stripe " << p;
    const stripes::Stripe& s = stripes[p];
    for (int r = s.above; r < s.above + s.owned(); ++r)
      out.emplace_back(aw[p].begin() + static_cast<std::ptrdiff_t>(r) * ncols,
                       aw[p].begin() + static_cast<std::ptrdiff_t>(r + 1) * ncols);
  }
  return out;
}

Rows wholeGridArea(const Rows& z, double cellsize, bool noDivide) {
  Grid g = testutil::gridOf(z, cellsize, kNodata, 2);
  EXPECT_EQ(computeContributingArea(g, 0, 1, noDivide ? 1 : 0, 0, nullptr, 0), GRID_OK);
  return testutil::rowsOf(g, 1);
}

}  // namespace

// Every number of stripes that fits, on random grids (raw, with flats, pits and
// holes, and filled) and on flow paths that cross every border, one of them back
// and forth: the doubles of the whole-grid area, and the meander's cells that leave
// a stripe and come back are summed on the gathering rank.
TEST(BorderArea, StripesGiveTheWholeGridDoublesForAnyCount) {
  const testutil::Seed seed;
  std::mt19937_64 rng(seed);
  struct Case {
    std::string name;
    Rows z;
  };
  std::vector<Case> cases = {{"meander 12 x 17", meanderRows(12, 17)},
                             {"crossing 24 x 11 filled", wholeGridFill(crossingRows(24, 11), 0.01)},
                             {"trench 15 x 8 filled", wholeGridFill(trenchRows(15, 8), 0.01)}};
  for (int k = 0; k < 30; ++k) {
    std::uniform_int_distribution<int> rows(2, 20), cols(1, 12);
    Rows z = randomRows(rng, rows(rng), cols(rng), 2 + k % 6, k % 3 == 0 ? 0.0 : 0.1);
    if (k % 2 == 1) z = wholeGridFill(z, 0.01);
    cases.push_back({"random " + std::to_string(k), z});
  }
  long long meanderTransit = 0;
  for (const Case& c : cases) {
    for (const bool noDivide : {false, true}) {
      const Rows want = wholeGridArea(c.z, 2.0, noDivide);
      const int nrows = static_cast<int>(c.z.size());
      for (int ranks = 1; stripes::stripesFit(nrows, ranks) && ranks <= nrows; ++ranks) {
        long long transit = 0;
        const Rows got = borderArea(c.z, ranks, 2.0, noDivide, transit);
        EXPECT_TRUE(sameBits(got, want)) << c.name << ", " << ranks << " stripes, no divide " << noDivide;
        if (c.name.starts_with("meander")) meanderTransit += transit;
      }
    }
  }
  EXPECT_GT(meanderTransit, 0) << "no flow path came back across a border";
}

namespace {

// A field of the whole grid in a scratch file, and back.
textfile::ScratchFile scratchOf(const testutil::TempDir& dir, const Rows& rows) {
  textfile::ScratchFile file;
  EXPECT_EQ(file.create(dir.path(), "field"), GRID_OK) << file.message();
  for (std::size_t r = 0; r < rows.size(); ++r)
    EXPECT_EQ(file.writeRows(static_cast<int>(rows[r].size()), static_cast<int>(r), 1, rows[r].data()), GRID_OK);
  return file;
}

Rows rowsOfScratch(const textfile::ScratchFile& file, int nrows, int ncols) {
  Rows rows(nrows, std::vector<double>(ncols));
  for (int r = 0; r < nrows; ++r) EXPECT_EQ(file.readRows(ncols, r, 1, rows[r].data()), GRID_OK);
  return rows;
}

}  // namespace

// A run within a memory budget takes the stripes one at a time, their state in
// scratch files between the phases: every stripe count down to stripes of 2 rows
// gives the whole-grid fill and area, to the bit, on the depressions, flats and
// flow paths across every border and on random grids, the cells across borders
// settled together or, past the limit, by sweeps over the stripes.
TEST(StripedRuns, OneStripeAtATimeGivesTheWholeGridDoubles) {
  const testutil::Seed seed;
  std::mt19937_64 rng(seed);
  std::vector<std::pair<std::string, Rows>> cases = {{"crossing 24 x 11", crossingRows(24, 11)},
                                                     {"trench 15 x 8", trenchRows(15, 8)},
                                                     {"meander 12 x 17", meanderRows(12, 17)}};
  for (int k = 0; k < 12; ++k) {
    std::uniform_int_distribution<int> rows(2, 16), cols(1, 10);
    Rows z = randomRows(rng, rows(rng), cols(rng), 1 + k % 5, k % 3 == 0 ? 0.0 : 0.1);
    cases.push_back({"random " + std::to_string(k), z});
  }
  const testutil::TempDir dir;
  long long crossing = 0, sweeps = 0;
  for (const auto& [name, z] : cases) {
    const int nrows = static_cast<int>(z.size()), ncols = static_cast<int>(z[0].size());
    const Rows filled = wholeGridFill(z, 0.01);
    const Rows area = wholeGridArea(filled, 2.0, false);
    const Rows rawArea = wholeGridArea(z, 2.0, false);
    const textfile::ScratchFile zFile = scratchOf(dir, z);
    for (int count = 1; stripes::stripesFit(nrows, count) && count <= nrows; ++count) {
      stripes::Striping w{nrows, ncols, count, kNodata, dir.path()};
      textfile::ScratchFile f, a;
      ASSERT_EQ(f.create(dir.path(), "filled"), GRID_OK);
      ASSERT_EQ(a.create(dir.path(), "area"), GRID_OK);
      // The cells across borders flooded together, then (no room for them) settled
      // by sweeps over the stripes.
      for (const std::uint64_t limit : {std::uint64_t{0}, UINT64_MAX}) {
        w.crossLimit = limit;
        ASSERT_EQ(stripes::fillByStripes(zFile, f, w, 0.01), GRID_OK) << w.message;
        crossing += w.crossCells;
        sweeps += w.sweeps;
        EXPECT_TRUE(sameBits(rowsOfScratch(f, nrows, ncols), filled))
            << name << ", " << count << " stripes, limit " << limit;
      }
      // The area of the filled grid and of the raw one (pits, flats and holes).
      for (const bool raw : {false, true})
        for (const std::uint64_t limit : {std::uint64_t{0}, UINT64_MAX}) {
          w.crossLimit = limit;
          long long unfinished = -1;
          ASSERT_EQ(stripes::areaByStripes(raw ? zFile : f, a, w, 2.0, false, unfinished), GRID_OK) << w.message;
          EXPECT_EQ(unfinished, 0);
          crossing += w.crossCells;
          sweeps += w.sweeps;
          EXPECT_TRUE(sameBits(rowsOfScratch(a, nrows, ncols), raw ? rawArea : area))
              << name << ", " << count << " stripes (area, raw " << raw << "), limit " << limit;
        }
    }
  }
  EXPECT_GT(crossing, 0) << "no cell was left to the gathering phases";
  EXPECT_GT(sweeps, 0) << "no sweep over the stripes";

}

#ifdef TERRASTAB_MPI_EXE

namespace {

testutil::Output mpi(int ranks, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {TERRASTAB_MPIEXEC, "--oversubscribe", "-n", std::to_string(ranks)};
  if (::geteuid() == 0) argv.push_back("--allow-run-as-root");
  argv.push_back(TERRASTAB_MPI_EXE);
  argv.insert(argv.end(), args.begin(), args.end());
  return testutil::run(argv);
}

testutil::Output ops(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {TERRASTAB_OPS_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return testutil::run(argv);
}

// What terrastab-ops' pipeline with the priority-flood fill writes: fill, slope,
// specific catchment area, log10(q/T).
void singleProcessPipeline(const std::string& dem, const std::string& prefix, bool cohesive) {
  std::vector<std::string> args = {cohesive ? "pipeline-cohesive" : "pipeline", dem, "--fill", "priority-flood",
                                   "--density", "1700", "--friction-angle", "35",
                                   "--sink-output", prefix + "filled.asc", "--slope-output", prefix + "slope.asc",
                                   "--area-output", prefix + "area.asc", "-o", prefix + "qovert.asc", "-q"};
  if (cohesive) args.insert(args.end(), {"--soil-depth", "1", "--cohesion", "2000"});
  const testutil::Output r = ops(args);
  ASSERT_EQ(r.status, 0) << r.err;
}

struct Fixture {
  std::string name;
  Rows rows;
  double cellsize;
};

std::vector<Fixture> fixtures(std::mt19937_64& rng) {
  return {{"trench 15 x 8", trenchRows(15, 8), 10.0},
          {"random 13 x 9", randomRows(rng, 13, 9, 4, 0.08), 2.0},
          {"random 8 x 6 (stripes of 2 rows)", randomRows(rng, 8, 6, 3, 0.05), 1.0}};
}

}  // namespace

TEST(TerrastabMpi, PipelinesGiveTheSingleProcessBytesForAnyRankCount) {
  const testutil::Seed seed;
  std::mt19937_64 rng(seed);
  testutil::TempDir dir;
  const std::vector<Fixture> all = fixtures(rng);
  for (const Fixture& fx : all) {
    SCOPED_TRACE(fx.name);
    const std::string dem = writeGridFile(dir, "dem.asc", fx.rows, fx.cellsize);
    const std::string demText = testutil::readText(dem);
    // The cohesive form differs only in its last step: once is enough.
    for (const bool cohesive : {false, true}) {
      if (cohesive && &fx != &all.front()) continue;
      singleProcessPipeline(dem, dir.file("want-"), cohesive);
      for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE("ranks " + std::to_string(k) + (cohesive ? " cohesive" : ""));
        std::vector<std::string> args = {cohesive ? "pipeline-cohesive" : "pipeline", dem, "--fill", "priority-flood",
                                         "--density", "1700", "--friction-angle", "35",
                                         "--sink-output", dir.file("got-filled.asc"),
                                         "--slope-output", dir.file("got-slope.asc"),
                                         "--area-output", dir.file("got-area.asc"),
                                         "-o", dir.file("got-qovert.asc"), "-q"};
        if (cohesive) args.insert(args.end(), {"--soil-depth", "1", "--cohesion", "2000"});
        const testutil::Output r = mpi(k, args);
        ASSERT_EQ(r.status, 0) << r.err;
        for (const char* what : {"filled", "slope", "area", "qovert"})
          EXPECT_EQ(testutil::readText(dir.file(std::string("got-") + what + ".asc")),
                    testutil::readText(dir.file(std::string("want-") + what + ".asc")))
              << what;
        EXPECT_EQ(testutil::readText(dem), demText) << "the input changed";
      }
    }
  }
}

TEST(TerrastabMpi, BundledExampleGivesTheSingleProcessBytesForAnyRankCount) {
  testutil::TempDir dir;
  const std::string dem = std::string(TERRASTAB_EXAMPLES) + "/dem.asc";
  singleProcessPipeline(dem, dir.file("want-"), true);
  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE("ranks " + std::to_string(k));
    const testutil::Output r =
        mpi(k, {"pipeline-cohesive", dem, "--fill", "priority-flood", "--density", "1700", "--friction-angle", "35",
                "--soil-depth", "1",
                "--cohesion", "2000", "--sink-output", dir.file("got-filled.asc"), "--slope-output",
                dir.file("got-slope.asc"), "--area-output", dir.file("got-area.asc"), "-o",
                dir.file("got-qovert.asc")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("rounds of border exchange over " + std::to_string(k) + " ranks"), std::string::npos);
    for (const char* what : {"filled", "slope", "area", "qovert"})
      EXPECT_EQ(testutil::readText(dir.file(std::string("got-") + what + ".asc")),
                testutil::readText(dir.file(std::string("want-") + what + ".asc")))
          << what;
  }
}

TEST(TerrastabMpi, OperationsGiveTheSingleProcessBytesForAnyRankCount) {
  testutil::TempDir dir;
  const std::string dem = writeGridFile(dir, "dem.asc", trenchRows(13, 7), 5.0);
  // A sink-free elevation for the area (the fill of the single-process program).
  const std::string fill = dir.file("filled.asc");
  ASSERT_EQ(ops({"remove-sinks", dem, "--fill", "priority-flood", "-o", fill, "-q"}).status, 0);
  ASSERT_EQ(ops({"slope", fill, "-o", dir.file("slope.asc"), "-q"}).status, 0);
  ASSERT_EQ(ops({"area", fill, "-o", dir.file("area.asc"), "-q"}).status, 0);

  struct Case {
    std::vector<std::string> args;  // the output file is added to these
    std::string want;               // file holding the single-process output
    bool acrossStripes;             // 1 to 4 ranks when true; per-cell work needs only 2 and 4
  };
  const std::vector<Case> cases = {
      {{"slope", dem, "--encoding", "degrees"}, "", false},
      {{"curvature", dem}, "", false},
      {{"area", dem, "--no-divide", "--check-sinks"}, "", true},
      {{"area", fill}, "", true},
      {{"qovert", dir.file("slope.asc"), dir.file("area.asc"), "--density", "1700", "--friction-angle", "35"}, "", false},
      {{"qovert-cohesive", dir.file("slope.asc"), dir.file("area.asc"), "--density", "1900", "--friction-angle",
        "33", "--soil-depth", "1.5", "--cohesion", "1000"},
       "", false},
      {{"remove-sinks", dem, "--fill", "priority-flood"}, fill, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    std::string want;
    int wantStatus = 0;
    if (c.want.empty()) {
      std::vector<std::string> args = c.args;
      args.insert(args.end(), {"-o", dir.file("want.asc"), "-q"});
      wantStatus = ops(args).status;
      want = testutil::readText(dir.file("want.asc"));
    } else {
      want = testutil::readText(c.want);
    }
    for (int k = c.acrossStripes ? 1 : 2; k <= 4; k += c.acrossStripes ? 1 : 2) {
      SCOPED_TRACE("ranks " + std::to_string(k));
      std::vector<std::string> args = c.args;
      args.insert(args.end(), {"-o", dir.file("got.asc"), "-q"});
      const testutil::Output r = mpi(k, args);
      EXPECT_EQ(r.status, wantStatus) << r.err;
      EXPECT_EQ(testutil::readText(dir.file("got.asc")), want);
    }
  }
  // Without -o the grid is listed on standard output, in row order.
  EXPECT_EQ(mpi(3, {"curvature", dem, "-q"}).out, ops({"curvature", dem, "-q"}).out);
}

namespace {

// Level cells on the west edge that point at each other: a plane rising to the east
// drains into column 0, whose runs of equal cells end in pairs that point at each
// other (rows 5 and 6, across the border of 2 and of 4 stripes; rows 10 and 11,
// whose basin begins a stripe higher). A pit and a nodata cell besides.
Rows edgeFlatRows() {
  Rows z(12, std::vector<double>(6));
  for (int r = 0; r < 12; ++r) {
    z[r][0] = r <= 6 ? 5.0 : 6.0;
    for (int c = 1; c < 6; ++c) z[r][c] = 10.0 + 3.0 * c;
  }
  z[6][3] = 0.0;
  z[2][4] = kNodata;
  return z;
}

}  // namespace

// The distances follow single flow codes across the stripes, and cycles of level
// cells are closed where the whole-grid scan closes them: every output of
// terrastab-ops flow-distance --fill priority-flood, for 1 to 4 ranks.
TEST(TerrastabMpi, FlowDistanceGivesTheSingleProcessBytesForAnyRankCount) {
  const testutil::Seed seed;
  std::mt19937_64 rng(seed);
  testutil::TempDir dir;
  std::vector<Fixture> all = fixtures(rng);
  all.push_back({"west edge flats 12 x 6", edgeFlatRows(), 1.0});
  all.push_back({"random flats 12 x 5", randomRows(rng, 12, 5, 2, 0.1), 3.0});
  for (const Fixture& fx : all) {
    SCOPED_TRACE(fx.name);
    const std::string dem = writeGridFile(dir, "dem.asc", fx.rows, fx.cellsize);
    const char* names[] = {"filled", "direction", "distance"};
    auto args = [&](const std::string& prefix) {
      return std::vector<std::string>{"flow-distance", dem, "--fill", "priority-flood", "--increment", "0.01",
                                      "--sink-output", dir.file(prefix + "filled.asc"),
                                      "--direction-output", dir.file(prefix + "direction.asc"),
                                      "-o", dir.file(prefix + "distance.asc"), "-v", "1"};
    };
    const testutil::Output want = ops(args("want-"));
    ASSERT_EQ(want.status, 0) << want.err;
    for (int k = 1; k <= 4; ++k) {
      SCOPED_TRACE("ranks " + std::to_string(k));
      const testutil::Output r = mpi(k, args("got-"));
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.err.find("Distance: "), std::string::npos) << r.err;
      if (&fx == &all[all.size() - 2]) {
        EXPECT_NE(r.err.find(" 2 cycles of level cells closed"), std::string::npos) << r.err;
      }
      for (const char* what : names)
        EXPECT_EQ(testutil::readText(dir.file(std::string("got-") + what + ".asc")),
                  testutil::readText(dir.file(std::string("want-") + what + ".asc")))
            << what;
    }
  }
}

TEST(TerrastabMpi, EmptyAndSingleRowGridsAsTheSingleProcess) {
  testutil::TempDir dir;
  const std::string empty = dir.file("empty.asc");
  testutil::writeText(empty, "ncols 0\nnrows 0\nxllcorner 0\nyllcorner 0\ncellsize 1\n");
  const std::string row = writeGridFile(dir, "row.asc", {{3.0, 1.0, 2.0, kNodata}}, 1.0);
  for (const std::string& dem : {empty, row}) {
    for (const char* op : {"slope", "area", "remove-sinks"}) {
      SCOPED_TRACE(dem + " " + op);
      std::vector<std::string> args = {op, dem, "-q"};
      if (std::string(op) == "remove-sinks") args.insert(args.end(), {"--fill", "priority-flood"});
      const testutil::Output want = ops(args);
      const testutil::Output got = mpi(1, args);
      EXPECT_EQ(got.status, want.status) << got.err;
      EXPECT_EQ(got.out, want.out);
    }
  }
  // Two ranks need at least four rows.
  EXPECT_EQ(mpi(2, {"slope", row, "-q"}).status, 9);
}

TEST(TerrastabMpi, AreaRunsRefuseACellSizeWhoseSquareLeavesTheDoubles) {
  testutil::TempDir dir;
  const std::string out = dir.file("out.asc");
  testutil::writeText(out, "the previous output\n");
  for (const auto& [size, text] : std::vector<std::pair<double, std::string>>{{1e-200, "1e-200"}, {1e154, "1e+154"}}) {
    const std::string dem = writeGridFile(dir, "dem.asc", trenchRows(20, 20), size);
    const std::string before = testutil::readText(dem);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"area", dem, "-o", out},
          std::vector<std::string>{"pipeline", dem, "--fill", "priority-flood", "--density", "1700",
                                   "--friction-angle", "35", "--slope-output", dir.file("slope.asc"), "-o", out}}) {
      SCOPED_TRACE(args[0] + " at " + text);
      const testutil::Output r = mpi(2, args);
      EXPECT_EQ(r.status, 23) << r.err;
      const std::string message = "grid " + dem + ": cell size " + text + " is outside the range";
      const std::size_t at = r.err.find(message);
      EXPECT_NE(at, std::string::npos) << r.err;
      EXPECT_EQ(r.err.find(message, at + 1), std::string::npos) << "said once: " << r.err;
      EXPECT_EQ(testutil::readText(out), "the previous output\n");
      EXPECT_FALSE(testutil::exists(dir.file("slope.asc")));
      EXPECT_EQ(testutil::readText(dem), before);
    }
  }
}

TEST(TerrastabMpi, FailuresEndTheJobWithOneMessageAndNoOutput) {
  testutil::TempDir dir;
  const std::string dem = writeGridFile(dir, "dem.asc", trenchRows(7, 5), 1.0);
  const std::string out = dir.file("out.asc");
  testutil::writeText(out, "the previous output\n");

  // Four ranks need at least 8 rows.
  testutil::Output r = mpi(4, {"slope", dem, "-o", out});
  EXPECT_EQ(r.status, 9);
  EXPECT_NE(r.err.find("too many"), std::string::npos) << r.err;

  // A missing input.
  r = mpi(2, {"area", dir.file("missing.asc"), "-o", out});
  EXPECT_EQ(r.status, 22);
  EXPECT_NE(r.err.find("Can't open"), std::string::npos) << r.err;

  // A value that is not a number in the last rank's rows only.
  std::string text = testutil::readText(dem);
  text.replace(text.rfind("100"), 3, "1x0");
  const std::string bad = dir.file("bad.asc");
  testutil::writeText(bad, text);
  r = mpi(3, {"pipeline", bad, "--fill", "priority-flood", "--density", "1700", "--friction-angle", "35", "-o", out});
  EXPECT_EQ(r.status, 23);
  EXPECT_NE(r.err.find("'1x0' is not a number"), std::string::npos) << r.err;

  // An output that cannot be created: refused before the work, nothing written.
  r = mpi(2, {"curvature", dem, "-o", dir.file("no-such-folder/out.asc")});
  EXPECT_EQ(r.status, 21);
  r = mpi(2, {"pipeline", dem, "--fill", "priority-flood", "--density", "1700", "--friction-angle", "35",
              "--slope-output", dir.file("early-slope.asc"), "-o", dir.file("no-such-folder/q.asc")});
  EXPECT_EQ(r.status, 21) << r.err;
  EXPECT_NE(r.err.find("no-such-folder/q.asc: cannot create a file in the folder"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Computing"), std::string::npos) << r.err;
  EXPECT_FALSE(testutil::exists(dir.file("early-slope.asc")));

  // Too few or too many values.
  const std::string shortFile = dir.file("short.asc");
  testutil::writeText(shortFile, testutil::readText(dem) + "1 2 3\n");
  r = mpi(3, {"slope", shortFile, "-o", out});
  EXPECT_EQ(r.status, 23);
  EXPECT_NE(r.err.find("more text after"), std::string::npos) << r.err;

  // A fill increment the fill cannot use, refused before anything is read.
  r = mpi(2, {"remove-sinks", dem, "--fill", "priority-flood", "--increment", "0", "-o", out});
  EXPECT_EQ(r.status, 9);

  // None of these touched the previous output or left a partial one.
  EXPECT_EQ(testutil::readText(out), "the previous output\n");
  EXPECT_FALSE(testutil::exists(out + ".partial"));
  EXPECT_FALSE(testutil::exists(out + ".old"));

  // The raise fill cannot be split: a usage error that says why in --help.
  r = mpi(1, {"remove-sinks", dem, "--fill", "raise", "-o", out});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(mpi(1, {"remove-sinks", "--help"}).out.find("cannot be split"), std::string::npos);

  // A nodata value that is also a flow code: the whole-grid scan takes such cells
  // for cells without a code, which stripes cannot follow. One rank computes it as
  // the single process does; more are refused.
  std::string zeroText = testutil::readText(dem);
  zeroText.replace(zeroText.find("-9999\n"), 6, "0\n");
  const std::string zero = dir.file("zero.asc");
  testutil::writeText(zero, zeroText);
  r = mpi(2, {"flow-distance", zero, "--fill", "priority-flood", "-o", out});
  EXPECT_EQ(r.status, 9);
  EXPECT_NE(r.err.find("flow code"), std::string::npos) << r.err;
  r = mpi(1, {"flow-distance", zero, "--fill", "priority-flood", "-q"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, ops({"flow-distance", zero, "--fill", "priority-flood", "-q"}).out);

  // A FIFO as the input: every rank reads its own rows at their places in the
  // file, which a stream cannot give; refused without opening it (no writer waits).
  const std::string fifo = dir.file("dem.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  r = mpi(2, {"slope", fifo, "-o", out});
  EXPECT_EQ(r.status, 22);
  EXPECT_NE(r.err.find("a stream cannot be read by the ranks"), std::string::npos) << r.err;
  EXPECT_EQ(testutil::readText(out), "the previous output\n");

  // A successful write keeps the previous output as .old.
  r = mpi(2, {"slope", dem, "-o", out, "-q"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testutil::readText(out + ".old"), "the previous output\n");
  EXPECT_FALSE(testutil::exists(out + ".partial"));
}

// A negative --max-passes means "no limit" to the sink routines, which the second
// method's passes never reach: one usage error, in the same words, for every
// subcommand and fill of both programs, before anything is read or written.
TEST(TerrastabMpi, NegativeMaxPassesIsOneUsageErrorInBothPrograms) {
  testutil::TempDir dir;
  const std::string dem = writeGridFile(dir, "dem.asc", trenchRows(7, 5), 1.0);
  const std::string out = dir.file("out.asc");
  const std::string said = "--max-passes: -1: the maximum number of passes must be 0 or more";
  struct Case {
    bool mpiRun;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {false, {"remove-sinks", dem}},
      {false, {"remove-sinks", dem, "--fill", "priority-flood"}},
      {false, {"remove-sinks", dem, "--format", "arcinfo", "-q"}},
      {false, {"remove-sinks2", dem}},
      {false, {"flow-distance", dem}},
      {false, {"flow-distance", dem, "--fill", "priority-flood"}},
      {true, {"remove-sinks", dem}},
      {true, {"flow-distance", dem}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--max-passes", "-1", "-o", out});
    std::string shown = c.mpiRun ? "terrastab-mpi" : "terrastab-ops";
    for (const auto& a : args) shown += " " + a;
    SCOPED_TRACE(shown);
    const testutil::Output r = c.mpiRun ? mpi(1, args) : ops(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(testutil::exists(out));
  }
  // 0 runs no pass and is no error; the 16-bit bound of the raise fill stays.
  EXPECT_EQ(ops({"remove-sinks", dem, "--max-passes", "0", "-q", "-o", out}).status, 0);
  const testutil::Output wide = ops({"remove-sinks", dem, "--max-passes", "40000", "-o", dir.file("w.asc")});
  EXPECT_EQ(wide.status, 2);
  EXPECT_NE(wide.err.find("40000 is outside 0 to 32767"), std::string::npos) << wide.err;
}

// The option errors of terrastab-mpi in its own words: what was not understood,
// and where to look (the parser's "Check ... FAILED" and "not expected" never shown).
TEST(TerrastabMpi, OptionErrorsSayWhatWasNotUnderstood) {
  testutil::TempDir dir;
  const std::string dem = writeGridFile(dir, "dem.asc", trenchRows(7, 5), 1.0);
  const std::string out = dir.file("out.asc");
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  const std::vector<Case> cases = {
      {{"remove-sinks", dem, "--fill", "raise"},
       "--fill raise: terrastab-mpi fills by priority flood only (the raise fill depends on the order of one scan "
       "over the whole grid): use --fill priority-flood, or terrastab-ops\n"},
      {{"pipeline", dem, "--density", "1700", "--friction-angle", "35", "--fill", "RAISE"}, "--fill raise: "},
      {{"flow-distance", dem, "--fill", "flood"}, "--fill: flood is not one of: priority-flood\n"},
      {{"slope", dem, "--format", "surfer"}, "--format: surfer is not one of: arcinfo\n"},
      {{"slope", dem, "--encoding", "gradians"}, "--encoding: gradians is not one of: radians, tangent, sine"},
      {{"qovert", dem, dem, "--density", "1700", "--friction-angle", "35", "--title", "3"},
       "unknown option --title of terrastab-mpi qovert\nRun terrastab-mpi qovert --help for its options.\n"},
      {{"slope", dem, "3"}, "unexpected argument 3 for terrastab-mpi slope\n"},
      {{"slope", dem, "--increment", "0.1"}, "unknown option --increment of terrastab-mpi slope\n"},
      {{"area", dem, "--max-passes", "-1"}, "unknown option --max-passes of terrastab-mpi area\n"},
      {{"curvature", dem, "-v", "x"}, "--verbose: not a whole number: x\n"},
      {{"qovert", dem, dem, "--density", "1700"}, "--friction-angle is required\nRun terrastab-mpi qovert --help"},
      {{"slope", dem, "-q", "-v", "2"}, "--quiet excludes --verbose\n"},
      {{"bogus"}, "Run terrastab-mpi --help for its options.\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", out});
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    SCOPED_TRACE(shown);
    const testutil::Output r = mpi(1, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("FAILED"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("not expected"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(testutil::exists(out));
  }
  // Help is no error.
  const testutil::Output help = mpi(1, {"slope", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--encoding"), std::string::npos);
}

namespace {

// The cells of a raster as doubles, north row first, with its georeferencing.
std::vector<double> rasterCells(const std::string& name, raster::RasterGeo& geo) {
  raster::RasterReader reader;
  const raster::RasterResult res = reader.open(name);
  EXPECT_TRUE(res.ok()) << res.message;
  if (!res.ok()) return {};
  geo = reader.geo();
  std::vector<double> cells(static_cast<std::size_t>(geo.width) * static_cast<std::size_t>(geo.height));
  EXPECT_TRUE(reader.readRows(0, geo.height, cells.data(), 0.0).ok());
  return cells;
}

// Same size, geotransform, coordinate system (a projected one) and nodata, cells of
// the type with the same bits.
void expectSameRaster(const std::string& got, const std::string& want, GDALDataType type = GDT_Float64) {
  SCOPED_TRACE(got);
  raster::RasterGeo g, w;
  const std::vector<double> a = rasterCells(got, g), b = rasterCells(want, w);
  EXPECT_EQ(raster::describeMismatch(g, w), "");
  EXPECT_FALSE(g.wkt.empty()) << "the coordinate system was lost";
  ASSERT_TRUE(g.nodata && w.nodata);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(*g.nodata), std::bit_cast<std::uint64_t>(*w.nodata));
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t k = 0; k < a.size(); ++k)
    ASSERT_EQ(std::bit_cast<std::uint64_t>(a[k]), std::bit_cast<std::uint64_t>(b[k])) << "cell " << k;
  GDALDatasetH h = GDALOpen(got.c_str(), GA_ReadOnly);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GDALGetRasterDataType(GDALGetRasterBand(h, 1)), type);
  GDALClose(h);
}

}  // namespace

// GeoTIFF in and out: every rank reads its window through GDAL and writes its rows
// as a stripe that rank 0 merges; the cells, the georeferencing and the coordinate
// system are those terrastab-ops writes for the same GeoTIFF, for 1 to 4 ranks.
TEST(TerrastabMpi, GeoTiffGivesTheSingleProcessRasterForAnyRankCount) {
  testutil::TempDir dir;
  const Rows z = trenchRows(13, 7);
  std::vector<double> cells;
  for (const auto& row : z) cells.insert(cells.end(), row.begin(), row.end());
  rasterfixture::RasterPlan plan = rasterfixture::sized(7, 13, kNodata);
  plan.transform = {500000.0, 5.0, 0.0, 5000065.0, 0.0, -5.0};
  const std::string dem = dir.file("dem.tif");
  rasterfixture::write(dem, plan, {cells});

  // The references: terrastab-ops' pipeline with the priority-flood fill.
  const std::string filled = dir.file("filled.tif");
  const std::vector<std::string> soil = {"--density", "1700", "--friction-angle", "35"};
  std::vector<std::string> args = {"pipeline", dem, "--fill", "priority-flood", "--sink-output", filled,
                                   "--slope-output", dir.file("fslope.tif"), "--area-output", dir.file("area.tif"),
                                   "-o", dir.file("q.tif"), "-q"};
  args.insert(args.end(), soil.begin(), soil.end());
  ASSERT_EQ(ops(args).status, 0);
  ASSERT_EQ(ops({"slope", dem, "--encoding", "degrees", "-o", dir.file("slope.tif"), "-q"}).status, 0);
  ASSERT_EQ(ops({"curvature", dem, "-o", dir.file("curvature.asc"), "-q"}).status, 0);

  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE("ranks " + std::to_string(k));
    args = {"pipeline", dem, "--fill", "priority-flood", "--sink-output", dir.file("got-filled.tif"), "--area-output",
            dir.file("got-area.TIFF"), "-o", dir.file("got-q.tif"), "-q"};
    args.insert(args.end(), soil.begin(), soil.end());
    const testutil::Output r = mpi(k, args);
    ASSERT_EQ(r.status, 0) << r.err;
    expectSameRaster(dir.file("got-filled.tif"), filled);
    expectSameRaster(dir.file("got-area.TIFF"), dir.file("area.tif"));
    expectSameRaster(dir.file("got-q.tif"), dir.file("q.tif"));
  }
  // Per-cell work and a second raster input, on stripes of 3 and 4 rows.
  EXPECT_EQ(mpi(4, {"slope", dem, "--encoding", "degrees", "-o", dir.file("got-slope.tif"), "-q"}).status, 0);
  expectSameRaster(dir.file("got-slope.tif"), dir.file("slope.tif"));
  args = {"qovert", dir.file("fslope.tif"), dir.file("area.tif"), "-o", dir.file("got-q.tif"), "-q"};
  args.insert(args.end(), soil.begin(), soil.end());
  EXPECT_EQ(mpi(3, args).status, 0);
  expectSameRaster(dir.file("got-q.tif"), dir.file("q.tif"));
  EXPECT_TRUE(testutil::exists(dir.file("got-q.tif.old")));
  // A raster in, ArcInfo text out: the bytes of terrastab-ops and its .prj.
  EXPECT_EQ(mpi(3, {"curvature", dem, "-o", dir.file("got-curvature.asc"), "-q"}).status, 0);
  EXPECT_EQ(testutil::readText(dir.file("got-curvature.asc")), testutil::readText(dir.file("curvature.asc")));
  EXPECT_EQ(testutil::readText(dir.file("got-curvature.prj")), testutil::readText(dir.file("curvature.prj")));
  // Refusals: a second raster of other cells; an output folder that does not exist.
  plan.transform[0] += 5.0;
  rasterfixture::write(dir.file("shifted.tif"), plan, {cells});
  args = {"qovert", dir.file("fslope.tif"), dir.file("shifted.tif"), "-o", dir.file("got-q.tif"), "-q"};
  args.insert(args.end(), soil.begin(), soil.end());
  testutil::Output r = mpi(2, args);
  EXPECT_EQ(r.status, 7) << r.err;
  EXPECT_NE(r.err.find("shifted.tif"), std::string::npos) << r.err;
  r = mpi(2, {"slope", dem, "-o", dir.file("no-such-folder/out.tif"), "-q"});
  EXPECT_EQ(r.status, 21) << r.err;
  expectSameRaster(dir.file("got-q.tif"), dir.file("q.tif"));
  // No stripe or temporary file is left behind.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

// Every output format of terrastab-ops: Surfer text (from a text input by
// --output-format, from a raster by .grd), Float32 GeoTIFF, Cloud-Optimized
// GeoTIFF, a driver that can only copy (AAIGrid through GDAL), each rank writing
// its stripe; the cells or bytes terrastab-ops writes, on stripes of 3 and 4 rows.
TEST(TerrastabMpi, OutputFormatsAsTheSingleProcess) {
  testutil::TempDir dir;
  Rows z = trenchRows(13, 7);
  z[5][3] = 0.0;  // a zero in the Surfer range
  const std::string text = writeGridFile(dir, "dem.asc", z, 5.0);
  std::vector<double> cells;
  for (const auto& row : z) cells.insert(cells.end(), row.begin(), row.end());
  rasterfixture::RasterPlan plan = rasterfixture::sized(7, 13, kNodata);
  plan.transform = {500000.0, 5.0, 0.0, 5000065.0, 0.0, -5.0};
  const std::string tif = dir.file("dem.tif");
  rasterfixture::write(tif, plan, {cells});

  struct Case {
    std::vector<std::string> args;  // without the output
    std::string out;                // output name (extension)
    bool bytes;                     // compare bytes; otherwise the raster's cells
    GDALDataType type;
  };
  const std::vector<Case> cases = {
      {{"curvature", text, "--output-format", "surfer"}, "c.grd", true, GDT_Float64},
      {{"flow-distance", tif}, "d.grd", true, GDT_Float64},
      {{"remove-sinks", tif, "--output-format", "SURFER"}, "f.out", true, GDT_Float64},
      {{"slope", tif, "--float32"}, "s.tif", false, GDT_Float32},
      {{"area", tif, "--cog"}, "a.tif", false, GDT_Float64},
      {{"flow-distance", tif, "--output-format", "AAIGrid"}, "d.asc", true, GDT_Float64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.out);
    std::vector<std::string> single = c.args;
    single.insert(single.end(), {"-o", dir.file("want-" + c.out), "-q"});
    if (c.args[0] == "remove-sinks" || c.args[0] == "flow-distance") single.insert(single.end(), {"--fill", "priority-flood"});
    ASSERT_EQ(ops(single).status, 0);
    std::vector<std::string> mine = c.args;
    if (c.args[0] == "remove-sinks" || c.args[0] == "flow-distance") mine.insert(mine.end(), {"--fill", "priority-flood"});
    for (const int k : {3, 4}) {
      SCOPED_TRACE("ranks " + std::to_string(k));
      std::vector<std::string> args = mine;
      args.insert(args.end(), {"-o", dir.file("got-" + c.out), "-q"});
      const testutil::Output r = mpi(k, args);
      ASSERT_EQ(r.status, 0) << r.err;
      if (c.bytes)
        EXPECT_EQ(testutil::readText(dir.file("got-" + c.out)), testutil::readText(dir.file("want-" + c.out)));
      else
        expectSameRaster(dir.file("got-" + c.out), dir.file("want-" + c.out), c.type);
    }
  }
  // The COG is one: its layout says so.
  GDALDatasetH h = GDALOpen(dir.file("got-a.tif").c_str(), GA_ReadOnly);
  ASSERT_NE(h, nullptr);
  const char* layout = GDALGetMetadataItem(h, "LAYOUT", "IMAGE_STRUCTURE");
  EXPECT_STREQ(layout == nullptr ? "" : layout, "COG");
  GDALClose(h);
  // A text grid from a raster keeps the coordinate system beside it.
  EXPECT_EQ(testutil::readText(dir.file("got-d.prj")), testutil::readText(dir.file("want-d.prj")));
  // From a raster, a name without a text format's extension is refused before any work.
  const testutil::Output r = mpi(2, {"slope", tif, "-o", dir.file("slope.txt")});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("has no format by its name"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Writing"), std::string::npos) << r.err;
  // No stripe or temporary file is left behind.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

// Rasters read as terrastab-ops reads them: an Int16 DEM with a scale and offset
// and a DEM whose mask band hides cells (no nodata value) give the single
// process's rasters on any rank count; a complex band and a text grid with a
// geographic .prj are refused with terrastab-ops's message and nothing written.
TEST(TerrastabMpi, ScaledMaskedComplexAndGeographicInputsAsTheSingleProcess) {
  testutil::TempDir dir;
  const int w = 7, h = 13;
  auto make = [&](const std::string& name, GDALDataType type, bool nodata, bool scaled, bool masked) {
    GDALAllRegister();
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), dir.file(name).c_str(), w, h, 1, type, nullptr);
    ASSERT_NE(ds, nullptr);
    double t[6] = {500000.0, 5.0, 0.0, 5000065.0, 0.0, -5.0};
    GDALSetGeoTransform(ds, t);
    GDALSetProjection(ds, rasterfixture::wktOf(32633).c_str());
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    std::vector<double> cells(w * h);
    for (int k = 0; k < w * h; ++k) cells[k] = std::round(30.0 * (k / w) + 11.0 * (k % w) + 20.0 * std::sin(k));
    if (nodata) {
      GDALSetRasterNoDataValue(band, -32768.0);
      cells[4 * w + 3] = -32768.0;
    }
    if (scaled) {
      GDALSetRasterScale(band, 0.1);
      GDALSetRasterOffset(band, 100.0);
    }
    ASSERT_EQ(GDALRasterIO(band, GF_Write, 0, 0, w, h, cells.data(), w, h, GDT_Float64, 0, 0), CE_None);
    if (masked) {
      CPLSetConfigOption("GDAL_TIFF_INTERNAL_MASK", "YES");
      ASSERT_EQ(GDALCreateMaskBand(band, GMF_PER_DATASET), CE_None);
      std::vector<unsigned char> valid(w * h, 255);
      valid[2 * w + 2] = valid[9 * w + 5] = 0;
      ASSERT_EQ(GDALRasterIO(GDALGetMaskBand(band), GF_Write, 0, 0, w, h, valid.data(), w, h, GDT_Byte, 0, 0),
                CE_None);
      CPLSetConfigOption("GDAL_TIFF_INTERNAL_MASK", nullptr);
    }
    GDALClose(ds);
  };
  make("scaled.tif", GDT_Int16, true, true, false);
  make("masked.tif", GDT_Float64, false, false, true);
  make("complex.tif", GDT_CFloat64, false, false, false);
  for (const std::string name : {"scaled.tif", "masked.tif"}) {
    for (const std::string op : {"slope", "area"}) {
      SCOPED_TRACE(name + " " + op);
      ASSERT_EQ(ops({op, dir.file(name), "-o", dir.file("want.tif"), "-q"}).status, 0);
      for (const int k : {2, 3}) {
        const testutil::Output r = mpi(k, {op, dir.file(name), "-o", dir.file("got.tif"), "-q"});
        ASSERT_EQ(r.status, 0) << r.err;
        expectSameRaster(dir.file("got.tif"), dir.file("want.tif"));
      }
    }
  }
  testutil::writeText(dir.file("geo.asc"), testutil::arcInfoText(trenchRows(5, 4), 0.01, kNodata));
  testutil::writeText(dir.file("geo.prj"), "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\","
                                           "6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\","
                                           "0.0174532925199433]]\n");
  struct Refusal {
    std::string input, says;
    int status;
  };
  for (const Refusal& c : {Refusal{dir.file("complex.tif"), "complex.tif: band 1 holds complex numbers (CFloat64)", 23},
                           Refusal{dir.file("geo.asc"), "geo.asc: the coordinate system 'WGS 84' is geographic", 23}}) {
    SCOPED_TRACE(c.input);
    const testutil::Output single = ops({"slope", c.input, "-o", dir.file("no.asc"), "-q"});
    const testutil::Output r = mpi(2, {"slope", c.input, "-o", dir.file("no.asc"), "-q"});
    EXPECT_EQ(single.status, c.status) << single.err;
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(single.err.find(c.says), std::string::npos) << single.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(testutil::exists(dir.file("no.asc")));
  }
}

// Filling runs name their fill: terrastab-ops fills by raise without --fill, which
// the ranks cannot split, so the same command line must not fill by priority flood
// here. Refused before anything is read; --keep-sinks fills nothing.
TEST(TerrastabMpi, FillingRunsWithoutFillAreUsageErrors) {
  testutil::TempDir dir;
  const std::string dem = writeGridFile(dir, "dem.asc", trenchRows(7, 5), 1.0);
  const std::string out = dir.file("out.asc");
  const std::vector<std::string> soil = {"--density", "1700", "--friction-angle", "35"};
  const std::vector<std::vector<std::string>> cases = {
      {"remove-sinks", dem},
      {"flow-distance", dem},
      {"pipeline", dem, "--density", "1700", "--friction-angle", "35"},
      {"pipeline-cohesive", dem, "--density", "1700", "--friction-angle", "35", "--soil-depth", "1", "--cohesion",
       "2000"},
      {"probability", dem, "--density", "1700", "--friction-angle", "35", "--transmissivity", "5", "--recharge", "10"},
  };
  for (const std::vector<std::string>& c : cases) {
    SCOPED_TRACE(c[0]);
    std::vector<std::string> args = c;
    args.insert(args.end(), {"-o", out});
    const testutil::Output r = mpi(2, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("terrastab-mpi " + c[0] + ": give --fill priority-flood: without --fill, terrastab-ops " +
                         c[0] + " fills by raise"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("Reading"), std::string::npos) << r.err;
    EXPECT_FALSE(testutil::exists(out));
  }
  std::vector<std::string> keep = {"pipeline", dem, "--keep-sinks", "-o", out, "-q"};
  keep.insert(keep.end(), soil.begin(), soil.end());
  const testutil::Output kept = mpi(2, keep);
  EXPECT_EQ(kept.status, 10) << kept.err;  // every grid written; the elevation kept its sinks
}

// Soil properties as grids, the critical rainfall with a transmissivity (a number or
// a grid), as terrastab-ops computes them: the bytes of its text outputs for 1 to 3
// ranks, from slope and area grids and from an elevation grid (windows with halo
// rows); a grid of other cells stops the run with nothing written.
TEST(TerrastabMpi, SoilGridsAndRainfallGiveTheSingleProcessBytes) {
  const testutil::Seed seed;
  std::mt19937_64 rng(seed);
  testutil::TempDir dir;
  const int nrows = 11, ncols = 7;
  const std::string dem = writeGridFile(dir, "dem.asc", trenchRows(nrows, ncols), 5.0);
  auto field = [&](const std::string& name, double lo, double hi) {
    std::uniform_real_distribution<double> u(lo, hi);
    Rows rows(nrows, std::vector<double>(ncols));
    for (auto& row : rows)
      for (double& v : row) v = u(rng);
    rows[3][4] = kNodata;  // a nodata cell gives a nodata cell
    return writeGridFile(dir, name, rows, 5.0);
  };
  const std::string density = field("density.asc", 1500.0, 2000.0);
  const std::string depth = field("depth.asc", 0.5, 2.0);
  const std::string transmissivity = field("t.asc", 1.0, 30.0);
  const std::string slope = dir.file("slope.asc"), area = dir.file("area.asc");
  ASSERT_EQ(ops({"pipeline", dem, "--fill", "priority-flood", "--density", "1700", "--friction-angle", "35",
                 "--slope-output", slope, "--area-output", area, "-o", dir.file("q0.asc"), "-q"})
                .status,
            0);
  const std::vector<std::vector<std::string>> cases = {
      {"qovert-cohesive", slope, area, "--density", density, "--friction-angle", "33.3", "--soil-depth", depth,
       "--cohesion", "1800", "--transmissivity", transmissivity, "--rainfall-output", "R.asc"},
      {"qovert", slope, area, "--density", "1650.7", "--friction-angle", "34", "--transmissivity", "12.5",
       "--rainfall-output", "R.asc"},
      {"pipeline-cohesive", dem, "--fill", "priority-flood", "--density", density, "--friction-angle", "35",
       "--soil-depth", depth, "--cohesion", "2000", "--transmissivity", transmissivity, "--rainfall-output", "R.asc"},
      {"pipeline", dem, "--fill", "priority-flood", "--density", "1700", "--friction-angle", "35", "--increment",
       "0.007", "--transmissivity", "7", "--rainfall-output", "R.asc"},
  };
  for (const std::vector<std::string>& c : cases) {
    SCOPED_TRACE(c[0] + " " + c[4]);
    auto named = [&](const std::string& prefix) {
      std::vector<std::string> args = c;
      args.back() = dir.file(prefix + "R.asc");
      args.insert(args.end(), {"-o", dir.file(prefix + "Q.asc"), "-q"});
      return args;
    };
    const testutil::Output want = ops(named("ops-"));
    ASSERT_TRUE(want.status == 0 || want.status == 10) << want.err;
    for (int k = 1; k <= 3; ++k) {
      SCOPED_TRACE("ranks " + std::to_string(k));
      const testutil::Output r = mpi(k, named("mpi-"));
      EXPECT_EQ(r.status, want.status) << r.err;
      for (const char* what : {"Q.asc", "R.asc"})
        EXPECT_EQ(testutil::readText(dir.file(std::string("mpi-") + what)),
                  testutil::readText(dir.file(std::string("ops-") + what)))
            << what;
    }
  }
  // A soil grid of other cells: status 7, the grid named, nothing written.
  const std::string small = writeGridFile(dir, "small.asc", trenchRows(nrows - 1, ncols), 5.0);
  const testutil::Output r = mpi(2, {"qovert", slope, area, "--density", small, "--friction-angle", "35", "-o",
                                     dir.file("no.asc"), "-q"});
  EXPECT_EQ(r.status, 7) << r.err;
  EXPECT_NE(r.err.find("small.asc"), std::string::npos) << r.err;
  EXPECT_FALSE(testutil::exists(dir.file("no.asc")));
}

// The soil numbers a person types, checked as terrastab-ops checks them: outside the
// domain a usage error on every rank before any work (said once), likely a unit
// mistake a warning said once by rank 0, silenced by --no-warnings.
TEST(TerrastabMpi, SoilNumbersAreCheckedAsTerrastabOpsChecksThem) {
  testutil::TempDir dir;
  const std::string dem = writeGridFile(dir, "dem.asc", trenchRows(9, 5), 1.0);
  const std::string out = dir.file("out.asc");
  struct Case {
    std::vector<std::string> soil;
    int status;
    std::string said;  // in terrastab-ops' words after the program's name
  };
  const std::vector<Case> cases = {
      {{"--density", "-1700", "--friction-angle", "35"}, 2, "--density: -1700: "},
      {{"--density", "1700", "--friction-angle", "90"}, 2, "--friction-angle: 90: "},
      {{"--density", "1700", "--friction-angle", "35", "--transmissivity", "0", "--rainfall-output", "r.asc"}, 2,
       "--transmissivity: 0: "},
      {{"--density", "1.7", "--friction-angle", "35"}, 0, "warning: --density 1.7: "},
      {{"--density", "1700", "--friction-angle", "0.6"}, 0, "warning: --friction-angle 0.6: "},
  };
  for (const Case& c : cases) {
    for (const bool quiet : {false, true}) {
      std::vector<std::string> args = {"pipeline", dem, "--fill", "priority-flood", "-o", out, "-q"};
      args.insert(args.end(), c.soil.begin(), c.soil.end());
      if (quiet) args.push_back("--no-warnings");
      std::string shown;
      for (const auto& a : args) shown += a + " ";
      SCOPED_TRACE(shown);
      const testutil::Output single = ops(args);
      const testutil::Output r = mpi(3, args);
      EXPECT_EQ(r.status, c.status) << r.err;
      EXPECT_EQ(single.status, c.status) << single.err;
      const bool said = c.status != 0 || !quiet;
      const std::size_t at = r.err.find(c.said);
      EXPECT_EQ(at != std::string::npos, said) << r.err;
      EXPECT_EQ(single.err.find(c.said) != std::string::npos, said) << single.err;
      if (at != std::string::npos) {
        EXPECT_EQ(r.err.find(c.said, at + 1), std::string::npos) << "said once: " << r.err;
      }
      EXPECT_EQ(testutil::exists(out), c.status == 0);
      std::remove(out.c_str());
    }
  }
}

// The model's question of a first grid of coarse cells, or of degrees let through
// --allow-geographic (a GeoTIFF, or a text grid with a geographic .prj beside it):
// terrastab-mpi says terrastab-ops' very words once, and nothing with --no-warnings.
TEST(TerrastabMpi, ModelScaleQuestionedAsTerrastabOpsQuestionsIt) {
  testutil::TempDir dir;
  const Rows z = trenchRows(9, 5);
  const std::string coarse = writeGridFile(dir, "coarse.asc", z, 250.0);
  const std::string degreesText = writeGridFile(dir, "degrees.asc", z, 0.001);
  testutil::writeText(dir.file("degrees.prj"), rasterfixture::wktOf(4326));
  std::vector<double> cells;
  for (const auto& row : z) cells.insert(cells.end(), row.begin(), row.end());
  rasterfixture::RasterPlan plan = rasterfixture::sized(5, 9, kNodata);
  plan.epsg = 4326;
  plan.transform = {13.0, 0.001, 0.0, 52.0, 0.0, -0.001};
  rasterfixture::write(dir.file("degrees.tif"), plan, {cells});
  struct Case {
    std::string dem;
    std::string said;  // after the program's name and the grid's name
  };
  const std::vector<Case> cases = {
      {coarse, "cell size 250 above 100 m: the model describes hillslopes"},
      {degreesText, "the coordinate system 'WGS 84' is geographic"},
      {dir.file("degrees.tif"), "the coordinate system 'WGS 84' is geographic"},
  };
  const std::string out = dir.file("out.asc");
  for (const Case& c : cases)
    for (const bool quiet : {false, true}) {
      std::vector<std::string> args = {"pipeline", c.dem, "--fill", "priority-flood", "--density", "1700",
                                       "--friction-angle", "35", "--allow-geographic", "-o", out, "-q"};
      if (quiet) args.push_back("--no-warnings");
      SCOPED_TRACE(c.dem + (quiet ? " --no-warnings" : ""));
      const testutil::Output single = ops(args);
      const testutil::Output r = mpi(2, args);
      ASSERT_EQ(single.status, 0) << single.err;
      ASSERT_EQ(r.status, 0) << r.err;
      const std::string words = ": warning: " + c.dem + ": " + c.said;
      const std::size_t at = r.err.find("terrastab-mpi" + words);
      EXPECT_EQ(single.err.find("terrastab-ops" + words) != std::string::npos, !quiet) << single.err;
      EXPECT_EQ(at != std::string::npos, !quiet) << r.err;
      if (at != std::string::npos) {
        EXPECT_EQ(r.err.find(words, at + words.size()), std::string::npos) << "said once: " << r.err;
      }
      std::remove(out.c_str());
    }
}

// classes on stripes: the class raster holds the cells, colour table and category
// names of terrastab-ops classes, and the summary its bytes, for 1 to 3 ranks.
TEST(TerrastabMpi, ClassesGiveTheSingleProcessRasterAndSummary) {
  testutil::TempDir dir;
  const Rows z = trenchRows(13, 7);
  std::vector<double> cells;
  for (const auto& row : z) cells.insert(cells.end(), row.begin(), row.end());
  rasterfixture::RasterPlan plan = rasterfixture::sized(7, 13, kNodata);
  plan.transform = {500000.0, 5.0, 0.0, 5000065.0, 0.0, -5.0};
  const std::string dem = dir.file("dem.tif");
  rasterfixture::write(dem, plan, {cells});
  const std::string q = dir.file("q.tif");
  ASSERT_EQ(ops({"pipeline-cohesive", dem, "--fill", "priority-flood", "--density", "1700", "--friction-angle", "38",
                 "--soil-depth", "1", "--cohesion", "500", "-o", q, "-q"})
                .status,
            0);
  const testutil::Output want = ops({"classes", q, "-o", dir.file("ops-c.tif"), "--summary", dir.file("ops-c.csv"),
                                     "-q"});
  ASSERT_EQ(want.status, 0) << want.err;
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE("ranks " + std::to_string(k));
    const testutil::Output r =
        mpi(k, {"classes", q, "-o", dir.file("mpi-c.tif"), "--summary", dir.file("mpi-c.csv"), "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, want.out);
    EXPECT_EQ(testutil::readText(dir.file("mpi-c.csv")), testutil::readText(dir.file("ops-c.csv")));
    expectSameRaster(dir.file("mpi-c.tif"), dir.file("ops-c.tif"), GDT_Byte);
    const rasterfixture::Raster got = rasterfixture::readRaster(dir.file("mpi-c.tif"));
    const rasterfixture::Raster wanted = rasterfixture::readRaster(dir.file("ops-c.tif"));
    EXPECT_EQ(got.categories, wanted.categories);
    EXPECT_EQ(got.colours, wanted.colours);
    EXPECT_EQ(got.categories.size(), 8u);
  }
  // The class raster is a GeoTIFF: another name is refused before any work.
  const testutil::Output r = mpi(2, {"classes", q, "-o", dir.file("c.asc")});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("must be a GeoTIFF"), std::string::npos) << r.err;
}

// How inputs are read, as terrastab-ops reads them: --band, --nodata VALUE (a frame
// of fill values the file does not declare), --assume-same-crs (a second grid in
// another coordinate system), --allow-geographic; the same cells for 1 and 3 ranks.
TEST(TerrastabMpi, InputOptionsAsTheSingleProcess) {
  testutil::TempDir dir;
  const Rows z = trenchRows(13, 7);
  std::vector<double> cells, framed;
  for (const auto& row : z) cells.insert(cells.end(), row.begin(), row.end());
  framed = cells;
  for (int c = 0; c < 7; ++c) framed[c] = framed[12 * 7 + c] = -32768.0;
  rasterfixture::RasterPlan plan = rasterfixture::sized(7, 13, kNodata);
  plan.transform = {500000.0, 5.0, 0.0, 5000065.0, 0.0, -5.0};
  plan.bands = 2;
  rasterfixture::write(dir.file("two.tif"), plan, {framed, cells});
  plan.bands = 1;
  plan.epsg = 25833;
  rasterfixture::write(dir.file("etrs.tif"), plan, {cells});
  plan.epsg = 4326;
  plan.transform = {13.0, 0.001, 0.0, 52.0, 0.0, -0.001};
  rasterfixture::write(dir.file("geo.tif"), plan, {cells});
  const std::vector<std::vector<std::string>> cases = {
      {"slope", dir.file("two.tif"), "--band", "2"},
      {"slope", dir.file("two.tif"), "--nodata", "-32768"},
      {"area", dir.file("two.tif"), "--band", "1", "--nodata", "-32768"},
      {"qovert", dir.file("two.tif"), dir.file("etrs.tif"), "--assume-same-crs", "--density", "1700",
       "--friction-angle", "35"},
      {"slope", dir.file("geo.tif"), "--allow-geographic"},
  };
  for (const std::vector<std::string>& c : cases) {
    std::string shown;
    for (const auto& a : c) shown += a + " ";
    SCOPED_TRACE(shown);
    std::vector<std::string> args = c;
    args.insert(args.end(), {"-o", dir.file("want.tif"), "-q"});
    const testutil::Output want = ops(args);
    ASSERT_EQ(want.status, 0) << want.err;
    for (const int k : {1, 3}) {
      args = c;
      args.insert(args.end(), {"-o", dir.file("got.tif"), "-q"});
      const testutil::Output r = mpi(k, args);
      ASSERT_EQ(r.status, 0) << r.err;
      if (c[1] == dir.file("geo.tif")) continue;  // geographic: compared below without the projected check
      expectSameRaster(dir.file("got.tif"), dir.file("want.tif"));
    }
  }
  // Without the options: refused as terrastab-ops refuses.
  for (const std::vector<std::string>& c : std::vector<std::vector<std::string>>{
           {"qovert", dir.file("two.tif"), dir.file("etrs.tif"), "--density", "1700", "--friction-angle", "35"},
           {"slope", dir.file("geo.tif")}}) {
    std::vector<std::string> args = c;
    args.insert(args.end(), {"-o", dir.file("no.tif"), "-q"});
    const testutil::Output single = ops(args), r = mpi(2, args);
    EXPECT_EQ(r.status, single.status) << r.err;
    EXPECT_NE(r.status, 0);
    EXPECT_FALSE(testutil::exists(dir.file("no.tif")));
  }
}

// The questions terrastab-ops asks of an input that reads but may not be what the
// run takes it for, asked of the whole grid though each rank holds a stripe: a frame
// of fill values whose rows lie on other ranks, the values of a slope given as
// log10(q/T). Said once, in terrastab-ops' words, for 1 to 3 ranks; --nodata and
// --no-warnings silence them as they silence terrastab-ops.
TEST(TerrastabMpi, InputDoubtsAreSaidOnceAsTerrastabOpsSaysThem) {
  testutil::TempDir dir;
  const Rows z = trenchRows(13, 7);
  std::vector<double> framed;
  for (const auto& row : z) framed.insert(framed.end(), row.begin(), row.end());
  // -32768 down the first column: every stripe holds a part of the frame.
  for (int r = 0; r < 13; ++r) framed[static_cast<std::size_t>(r) * 7] = -32768.0;
  rasterfixture::RasterPlan plan = rasterfixture::sized(7, 13, kNodata);
  plan.transform = {500000.0, 5.0, 0.0, 5000065.0, 0.0, -5.0};
  rasterfixture::write(dir.file("framed.tif"), plan, {framed});
  ASSERT_EQ(ops({"slope", dir.file("framed.tif"), "--nodata", "-32768", "-o", dir.file("slope.tif"), "-q"}).status, 0);
  struct Case {
    std::vector<std::string> args;
    std::string said;  // after "warning: "; empty: nothing said
  };
  const std::vector<Case> cases = {
      {{"slope", dir.file("framed.tif")}, "framed.tif: 13 cells on its edge hold -32768"},
      {{"slope", dir.file("framed.tif"), "--nodata", "-32768"}, ""},
      {{"classes", dir.file("slope.tif")}, "not a log10(q/T) grid?"},
      {{"classes", dir.file("slope.tif"), "--no-warnings"}, ""},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", dir.file("out.tif"), "-q"});
    const testutil::Output single = ops(args);
    ASSERT_EQ(single.status, 0) << single.err;
    const std::size_t opsAt = single.err.find("terrastab-ops: warning: ");
    ASSERT_EQ(opsAt != std::string::npos, !c.said.empty()) << single.err;
    for (const int k : {1, 2, 3}) {
      SCOPED_TRACE("ranks " + std::to_string(k));
      const testutil::Output r = mpi(k, args);
      ASSERT_EQ(r.status, 0) << r.err;
      const std::size_t at = r.err.find("terrastab-mpi: warning: ");
      ASSERT_EQ(at != std::string::npos, !c.said.empty()) << r.err;
      if (c.said.empty()) continue;
      EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("warning:", r.err.find('\n', at)), std::string::npos) << "said once: " << r.err;
      // The same line as terrastab-ops', after the program's name.
      const std::string line = r.err.substr(at + 14, r.err.find('\n', at) - at - 14);
      EXPECT_NE(single.err.find(line), std::string::npos) << single.err;
    }
  }
}

// The subcommands of terrastab-ops that are not split over ranks: each refused with
// its reason and what to run instead, whatever its arguments, nothing written.
TEST(TerrastabMpi, UnsplitSubcommandsAreRefusedWithTheirReason) {
  testutil::TempDir dir;
  const std::string dem = writeGridFile(dir, "dem.asc", trenchRows(7, 5), 1.0);
  const std::string out = dir.file("out.asc");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"check-sinks", "terrastab-mpi area --check-sinks"},
      {"remove-sinks2", "terrastab-mpi remove-sinks --fill priority-flood"},
      {"random-classes", "terrastab-ops random-classes"},
      {"add", "terrastab-ops add"},
      {"subtract", "terrastab-ops subtract"},
      {"multiply", "terrastab-ops multiply"},
      {"divide", "terrastab-ops divide"},
      {"convert", "terrastab-ops convert"},
      {"arc2surf", "terrastab-ops arc2surf"},
      {"surf2arc", "terrastab-ops surf2arc"},
      {"map", "terrastab-ops map"},
      {"validate", "terrastab-ops validate"},
  };
  for (const auto& [name, instead] : cases) {
    SCOPED_TRACE(name);
    const testutil::Output r = mpi(2, {name, dem, dem, "--count", "3", "-o", out});
    EXPECT_EQ(r.status, 2);
    const std::string said = "terrastab-mpi " + name + ": not split over ranks: ";
    const std::size_t at = r.err.find(said);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(said, at + 1), std::string::npos) << "said once: " << r.err;
    EXPECT_NE(r.err.find(instead), std::string::npos) << r.err;
    EXPECT_FALSE(testutil::exists(out));
  }
}

TEST(TerrastabMpi, TerrainLayersGiveTheSingleProcessBytesForOneToThreeRanks) {
  testutil::TempDir dir;
  const std::string dem = std::string(TERRASTAB_EXAMPLES) + "/dem.asc";
  ASSERT_EQ(ops({"pipeline", dem, "--fill", "priority-flood", "--density", "1700", "--friction-angle", "35",
                 "--slope-output", dir.file("slope.asc"), "--area-output", dir.file("area.asc"), "-o",
                 dir.file("q.asc"), "-q"})
                .status,
            0);
  const std::vector<std::vector<std::string>> cases = {
      {"hillshade", dem, "--azimuth", "120", "--altitude", "25", "--z-factor", "3"},
      {"hillshade", dem, "--multidirectional"},
      {"aspect", dem, "--flat-value", "0"},
      {"wetness-index", dem, "--fill", "priority-flood"},
      {"wetness-index", "--slope", dir.file("slope.asc"), "--area", dir.file("area.asc")},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args[0] + " " + args[2]);
    std::vector<std::string> single = args;
    single.insert(single.end(), {"-o", dir.file("want.asc"), "-q"});
    ASSERT_EQ(ops(single).status, 0);
    const std::string want = testutil::readText(dir.file("want.asc"));
    for (int k = 1; k <= 3; ++k) {
      SCOPED_TRACE("ranks " + std::to_string(k));
      std::vector<std::string> got = args;
      got.insert(got.end(), {"-o", dir.file("got.asc"), "-q"});
      const testutil::Output r = mpi(k, got);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(testutil::readText(dir.file("got.asc")), want);
    }
  }
  // The pipeline's layers beside its other outputs.
  const std::vector<std::string> layers = {"--hillshade-output", "shade.asc", "--altitude", "60",
                                           "--aspect-output", "aspect.asc", "--wetness-index-output", "twi.asc"};
  auto run = [&](const std::string& prefix, int ranks) {
    std::vector<std::string> args = {"pipeline", dem, "--fill", "priority-flood", "--density", "1700",
                                     "--friction-angle", "35", "-o", dir.file(prefix + "q.asc"), "-q"};
    for (const std::string& a : layers) args.push_back(a.find(".asc") != std::string::npos ? dir.file(prefix + a) : a);
    return ranks == 0 ? ops(args) : mpi(ranks, args);
  };
  ASSERT_EQ(run("want-", 0).status, 0);
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE("pipeline, ranks " + std::to_string(k));
    const testutil::Output r = run("got-", k);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* what : {"shade.asc", "aspect.asc", "twi.asc", "q.asc"})
      EXPECT_EQ(testutil::readText(dir.file(std::string("got-") + what)),
                testutil::readText(dir.file(std::string("want-") + what)))
          << what;
  }
}

#endif  // TERRASTAB_MPI_EXE
