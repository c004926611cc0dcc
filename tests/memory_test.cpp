// terrastab-ops --memory: the fills, the area and the pipelines a stripe of rows
// at a time, their state in scratch files, against the runs that hold the whole
// grid: the same rasters, byte for byte, with stripes of 2 and 3 rows on grids
// whose depressions, flats and flow paths cross every border; the refusals, each
// with its reason and nothing written; no scratch file left behind.
#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "raster_fixture.h"
#include "test_util.h"

namespace {

testutil::Output ops(std::vector<std::string> args) {
  args.insert(args.begin(), TERRASTAB_OPS_EXE);
  return testutil::run(args);
}

// A bowl over most of the rows that spills far from its floor, a valley that
// winds down across them, flats of whole numbers, and a few nodata cells.
std::vector<double> terrain(int nrows, int ncols, std::mt19937& rng) {
  std::uniform_int_distribution<int> level(0, 3);
  std::uniform_int_distribution<int> hole(0, 40);
  std::vector<double> z(static_cast<std::size_t>(nrows) * ncols);
  for (int r = 0; r < nrows; ++r)
    for (int c = 0; c < ncols; ++c) {
      const double dr = r - nrows / 2.0, dc = c - ncols / 3.0;
      double v = 20.0 + std::floor(0.05 * (dr * dr + dc * dc)) + level(rng);
      if (c == 2 + (r / 2) % 3) v = 10.0 - 0.25 * r;  // the valley
      if (r > 0 && r < nrows - 1 && c > 0 && c < ncols - 1 && hole(rng) == 0) v = -9999.0;
      z[static_cast<std::size_t>(r) * ncols + c] = v;
    }
  z[static_cast<std::size_t>(nrows - 1) * ncols + ncols - 2] = 25.0;  // where the bowl spills
  return z;
}

// No scratch file or other temporary left in the folder.
void expectNoTemporaries(const std::string& folder) {
  for (const std::string& name : testutil::listing(folder)) {
    EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    EXPECT_EQ(name.find(".scratch"), std::string::npos) << name;
  }
}

}  // namespace

