// The probability of failure through its front ends: terrastab-ops probability
// (the same bytes for any --threads, from slope and area grids as from the DEM's
// own steps), the in-memory C++ interface (the same doubles as terrastab-ops
// writes), numbers only against the deterministic critical rainfall, the
// GeoTIFF band descriptions, and the usage errors, which leave no output.
#include <gtest/gtest.h>

#include <gdal.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "raster/grid_raster.h"
#include "terrastab/core.h"
#include "test_util.h"

namespace {

// This path serves as the elevation input throughout the tests, and some of them rest on its
// shape: one expects 40000 cells, and another sets values at rows 150 and 190 of a grid of its
// size. A different example grid means changing those numbers too.
const std::string kDem = std::string(TERRASTAB_EXAMPLES) + "/dem.asc";

// Puts the terrastab-ops executable in front of the arguments and returns what testutil::run
// collects, from which the tests take the exit status and the text of stderr.
testutil::Output ops(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {TERRASTAB_OPS_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return testutil::run(argv);
}

// Joins two argument lists; taking the left one by value leaves the caller's list unchanged, so
// kRandomSoil and the case tables can be reused. One operand has to be a vector already, since a
// bare braced list cannot stand beside +, which is why chains start with
// std::vector<std::string>{...}.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Four random soil inputs and a uniform recharge, the cohesive model.
const std::vector<std::string> kRandomSoil = {
    "--density",        "1700",          "--friction-angle", "uniform:30:40",  "--soil-depth", "uniform:0.5:2",
    "--cohesion",       "triangular:500:2000:5000",             "--transmissivity", "uniform:2:20",
    "--recharge",       "uniform:10:150"};

// The doubles of a raster or text grid file.
Grid readGrid(const std::string& name) {
  // The function returns a value, so it cannot use gtest's ASSERT macros, which need a void
  // function. After a failed read it still returns the grid, and callers therefore assert the cell
  // count before they compare any memory.
  Grid g;
  raster::RasterGeo geo;
  const raster::RasterResult r = raster::readGridField(name, raster::OpenOptions{}, g, 0, geo);
  EXPECT_TRUE(r.ok()) << name << ": " << r.message;
  return g;
}

// Compares representations, not values: 0.0 and -0.0 differ here although == calls them equal, and
// two NaNs with the same bits match. The test for n == 0 comes first so that the pointers of empty
// grids do not reach memcmp.
bool sameBits(const double* a, const double* b, std::size_t n) {
  return n == 0 || std::memcmp(a, b, n * sizeof(double)) == 0;
}

// Reads the description of band 1. A file that cannot be opened yields a text that equals no
// expected description, so the caller's EXPECT_EQ fails and shows the cause.
std::string bandDescription(const std::string& name) {
  GDALAllRegister();
  GDALDatasetH ds = GDALOpen(name.c_str(), GA_ReadOnly);
  if (ds == nullptr) return "(cannot open)";
  // GDAL returns a pointer to text owned by the open dataset, so it has to be copied into a string
  // before GDALClose.
  const std::string d = GDALGetDescription(GDALGetRasterBand(ds, 1));
  GDALClose(ds);
  return d;
}

}  // namespace

// For each method three runs are compared cell by cell: the DEM with one thread, the DEM with two,
// and the slope and area grids that the one-thread run wrote.
TEST(ProbabilityOps, SameBytesForAnyThreadsAndFromSlopeAndAreaAsFromTheDem) {
  testutil::TempDir dir;
  struct Method {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> outputs;
  };
  // The {} in the quantile file name stands for the percentage, so 5,50,95 with Q{}.tif gives
  // Q5.tif, Q50.tif and Q95.tif. P.tif is among the outputs but not the arguments, because the
  // common part of each command names it with -o.
  const std::vector<Method> methods = {
      {"monte-carlo",
       {"--samples", "100", "--seed", "7", "--quantiles", "5,50,95", "--saturation-output", "SAT.tif",
        "--wetness-output", "WET.tif", "--quantile-output", "Q{}.tif"},
       {"P.tif", "SAT.tif", "WET.tif", "Q5.tif", "Q50.tif", "Q95.tif"}},
      {"fosm", {"--reliability-output", "BETA.tif"}, {"P.tif", "BETA.tif"}},
  };
  for (const Method& m : methods) {
    SCOPED_TRACE(m.name);
    // Turns the bare .tif names of an argument list into files of the temporary directory with a
    // prefix for the run: SAT.tif with prefix monte-carlo1 becomes monte-carlo1SAT.tif there.
    // Options and numbers pass through unchanged, and the list is a copy, so the next run starts
    // from the bare names again.
    auto named = [&](const std::string& prefix, std::vector<std::string> args) {
      for (std::string& a : args)
        if (a.find(".tif") != std::string::npos) a = dir.file(prefix + a);
      return args;
    };
    // Each run writes its slope and area under its own prefix; those of the one-thread run are the
    // input of the slope and area run below.
    for (const char* threads : {"1", "2"}) {
      const std::string p = std::string(m.name) + threads;
      const testutil::Output r =
          ops(std::vector<std::string>{"--threads", threads, "probability", kDem, "--method", m.name,
                                       "--slope-output", dir.file(p + "slope.tif"), "--area-output",
                                       dir.file(p + "area.tif"), "-o", dir.file(p + "P.tif"), "-q"} +
              kRandomSoil + named(p, m.args));
      ASSERT_EQ(r.status, 0) << r.err;
    }
    // From the DEM's slope and area as written, through --slope and --area.
    const std::string one = std::string(m.name) + "1";
    // The SA files have no method in their name, so the second method writes over the first one's
    // SAP.tif. This works because each method's files are compared before the loop moves on.
    const testutil::Output r = ops(std::vector<std::string>{"probability", "--slope", dir.file(one + "slope.tif"),
                                                            "--area", dir.file(one + "area.tif"), "--method", m.name,
                                                            "-o", dir.file("SA" + std::string("P.tif")), "-q"} +
                                   kRandomSoil + named("SA", m.args));
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& out : m.outputs) {
      const Grid a = readGrid(dir.file(one + out));
      const Grid b = readGrid(dir.file(std::string(m.name) + "2" + out));
      const Grid c = readGrid(dir.file("SA" + out));
      // The fixed count keeps the test from passing on empty grids, for which sameBits is true.
      // The two counts after it make sure that the comparisons stay inside all three grids.
      ASSERT_EQ(a.cellCount(), 40000u) << out;
      ASSERT_EQ(b.cellCount(), a.cellCount());
      ASSERT_EQ(c.cellCount(), a.cellCount());
      EXPECT_TRUE(sameBits(a.data(0), b.data(0), a.cellCount())) << out << ": threads 1 and 2 differ";
      EXPECT_TRUE(sameBits(a.data(0), c.data(0), a.cellCount())) << out << ": DEM and slope/area runs differ";
    }
  }
  EXPECT_EQ(bandDescription(dir.file("monte-carlo1P.tif")), "probability of failure");
  EXPECT_EQ(bandDescription(dir.file("monte-carlo1Q50.tif")), "critical rainfall, mm/day, 50% quantile");
  EXPECT_EQ(bandDescription(dir.file("fosm1BETA.tif")), "reliability index (FOSM)");
}

