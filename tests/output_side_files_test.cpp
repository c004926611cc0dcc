// Text outputs of terrastab-ops (ArcInfo, Surfer) keep their bytes and get
// NAME.aux.xml beside them, which GDAL reads as the file's description, unit,
// statistics and metadata. Each subcommand runs twice on text grids, with --no-aux
// (the operation's own way) and without: the same status, messages and output
// bytes, and beside each text output its side file. Side files go with their
// outputs on failure, are never written over a FIFO or an input, and are not
// made for an output that is a stream.
#include <gtest/gtest.h>

#include <gdal_priv.h>

#include <sys/stat.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "raster_fixture.h"
#include "test_util.h"

using testutil::TempDir;

namespace {

const std::string kOps = TERRASTAB_OPS_EXE;
const std::string kGdalInfo = "/usr/bin/gdalinfo";

testutil::Output ops(std::vector<std::string> args) {
  args.insert(args.begin(), kOps);
  return testutil::run(args);
}

constexpr int W = 24, H = 20;
std::vector<double> hillside() {
  std::vector<double> z(W * H);
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < W; ++c)
      z[r * W + c] = c < 6 ? 300.0 : 300.0 - 4.0 * (c - 5) - 0.6 * r + 2.0 * std::sin(0.7 * r + 0.3 * c);
  z[10 * W + 14] -= 15.0;
  z[H * W - 1] = -9999.0;
  return z;
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
  return s;
}

struct Case {
  std::string name;
  std::vector<std::string> args;     // {I} the inputs' folder, {O} the outputs'
  std::vector<std::string> outputs;  // the text outputs, in {O}
  std::string description;           // of the first output
  // A side file beside each output: not for the copies between text formats and
  // remove-sinks2 of text grids, which the operations make (their rows, nodata and
  // messages) and which write nothing beside their output.
  bool aux = true;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"slope", {"slope", "{I}/dem.asc", "--encoding", "degrees", "-o", "{O}/out.asc"}, {"out.asc"}, "slope"},
      {"curvature", {"curvature", "{I}/dem.asc", "-o", "{O}/out.asc"}, {"out.asc"},
       "curvature, positive in hollows"},
      {"remove-sinks", {"remove-sinks", "{I}/dem.asc", "-o", "{O}/out.asc"}, {"out.asc"}, "filled elevation"},
      {"remove-sinks-flood", {"remove-sinks", "{I}/dem.asc", "--fill", "priority-flood", "-o", "{O}/out.asc"},
       {"out.asc"}, "filled elevation"},
      {"remove-sinks2", {"remove-sinks2", "{I}/dem.asc", "-o", "{O}/out.asc"}, {"out.asc"}, "", false},
      {"remove-sinks2-surfer", {"remove-sinks2", "{I}/dem.asc", "--output-format", "surfer", "-o", "{O}/out.grd"},
       {"out.grd"}, "", false},
      {"area", {"area", "{I}/dem.asc", "--check-sinks", "-o", "{O}/out.asc"}, {"out.asc"}, "specific catchment area"},
      {"flow-distance", {"flow-distance", "{I}/dem.asc", "--direction-output", "{O}/dir.asc", "-o", "{O}/out.asc"},
       {"out.asc", "dir.asc"}, "flow distance to an outlet"},
      {"qovert", {"qovert", "{I}/slope.asc", "{I}/area.asc", "--density", "1700", "--friction-angle", "35", "-o",
       "{O}/out.asc"}, {"out.asc"}, "log10 q/T"},
      {"qovert-cohesive", {"qovert-cohesive", "{I}/slope.asc", "{I}/area.asc", "--density", "1700",
       "--friction-angle", "35", "--soil-depth", "1", "--cohesion", "2000", "-o", "{O}/out.asc"}, {"out.asc"},
       "log10 q/T"},
      {"pipeline", {"pipeline", "{I}/dem.asc", "--density", "1700", "--friction-angle", "35", "--transmissivity",
       "10", "--rainfall-output", "{O}/rain.asc", "--slope-output", "{O}/slope.asc", "-o", "{O}/out.asc"},
       {"out.asc", "rain.asc", "slope.asc"}, "log10 q/T"},
      {"probability", {"probability", "{I}/dem.asc", "--method", "fosm", "--density", "1700", "--friction-angle",
       "uniform:30:40", "--soil-depth", "1", "--cohesion", "2000", "--transmissivity", "10", "--recharge",
       "uniform:10:150", "-o", "{O}/out.asc"}, {"out.asc"}, "probability of failure"},
      {"add", {"add", "{I}/dem.asc", "{I}/dem.asc", "-o", "{O}/out.asc"}, {"out.asc"}, "sum (first + second)"},
      {"convert", {"convert", "{I}/dem.asc", "--to", "surfer", "-o", "{O}/out.grd"}, {"out.grd"}, "", false},
      {"arc2surf", {"arc2surf", "{I}/dem.asc", "-o", "{O}/out.grd"}, {"out.grd"}, "", false},
      {"surf2arc", {"surf2arc", "{I}/dem.grd", "-o", "{O}/out.asc"}, {"out.asc"}, "", false},
      {"convert-raster", {"convert", "{I}/dem.tif", "-o", "{O}/out.asc"}, {"out.asc"}, "converted grid"},
      {"arc2surf-raster", {"arc2surf", "{I}/dem.tif", "-o", "{O}/out.grd"}, {"out.grd"}, "converted grid"},
  };
  return table;
}