// Every subcommand that keeps to a budget, with stripes of 2 and 3 rows and with
// the stripes the budget chooses, the cells across borders settled together and by
// sweeps: the rasters of the whole-grid run, file for file.
TEST(MemoryBudget, StripesGiveTheWholeGridRasters) {
  const testutil::Seed seed;
  std::mt19937 rng(seed);
  const testutil::TempDir dir;
  const std::string dem = dir.file("dem.tif");
  const rasterfixture::Frame frame{17, 23, 10.0, 500000.0, 5000000.0, -9999.0};
  rasterfixture::writeGeoTiff(dem, frame, terrain(frame.height, frame.width, rng));
  const std::string scratch = dir.file("scratch");
  std::filesystem::create_directory(scratch);
  const std::vector<std::string> soil = {"--density", "1700", "--friction-angle", "35"};
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> outputs;
    int status = 0;
  };
  std::vector<Case> cases = {
      {"remove-sinks", {"remove-sinks", dem, "--fill", "priority-flood", "--increment", "0.1", "-o", "@filled.tif"},
       {"filled.tif"}},
      {"area --check-sinks", {"area", dem, "--check-sinks", "-o", "@area.tif"}, {"area.tif"}, 10},
      {"area --no-divide", {"area", "%filled.tif", "--no-divide", "-o", "@area2.tif"}, {"area2.tif"}},
      {"pipeline", {"pipeline", dem, "--fill", "priority-flood", "--sink-output", "@p-filled.tif", "--slope-output",
                    "@p-slope.tif", "--area-output", "@p-area.tif", "-o", "@p-qovert.tif"},
       {"p-filled.tif", "p-slope.tif", "p-area.tif", "p-qovert.tif"}},
      {"pipeline-cohesive --keep-sinks", {"pipeline-cohesive", dem, "--keep-sinks", "--soil-depth", "1", "--cohesion",
                                          "2000", "--float32", "-o", "@c-qovert.tif"},
       {"c-qovert.tif"}, 10},
  };
  cases[3].args.insert(cases[3].args.end(), soil.begin(), soil.end());
  cases[4].args.insert(cases[4].args.end(), soil.begin(), soil.end());
  // "@NAME": the output NAME of the whole-grid run or of the budget run; "%NAME": the
  // whole-grid run's output NAME as an input of both.
  auto named = [&](const std::vector<std::string>& args, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& a : args)
      out.push_back(a.starts_with("@")   ? dir.file(prefix + a.substr(1))
                    : a.starts_with("%") ? dir.file("whole-" + a.substr(1))
                                         : a);
    return out;
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    const testutil::Output whole = ops(named(c.args, "whole-"));
    ASSERT_EQ(whole.status, c.status) << c.name << ": " << whole.err;
    // Stripes of 2 rows everywhere, of 3 in the pipeline, and those the budget
    // chooses (one stripe of the whole grid) for the fill.
    // The cells across borders settled together, and by sweeps over the stripes.
    const std::vector<std::vector<std::string>> stripeRowsOf = {
        {"2", ""}, {"2 sweeps"}, {"3"}, {"2", "2 sweeps"}, {"3 sweeps"}};
    const std::vector<std::string>& stripeRows = stripeRowsOf[k];
    for (const std::string& rows : stripeRows) {
      std::vector<std::string> args = {"--memory", "100", "--temporary-folder", scratch};
      if (!rows.empty()) args.insert(args.end(), {"--stripe-rows", rows.substr(0, 1)});
      if (rows.ends_with("sweeps")) args.push_back("--stripe-sweeps");
      for (const std::string& a : named(c.args, "budget-")) args.push_back(a);
      const testutil::Output budget = ops(args);
      ASSERT_EQ(budget.status, c.status) << c.name << ", stripes of " << rows << ": " << budget.err;
      EXPECT_NE(budget.err.find("Within 100 MiB: "), std::string::npos) << budget.err;
      for (const std::string& o : c.outputs) {
        const rasterfixture::Raster want = rasterfixture::readRaster(dir.file("whole-" + o));
        const rasterfixture::Raster got = rasterfixture::readRaster(dir.file("budget-" + o));
        ASSERT_EQ(want.cells.size(), got.cells.size()) << o;
        EXPECT_EQ(std::memcmp(want.cells.data(), got.cells.data(), want.cells.size() * sizeof(double)), 0)
            << c.name << ", " << o << ", stripes of " << rows;
        EXPECT_EQ(testutil::readText(dir.file("whole-" + o)), testutil::readText(dir.file("budget-" + o)))
            << c.name << ", " << o << ": the files differ, stripes of " << rows;
      }
      expectNoTemporaries(scratch);
      expectNoTemporaries(dir.path());
    }
  }
}