// The command writes its files once; the same problem is then set up through the C++ types and
// each returned field is compared with its file. Any setting changed on one side has to be changed
// on the other, or the bits differ.
TEST(ProbabilityOps, TheCppInterfaceGivesTheDoublesTerrastabOpsWrites) {
  testutil::TempDir dir;
  const testutil::Output r =
      ops(std::vector<std::string>{"probability", kDem, "--fill", "priority-flood", "--samples", "64", "--seed", "3",
                                   "--quantiles", "10,90", "--quantile-output", dir.file("q{}.tif"),
                                   "--wetness-output", dir.file("w.tif"), "-o", dir.file("p.tif"), "-q"} +
          kRandomSoil);
  ASSERT_EQ(r.status, 0) << r.err;
  // The project's reader (GDAL's would read this text grid as single precision).
  Grid dem;
  ASSERT_EQ(dem.readGrid(kDem.c_str(), 0, FORMAT_ARCINFO), GRID_OK);
  // The view points at the cells of dem, so dem has to outlive the calls that use it. The cell
  // size and the nodata value do not come with the pointer and are set by hand, the one cell size
  // of the text grid serving for both directions.
  terrastab::FieldView view{dem.data(0), dem.ncols(), dem.nrows(), 0, {}};
  view.header.cellsize = view.header.xcellsize = view.header.ycellsize = dem.cellsize;
  view.header.nodata = dem.nodata;
  terrastab::ProbabilityModel model;
  using terrastab::DistributionKind;
  // These values repeat kRandomSoil one by one. The soil depth goes through parseModelValue
  // instead of a Distribution, so the text form is checked against the same files.
  model.density = 1700.0;
  model.frictionAngle = terrastab::Distribution{DistributionKind::Uniform, 30.0, 40.0};
  model.soilDepth = terrastab::parseModelValue("uniform:0.5:2", terrastab::ModelInput::SoilDepth).value;
  model.cohesion = terrastab::Distribution{DistributionKind::Triangular, 500.0, 2000.0, 5000.0};
  model.transmissivity = terrastab::Distribution{DistributionKind::Uniform, 2.0, 20.0};
  model.recharge = terrastab::Distribution{DistributionKind::Uniform, 10.0, 150.0};
  terrastab::ProbabilityOptions options;
  options.samples = 64;
  options.seed = 3;
  options.quantiles = {10.0, 90.0};
  // The command asks for no saturation output, and the field is switched off here as well; below
  // it has to come back empty.
  options.saturation = false;
  terrastab::PipelineOptions pipeline;
  // The command names the same fill. Slope and area come from the filled elevations, so another
  // method here could change the results.
  pipeline.fill = terrastab::FillMethod::PriorityFlood;
  for (unsigned threads : {1u, 2u}) {
    terrastab::RunContext ctx;
    ctx.threads = threads;
    const terrastab::ProbabilityFields f = terrastab::probability(view, model, options, pipeline, ctx);
    ASSERT_EQ(f.status, terrastab::Status::Ok) << f.message;
    EXPECT_TRUE(f.saturation.empty());
    EXPECT_TRUE(f.reliability.empty());
    ASSERT_EQ(f.quantiles.size(), 2u);
    const std::size_t n = dem.cellCount();
    // The table holds references to the fields of f, not copies, so it may be used only while f
    // exists. The quantiles keep the order of the request: index 0 is the 10% file and index 1 the
    // 90% file.
    const struct {
      const terrastab::Field& field;
      const char* file;
    } pairs[] = {{f.failure, "p.tif"}, {f.wetness, "w.tif"}, {f.quantiles[0], "q10.tif"}, {f.quantiles[1], "q90.tif"}};
    for (const auto& p : pairs) {
      const Grid written = readGrid(dir.file(p.file));
      ASSERT_EQ(written.cellCount(), n);
      ASSERT_FALSE(p.field.empty()) << p.file;
      EXPECT_TRUE(sameBits(p.field.data(), written.data(0), n)) << p.file << " with " << threads << " threads";
    }
    // The comparison with the files runs for both thread counts, the tile checks below for one
    // thread only.
    if (threads != 1) continue;
    // A tile of the slope and area fields with the place of its first cell gives
    // the whole grid's bytes for its cells; an elevation field cannot be a tile.
    const terrastab::ProbabilityFields whole = terrastab::probability(f.slope.view(), f.area.view(), model, options);
    ASSERT_EQ(whole.status, terrastab::Status::Ok) << whole.message;
    // The tile covers rows 37 to 77 and columns 53 to 81 of the whole grid.
    const std::int64_t r0 = 37, c0 = 53, rows = 41, cols = 29, stride = f.slope.ncols();
    terrastab::FieldView slopeTile = f.slope.view(), areaTile = f.area.view();
    // The tile is a window on the whole field, without a copy: its first cell is 37 * stride + 53
    // cells after the start. Its rows are 29 cells wide but still lie a full grid row apart, hence
    // the rowStride set below.
    slopeTile.data += r0 * stride + c0;
    areaTile.data += r0 * stride + c0;
    slopeTile.ncols = areaTile.ncols = cols;
    slopeTile.nrows = areaTile.nrows = rows;
    slopeTile.rowStride = areaTile.rowStride = stride;
    terrastab::ProbabilityOptions tileOptions = options;
    // Tells the call where the tile lies, so that cell (0, 0) of the tile is treated as cell (37,
    // 53) of the whole grid. Without it the call has no way to know the place, which the pointer
    // does not show.
    tileOptions.firstRow = r0;
    tileOptions.firstColumn = c0;
    const terrastab::ProbabilityFields tile = terrastab::probability(slopeTile, areaTile, model, tileOptions);
    ASSERT_EQ(tile.status, terrastab::Status::Ok) << tile.message;
    for (std::int64_t r = 0; r < rows; ++r) {
      // The result of the tile is packed, 29 values to a row, while the whole result keeps its
      // full width, so each row is compared separately. Row 2 of the tile starts at 2 * 29 and
      // matches the whole from 39 * stride + 53.
      EXPECT_TRUE(sameBits(tile.failure.data() + r * cols, whole.failure.data() + (r + r0) * stride + c0,
                           static_cast<std::size_t>(cols)))
          << "row " << r << " of the tile";
      EXPECT_TRUE(sameBits(tile.quantiles[1].data() + r * cols, whole.quantiles[1].data() + (r + r0) * stride + c0,
                           static_cast<std::size_t>(cols)))
          << "row " << r << " of the tile";
    }
    // The same options that suit the slope and area tile, given with the elevation view, have to
    // be refused because of the tile's place.
    const terrastab::ProbabilityFields refused = terrastab::probability(view, model, tileOptions, pipeline);
    EXPECT_EQ(refused.status, terrastab::Status::BadArgument);
    EXPECT_NE(refused.message.find("tiles"), std::string::npos) << refused.message;
  }
  // A distribution outside its value's range is refused with the reason, nothing computed.
  model.frictionAngle = terrastab::Distribution{DistributionKind::Uniform, 30.0, 95.0};
  const terrastab::ProbabilityFields bad = terrastab::probability(view, model, options, pipeline);
  EXPECT_EQ(bad.status, terrastab::Status::BadArgument);
  EXPECT_NE(bad.message.find("friction angle"), std::string::npos) << bad.message;
  EXPECT_TRUE(bad.failure.empty());
  // uniform needs two bounds, so one number is an error. The two gumbel lines use the same text to
  // show that the permitted distributions depend on the input: refused for the density, accepted
  // for the recharge.
  EXPECT_FALSE(terrastab::parseModelValue("uniform:5", terrastab::ModelInput::Recharge).ok);
  EXPECT_FALSE(terrastab::parseModelValue("gumbel:50:10", terrastab::ModelInput::Density).ok);
  EXPECT_TRUE(terrastab::parseModelValue("gumbel:50:10", terrastab::ModelInput::Recharge).ok);
}