struct Read {
  std::string description, unit;
  std::map<std::string, std::string> metadata, bandMetadata;
};

std::map<std::string, std::string> items(char** list) {
  std::map<std::string, std::string> m;
  for (char** p = list; p != nullptr && *p != nullptr; ++p) {
    const std::string item = *p;
    const std::size_t eq = item.find('=');
    if (eq != std::string::npos) m[item.substr(0, eq)] = item.substr(eq + 1);
  }
  return m;
}

Read readWithGdal(const std::string& name) {
  GDALAllRegister();
  Read r;
  GDALDatasetUniquePtr ds(GDALDataset::Open(name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!ds) {
    ADD_FAILURE() << "GDAL cannot open " << name;
    return r;
  }
  r.description = ds->GetRasterBand(1)->GetDescription();
  r.unit = ds->GetRasterBand(1)->GetUnitType();
  r.metadata = items(ds->GetMetadata());
  r.bandMetadata = items(ds->GetRasterBand(1)->GetMetadata());
  return r;
}

class OutputSideFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    in = dir.file("in");
    ASSERT_EQ(::mkdir(in.c_str(), 0755), 0);
    const rasterfixture::Frame frame{W, H, 10.0, 600000.0, 5100000.0, -9999.0};
    rasterfixture::writeArcInfo(in + "/dem.asc", frame, hillside());
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"slope", in + "/dem.asc", "--no-aux", "-o", in + "/slope.asc"},
             {"area", in + "/dem.asc", "--no-aux", "-o", in + "/area.asc"},
             {"arc2surf", in + "/dem.asc", "--no-aux", "-o", in + "/dem.grd"},
             {"convert", in + "/dem.asc", "-o", in + "/dem.tif"}}) {
      const testutil::Output made = ops(args);
      ASSERT_EQ(made.status, 0) << made.err;
    }
  }
  TempDir dir;
  std::string in;
};