// What cannot keep to a budget is a usage error that says why, and a budget too
// small is refused with the smallest that would do (which then does); nothing is
// written by a refused run.
TEST(MemoryBudget, RefusalsSayWhyAndWriteNothing) {
  const testutil::TempDir dir;
  std::mt19937 rng(7);
  const std::string dem = dir.file("dem.tif"), text = dir.file("dem.asc"), out = dir.file("out.tif");
  const rasterfixture::Frame frame{9, 8, 10.0, 500000.0, 5000000.0, -9999.0};
  const std::vector<double> z = terrain(frame.height, frame.width, rng);
  rasterfixture::writeGeoTiff(dem, frame, z);
  rasterfixture::writeArcInfo(text, frame, z);
  struct Refusal {
    std::vector<std::string> args;
    std::string says;
  };
  const std::vector<Refusal> refusals = {
      {{"slope", dem, "-o", out}, "already runs a stripe of rows at a time"},
      {{"flow-distance", dem, "-o", out}, "flow-distance follows each cell's flow"},
      {{"qovert", dem, dem, "--density", "1700", "--friction-angle", "35", "-o", out}, "holds its grids whole"},
      {{"remove-sinks", dem, "-o", out}, "use --fill priority-flood"},
      {{"remove-sinks", text, "--fill", "priority-flood", "-o", out}, "a text grid is read whole"},
      {{"remove-sinks", dem, "--fill", "priority-flood", "-o", dir.file("out.asc")}, "a text grid is written whole"},
      {{"remove-sinks", dem, "--fill", "priority-flood"}, "name the output with -o"},
      {{"pipeline", dem, "--fill", "priority-flood", "--density", text, "--friction-angle", "35", "-o", out},
       "soil properties as grids"},
      {{"pipeline", dem, "--fill", "priority-flood", "--density", "1700", "--friction-angle", "35",
        "--hillshade-output", dir.file("h.tif"), "-o", out},
       "terrain layers"},
  };
  for (const Refusal& r : refusals) {
    std::vector<std::string> args = {"--memory", "64"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const testutil::Output o = ops(args);
    EXPECT_EQ(o.status, 2) << r.says;
    EXPECT_NE(o.err.find(r.says), std::string::npos) << o.err;
    EXPECT_FALSE(testutil::exists(out)) << r.says;
  }
  // A budget too small: the smallest that would do, which does.
  const testutil::Output small = ops({"--memory", "1", "remove-sinks", dem, "--fill", "priority-flood", "-o", out});
  EXPECT_EQ(small.status, 11);
  const std::string key = "the smallest budget that would do is ";
  const std::size_t at = small.err.find(key);
  ASSERT_NE(at, std::string::npos) << small.err;
  const std::string enough = small.err.substr(at + key.size(), small.err.find(' ', at + key.size()) - at - key.size());
  EXPECT_FALSE(testutil::exists(out));
  const testutil::Output fits = ops({"--memory", enough, "remove-sinks", dem, "--fill", "priority-flood", "-o", out});
  EXPECT_EQ(fits.status, 0) << fits.err;
  // --temporary-folder needs --memory; a folder that is not one is refused.
  EXPECT_EQ(ops({"--temporary-folder", dir.path(), "area", dem, "-o", out}).status, 2);
  const testutil::Output notFolder =
      ops({"--memory", "64", "--temporary-folder", dem, "area", dem, "-o", dir.file("a.tif")});
  EXPECT_EQ(notFolder.status, 2);
  EXPECT_NE(notFolder.err.find("not a folder"), std::string::npos) << notFolder.err;
  expectNoTemporaries(dir.path());
}

// A disk that fills up (here a file size limit, whose writes fail as a full disk's
// do): a clear error naming the scratch file, the previous output left as it was,
// no temporary left.
TEST(MemoryBudget, AFullDiskLeavesThePreviousOutputs) {
  const testutil::TempDir dir;
  std::mt19937 rng(11);
  const std::string dem = dir.file("dem.tif"), out = dir.file("out.tif");
  const rasterfixture::Frame frame{60, 50, 10.0, 500000.0, 5000000.0, -9999.0};
  rasterfixture::writeGeoTiff(dem, frame, terrain(frame.height, frame.width, rng));
  testutil::writeText(out, "previous");
  // Ignored here, so in the child too: its writes past the limit fail with EFBIG.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  const testutil::Output o = testutil::run({TERRASTAB_OPS_EXE, "--memory", "100", "remove-sinks", dem, "--fill",
                                            "priority-flood", "-o", out},
                                           0, 16000);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(o.status, 21) << o.err;
  EXPECT_NE(o.err.find("cannot write the scratch file (File too large)"), std::string::npos) << o.err;
  EXPECT_EQ(testutil::readText(out), "previous");
  expectNoTemporaries(dir.path());
}