// Every input a number: the probability is 0 or 1, 1 exactly where the recharge
// reaches the critical rainfall terrastab-ops' pipeline writes; Monte Carlo and
// FOSM alike, cohesive and cohesionless.
TEST(ProbabilityOps, NumbersAloneGiveTheDeterministicClasses) {
  // The pipeline command gives the critical rainfall of each cell, and the probability command,
  // with the same soil and one recharge, is held against it cell by cell.
  testutil::TempDir dir;
  struct Case {
    const char* name;
    std::vector<std::string> soil;  // numbers a single-precision float holds exactly
    // The subcommand that computes the critical rainfall for this soil: the cohesive model has one
    // of its own.
    const char* pipeline;
  };
  const std::vector<Case> cases = {
      {"cohesive", {"--density", "1700", "--friction-angle", "35", "--soil-depth", "1", "--cohesion", "2000"},
       "pipeline-cohesive"},
      {"cohesionless", {"--density", "1600", "--friction-angle", "32.5"}, "pipeline"},
  };
  for (const Case& c : cases) {
    for (const char* recharge : {"20", "75.5"}) {
      SCOPED_TRACE(std::string(c.name) + " recharge " + recharge);
      const std::string rain = dir.file(std::string(c.name) + "rain.tif");
      // The recharge is not an argument here, since the critical rainfall is the threshold it is
      // compared with. The transmissivity has to be the same 5 as in the probability command
      // below.
      testutil::Output r = ops(std::vector<std::string>{c.pipeline, kDem, "--transmissivity", "5",
                                                        "--rainfall-output", rain, "-o", dir.file("q.tif"), "-q"} +
                               c.soil);
      ASSERT_EQ(r.status, 0) << r.err;
      const Grid critical = readGrid(rain);
      for (const char* method : {"monte-carlo", "fosm"}) {
        const std::string p = dir.file(std::string(method) + "p.tif");
        r = ops(std::vector<std::string>{"probability", kDem, "--method", method, "--transmissivity", "5",
                                         "--recharge", recharge, "-o", p, "-q"} +
                c.soil);
        ASSERT_EQ(r.status, 0) << r.err;
        const Grid prob = readGrid(p);
        ASSERT_EQ(prob.cellCount(), critical.cellCount());
        // Parsed from the same text as the command line gets. 20 and 75.5 are exact in binary, so
        // the comparison below has no rounding of the recharge in it.
        const double q = std::stod(recharge);
        std::size_t ones = 0, cells = 0;
        for (std::size_t k = 0; k < prob.cellCount(); ++k) {
          const double qc = critical.data(0)[k], pf = prob.data(0)[k];
          // A cell without a critical rainfall must have no probability either. Each grid is
          // compared with its own nodata value, as the two need not be the same.
          if (qc == critical.nodata) {
            EXPECT_EQ(pf, prob.nodata) << method << " cell " << k;
            continue;
          }
          ++cells;
          ones += pf == 1.0;
          // Equality counts as failure: for a recharge of 20, a critical rainfall of 20 gives 1
          // and one of 20.5 gives 0. ASSERT stops at the first wrong cell instead of reporting
          // thousands.
          ASSERT_EQ(pf, q >= qc ? 1.0 : 0.0) << method << " cell " << k << ": q_c " << qc;
        }
        // Each comparison above would also hold for a grid of nodata or of a single class, so both
        // classes have to occur.
        EXPECT_GT(cells, 0u);
        EXPECT_GT(ones, 0u) << "no cell fails: the case tests nothing";
        EXPECT_LT(ones, cells) << "every cell fails: the case tests nothing";
      }
    }
  }
}