TEST_F(OutputSideFiles, TextOutputsKeepTheirBytesAndGetASideFileGdalReads) {
  int k = 0;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::string plain = dir.file("plain" + std::to_string(k)), aux = dir.file("aux" + std::to_string(k));
    ++k;
    ASSERT_EQ(::mkdir(plain.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(aux.c_str(), 0755), 0);
    auto argsFor = [&](const std::string& out, bool noAux) {
      std::vector<std::string> args;
      for (const std::string& a : c.args) args.push_back(replaceAll(replaceAll(a, "{I}", in), "{O}", out));
      if (noAux) args.push_back("--no-aux");
      return args;
    };
    const testutil::Output without = ops(argsFor(plain, true));
    const testutil::Output with = ops(argsFor(aux, false));
    EXPECT_TRUE(without.status == 0 || without.status == 10) << without.err;
    EXPECT_EQ(with.status, without.status);
    EXPECT_EQ(with.out, without.out);
    EXPECT_EQ(replaceAll(with.err, aux, "{O}"), replaceAll(without.err, plain, "{O}"));
    std::vector<std::string> expected = testutil::listing(plain);
    for (const std::string& o : c.outputs) {
      EXPECT_EQ(testutil::readText(aux + "/" + o), testutil::readText(plain + "/" + o)) << o;
      if (c.aux) expected.push_back(o + ".aux.xml");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(testutil::listing(aux), expected);
    for (const std::string& o : c.outputs) EXPECT_FALSE(testutil::exists(plain + "/" + o + ".aux.xml")) << o;
    if (!c.aux) continue;

    Read r = readWithGdal(aux + "/" + c.outputs[0]);
    EXPECT_EQ(r.description, c.description);
    EXPECT_EQ(r.metadata["TERRASTAB_PROGRAM"], "terrastab-ops");
    EXPECT_EQ(r.metadata["TERRASTAB_COMMAND"], c.args[0]);
    EXPECT_EQ(r.bandMetadata.count("STATISTICS_MEAN"), 1u);
  }
}

// gdalinfo of the text grid shows its side file's description, unit and statistics;
// the rainfall's are those of its finite cells.
TEST_F(OutputSideFiles, GdalInfoOfATextGridShowsItsSideFile) {
  const std::string out = dir.file("rain.asc");
  const testutil::Output run = ops({"pipeline", in + "/dem.asc", "--density", "1700", "--friction-angle", "35",
                                    "--transmissivity", "10", "--rainfall-output", out, "-o", dir.file("q.asc")});
  ASSERT_EQ(run.status, 0) << run.err;
  const testutil::Output info = testutil::run({kGdalInfo, "-stats", out});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("Description = critical rainfall"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Unit Type: mm/day"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("TERRASTAB_POSITIVE_INFINITE_CELLS="), std::string::npos) << info.out;
  EXPECT_EQ(info.out.find("nan"), std::string::npos) << info.out;
}

// A run that fails at its last output leaves neither the earlier outputs nor their
// side files, nor any temporary file.
TEST_F(OutputSideFiles, NothingLeftBehindOnFailure) {
  const std::string out = dir.file("out");
  ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
  const testutil::Output run =
      ops({"pipeline", in + "/dem.asc", "--density", "1700", "--friction-angle", "35", "--slope-output",
           out + "/slope.asc", "--area-output", out + "/area.asc", "-o", out + "/missing/q.asc"});
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(testutil::listing(out), std::vector<std::string>{});
}

// No side file is written over a FIFO of its name, nor made for an output that is
// a stream, nor allowed to replace an input.
TEST_F(OutputSideFiles, NeverOverAFifoAStreamOrAnInput) {
  const std::string out = dir.file("s.asc");
  ASSERT_EQ(::mkfifo((out + ".aux.xml").c_str(), 0644), 0);
  testutil::Output run = ops({"slope", in + "/dem.asc", "-o", out});
  EXPECT_EQ(run.status, 0) << run.err;
  struct stat st {};
  ASSERT_EQ(::stat((out + ".aux.xml").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(testutil::exists(out));

  // A device: written as the operation writes it, nothing beside.
  const testutil::Output plain = ops({"slope", in + "/dem.asc", "--no-aux", "-o", "/dev/stdout"});
  run = ops({"slope", in + "/dem.asc", "-o", "/dev/stdout"});
  EXPECT_EQ(run.status, plain.status) << run.err;
  EXPECT_EQ(run.out, plain.out);
  EXPECT_EQ(run.err, plain.err);

  // An input named as an output's side file is refused before anything is written.
  testutil::writeText(dir.file("g.asc.aux.xml"), testutil::readText(in + "/dem.asc"));
  run = ops({"slope", dir.file("g.asc.aux.xml"), "-o", dir.file("g.asc")});
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("g.asc.aux.xml"), std::string::npos) << run.err;
  EXPECT_FALSE(testutil::exists(dir.file("g.asc")));
  // With --no-aux there is no side file, so no conflict.
  run = ops({"slope", dir.file("g.asc.aux.xml"), "--no-aux", "-o", dir.file("g.asc")});
  EXPECT_EQ(run.status, 0) << run.err;
}

}  // namespace