// Each case adds its own arguments to a valid soil and must end with the usage status, a stderr
// text containing the given words, and an empty directory.
TEST(ProbabilityOps, UsageErrorsSayWhyAndWriteNothing) {
  testutil::TempDir dir;
  const std::string out = dir.file("p.asc");
  const std::vector<std::string> soil = {"--density", "1700", "--friction-angle", "35", "--transmissivity", "5"};
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // The words are a part of the message, enough to tell that the refusal has the expected reason.
  // The last cases pass the DEM as slope and area too, because what they test is the combination
  // of options, not the cells.
  const std::vector<Case> cases = {
      {{kDem, "--recharge", "uniform:150:10"}, "recharge"},
      {{kDem, "--recharge", "uniform:10"}, "uniform"},
      {{kDem, "--recharge", "normal:abc:1"}, "normal"},
      {{kDem, "--recharge", "weibull:1:2"}, "neither a number, a distribution nor a grid file"},
      {{kDem, "--recharge", "10", "--cohesion", "gumbel:100:10", "--soil-depth", "1"}, "cohesion"},
      {{kDem, "--recharge", "10", "--friction-angle", "uniform:30:95"}, "friction angle"},
      {{kDem, "--recharge", "10", "--method", "fosm", "--samples", "10"}, "--samples is an option of --method monte-carlo"},
      {{kDem, "--recharge", "10", "--method", "fosm", "--wetness-output", dir.file("w.asc")}, "--wetness-output"},
      {{kDem, "--recharge", "10", "--reliability-output", dir.file("b.asc")}, "--reliability-output is an output of --method fosm"},
      {{kDem, "--recharge", "10", "--quantiles", "5,50"}, "--quantiles needs --quantile-output"},
      {{kDem, "--recharge", "10", "--quantile-output", dir.file("q{}.asc")}, "--quantile-output needs --quantiles"},
      {{kDem, "--recharge", "10", "--quantiles", "5,50", "--quantile-output", dir.file("q.asc")}, "{}"},
      {{kDem, "--recharge", "10", "--quantiles", "5,150", "--quantile-output", dir.file("q{}.asc")}, "percentage"},
      {{kDem, "--recharge", "10", "--samples", "0"}, "--samples"},
      {{kDem, "--recharge", "10", "--method", "bayes"}, "--method"},
      {{"--recharge", "10"}, "give an elevation grid (DEM) or --slope and --area"},
      {{kDem, "--slope", kDem, "--area", kDem, "--recharge", "10"}, "not both"},
      {{kDem, "--recharge", "10", "--encoding", "degrees"}, "--encoding goes with --slope"},
      {{"--slope", kDem, "--area", kDem, "--recharge", "10", "--keep-sinks"}, "--keep-sinks goes with an elevation grid"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"probability"};
    // The output is named in each case, so a run that got as far as writing would leave a file.
    // With -q the reason still has to appear on stderr.
    args = args + c.args + soil + std::vector<std::string>{"-o", out, "-q"};
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const testutil::Output r = ops(args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // The cases share one directory, so a file left by one of them makes the later ones fail as
    // well; the first failure is the one to look at.
    EXPECT_EQ(testutil::listing(dir.path()), std::vector<std::string>{});
  }
}

#ifdef TERRASTAB_MPI_EXE

namespace {

// The launcher's own options have to stand before the program, as what follows it goes to
// terrastab-mpi. --oversubscribe allows more ranks than the machine has slots, and Open MPI
// refuses to start as root without --allow-run-as-root.
testutil::Output mpi(int ranks, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {TERRASTAB_MPIEXEC, "--oversubscribe", "-n", std::to_string(ranks)};
  if (::geteuid() == 0) argv.push_back("--allow-run-as-root");
  argv.push_back(TERRASTAB_MPI_EXE);
  return testutil::run(argv + args);
}

}  // namespace

// terrastab-mpi: each rank computes its own rows with their rows' numbers in the
// whole grid, so every output is terrastab-ops' (with the priority-flood fill) for
// any number of ranks, from a DEM and from slope and area grids.
TEST(ProbabilityOps, TerrastabMpiGivesTheSameBytesForOneToThreeRanks) {
  testutil::TempDir dir;
  struct Case {
    const char* name;
    std::vector<std::string> input;  // after "probability"
    std::vector<std::string> args;
    std::vector<std::string> outputs;
  };
  // The case table below copies these paths, so they are set first. The files themselves appear
  // only with the first reference run.
  const std::string slope = dir.file("slope.tif"), area = dir.file("area.tif");
  const std::vector<Case> cases = {
      {"dem",
       {kDem, "--fill", "priority-flood"},
       {"--samples", "50", "--seed", "9", "--quantiles", "50", "--quantile-output", "Q{}.tif", "--wetness-output",
        "W.tif", "--saturation-output", "S.tif"},
       {"P.tif", "W.tif", "S.tif", "Q50.tif"}},
      {"slope-area-fosm", {"--slope", slope, "--area", area}, {"--method", "fosm", "--reliability-output", "B.tif"},
       {"P.tif", "B.tif"}},
  };
  // Applied to the args of a case but not to its input: the slope and area paths contain .tif as
  // well and would be renamed to files that do not exist.
  auto named = [&](const std::string& prefix, std::vector<std::string> args) {
    for (std::string& a : args)
      if (a.find(".tif") != std::string::npos) a = dir.file(prefix + a);
    return args;
  };
  // The slope and area the second case reads, and the first case's reference.
  testutil::Output r = ops(std::vector<std::string>{"probability"} + cases[0].input + kRandomSoil +
                           named("ops-dem", cases[0].args) +
                           std::vector<std::string>{"--slope-output", slope, "--area-output", area, "-o",
                                                    dir.file("ops-demP.tif"), "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Has to follow the run above, which writes the slope and area grids that this one reads.
  r = ops(std::vector<std::string>{"probability"} + cases[1].input + kRandomSoil + named("ops-sa", cases[1].args) +
          std::vector<std::string>{"-o", dir.file("ops-saP.tif"), "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Prefixes of the reference files, in the order of the cases, since the loop uses one index for
  // both.
  const char* const refs[] = {"ops-dem", "ops-sa"};
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    for (int ranks = 1; ranks <= 3; ++ranks) {
      SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(ranks) + " ranks");
      // Case name and rank count keep the runs apart: the DEM case on 2 ranks writes dem2Q50.tif,
      // which is compared with ops-demQ50.tif here and opened again for its description below.
      const std::string prefix = std::string(c.name) + std::to_string(ranks);
      r = mpi(ranks, std::vector<std::string>{"probability"} + c.input + kRandomSoil + named(prefix, c.args) +
                         std::vector<std::string>{"-o", dir.file(prefix + "P.tif"), "-q"});
      ASSERT_EQ(r.status, 0) << r.err;
      for (const std::string& out : c.outputs) {
        const Grid mine = readGrid(dir.file(prefix + out));
        const Grid ref = readGrid(dir.file(std::string(refs[k]) + out));
        ASSERT_EQ(mine.cellCount(), ref.cellCount()) << out;
        EXPECT_TRUE(sameBits(mine.data(0), ref.data(0), ref.cellCount())) << out;
      }
    }
  }
  EXPECT_EQ(bandDescription(dir.file("dem2Q50.tif")), "critical rainfall, mm/day, 50% quantile");
  EXPECT_EQ(bandDescription(dir.file("slope-area-fosm3B.tif")), "reliability index (FOSM)");
  // Grids of the model's inputs (here the area as a transmissivity, the slope in
  // degrees as a friction angle, whose flat cells lie outside its domain and are
  // taken as nodata), from the DEM (windows with halo rows) and beside slope and area.
  const std::string degrees = dir.file("degrees.asc");
  r = ops({"slope", kDem, "--encoding", "degrees", "-o", degrees, "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The list ends with an option that still lacks its value, so each command has to append the
  // wetness file name directly after it.
  const std::vector<std::string> gridSoil = {"--density", "1700", "--friction-angle", degrees, "--soil-depth", "1",
                                             "--cohesion", "uniform:0:3000", "--transmissivity", area,
                                             "--recharge", "uniform:10:150", "--samples", "30", "--invalid-as-nodata",
                                             "--wetness-output"};
  // Only the inputs of the two cases are taken, without their method options: both now run with
  // the samples given in gridSoil.
  for (const auto& input : {cases[0].input, cases[1].input}) {
    const std::string tag = input[0] == kDem ? "g-dem" : "g-sa";
    r = ops(std::vector<std::string>{"probability"} + input + gridSoil +
            std::vector<std::string>{dir.file(tag + "ops-w.tif"), "-o", dir.file(tag + "ops-p.asc"), "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (int ranks : {1, 3}) {
      SCOPED_TRACE(tag + " on " + std::to_string(ranks) + " ranks");
      const std::string prefix = tag + std::to_string(ranks);
      r = mpi(ranks, std::vector<std::string>{"probability"} + input + gridSoil +
                         std::vector<std::string>{dir.file(prefix + "-w.tif"), "-o", dir.file(prefix + "-p.asc"), "-q"});
      ASSERT_EQ(r.status, 0) << r.err;
      // The probability is a text grid and is compared as text, which covers its header and the
      // way numbers are written. The wetness GeoTIFF is compared by its cell values.
      EXPECT_EQ(testutil::readText(dir.file(prefix + "-p.asc")), testutil::readText(dir.file(tag + "ops-p.asc")));
      const Grid mine = readGrid(dir.file(prefix + "-w.tif")), ref = readGrid(dir.file(tag + "ops-w.tif"));
      ASSERT_EQ(mine.cellCount(), ref.cellCount());
      EXPECT_TRUE(sameBits(mine.data(0), ref.data(0), ref.cellCount()));
    }
  }
  // Options of the other method are usage errors as in terrastab-ops.
  r = mpi(2, std::vector<std::string>{"probability", kDem, "--density", "1700", "--friction-angle", "35",
                                      "--transmissivity", "5", "--recharge", "10", "--method", "fosm", "--seed", "3",
                                      "-o", dir.file("x.tif")});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--seed is an option of --method monte-carlo"), std::string::npos) << r.err;
  EXPECT_FALSE(testutil::exists(dir.file("x.tif")));
}
// A grid of an input with cells outside its domain: every rank refuses at once with
// terrastab-ops' message (said once, whichever rank holds the first cell), or with
// --invalid-as-nodata writes terrastab-ops' bytes.
TEST(ProbabilityOps, TerrastabMpiChecksTheGridsDomainAsTerrastabOps) {
  testutil::TempDir dir;
  // Read for its size and cell size, so that the recharge grid fits the DEM cell for cell; the
  // elevations are not used here.
  Grid dem = readGrid(kDem);
  const int ncols = dem.ncols(), nrows = dem.nrows();
  testutil::Rows recharge(static_cast<std::size_t>(nrows), std::vector<double>(static_cast<std::size_t>(ncols), 40.0));
  recharge[150][7] = -1.0;  // on the last of three stripes
  // A second bad cell makes the reported count 2. It comes later in row order, so the message
  // still has to name row 150, column 7 and its value -1, with rows and columns counted from 0.
  recharge[190][3] = -2.0;
  testutil::writeText(dir.file("recharge.asc"), testutil::arcInfoText(recharge, dem.cellsize));
  // The fill is named because terrastab-mpi's results are compared with terrastab-ops' for the
  // priority-flood fill. Output name and --invalid-as-nodata are left out, as the runs below
  // differ in them.
  const std::vector<std::string> args = {"probability", kDem, "--fill", "priority-flood", "--density", "1700",
                                         "--friction-angle", "35", "--transmissivity", "5", "--recharge",
                                         dir.file("recharge.asc"), "--samples", "10", "-q"};
  // The part shared by the refusal and the warning: the first goes on with ";
  // --invalid-as-nodata", the second with ": taken as nodata".
  const std::string said = dir.file("recharge.asc") +
                           ": 2 cells lie outside the domain (the recharge must be a number of at least 0 mm/day), "
                           "the first at row 150, column 7: -1";
  testutil::Output r = ops(args + std::vector<std::string>{"-o", dir.file("ops.asc")});
  // Bad cells in a grid have a status of their own, 23, apart from the 2 of a usage error.
  EXPECT_EQ(r.status, 23);
  EXPECT_NE(r.err.find(said + "; --invalid-as-nodata"), std::string::npos) << r.err;
  // The refused run above named the same file; this one succeeds, and its ops.asc is the reference
  // for the ranks below.
  ASSERT_EQ(ops(args + std::vector<std::string>{"--invalid-as-nodata", "-o", dir.file("ops.asc")}).status, 0);
  for (int ranks : {1, 3}) {
    SCOPED_TRACE(std::to_string(ranks) + " ranks");
    r = mpi(ranks, args + std::vector<std::string>{"-o", dir.file("refused.asc")});
    EXPECT_EQ(r.status, 23) << r.err;
    const std::size_t at = r.err.find(said + "; --invalid-as-nodata");
    EXPECT_NE(at, std::string::npos) << r.err;
    // Searches again from one character after the first hit, so a second rank printing the message
    // would be found. If there was no first hit, at + 1 wraps to 0 and the whole text is searched,
    // which is well defined for std::size_t.
    EXPECT_EQ(r.err.find(said, at + 1), std::string::npos) << "said twice: " << r.err;
    EXPECT_FALSE(testutil::exists(dir.file("refused.asc")));
    // A different name from the refused run, so that the check for a missing refused.asc on 3
    // ranks is not upset by the file written on 1.
    r = mpi(ranks, args + std::vector<std::string>{"--invalid-as-nodata", "-o", dir.file("taken.asc")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(said + ": taken as nodata"), std::string::npos) << r.err;
    EXPECT_EQ(testutil::readText(dir.file("taken.asc")), testutil::readText(dir.file("ops.asc")));
  }
}
#endif
