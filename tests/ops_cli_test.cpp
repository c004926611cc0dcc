// terrastab-ops, run as a process: each subcommand against the operation called
// directly, usage errors, help texts, and the maps decoded with cairo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "terrain/flow.h"
#include "terrain/flow_ops.h"
#include "terrain/priority_flood.h"
#include "terrastab/terrastab.h"
#include "picture.h"
#include "test_util.h"

using testutil::arcInfoText;
using testutil::capture;
using testutil::readText;
using testutil::TempDir;
using testutil::writeText;

namespace {

const std::string kOps = TERRASTAB_OPS_EXE;
constexpr double ND = -9999.0;

const std::vector<std::string> kSubcommands = {
    "slope",    "curvature",         "check-sinks",    "remove-sinks", "remove-sinks2", "area",
    "flow-distance", "qovert",       "qovert-cohesive", "pipeline",    "pipeline-cohesive", "random-classes",
    "add",      "subtract",          "multiply",       "divide",       "convert",       "arc2surf",
    "surf2arc", "map"};

testutil::Output ops(std::vector<std::string> args) {
  args.insert(args.begin(), kOps);
  return testutil::run(args);
}

// Small grids shared by the tests: an elevation grid with one sink (at column 3,
// row 3) and a nodata cell, a sink-free plane, slope and area grids, a second grid
// for the arithmetic, one with another header, and the elevation as a Surfer file.
struct Grids {
  TempDir dir;
  std::string dem = dir.file("dem.asc");
  std::string plane = dir.file("plane.asc");
  std::string slope = dir.file("slope.asc");
  std::string area = dir.file("area.asc");
  std::string second = dir.file("second.asc");
  std::string other = dir.file("other.asc");
  std::string demGrd = dir.file("dem.grd");
  std::string missing = dir.file("missing.asc");
  static constexpr int kDemValid = 41;

  Grids() {
    writeText(dem, arcInfoText({{10, 10, 10, 10, 10, 10, 10},
                                {10, 8, 7, 6, 7, 8, 10},
                                {10, 7, 4, 5, 3, 7, 10},
                                {10, 6, 5, 2, 4, 6, 9},
                                {10, 7, 6, 4, 5, ND, 8},
                                {10, 10, 10, 10, 10, 10, 10}},
                               10.0));
    writeText(plane, arcInfoText({{0, 1, 2, 3}, {2, 3, 4, 5}, {4, 5, 6, 7}, {6, 7, 8, 9}}, 10.0));
    writeText(slope, arcInfoText({{0.5, 0.2, ND}, {0.9, 0.0, 0.3}}, 10.0));
    writeText(area, arcInfoText({{100, 50, 20}, {10, ND, 400}}, 10.0));
    writeText(second, arcInfoText({{1, 2, 0, 4, 5, 6, 7},
                                   {1, 2, 3, 4, 5, 6, 7},
                                   {ND, 2, 3, 4, 5, 6, 7},
                                   {1, 2, 3, 0, 5, 6, 7},
                                   {1, 2, 3, 4, 5, 6, 7},
                                   {1, 2, 3, 4, 5, 6, -2}},
                                  10.0));
    writeText(other, arcInfoText({{1, 2}, {3, 4}}, 10.0));
    EXPECT_EQ(capture([&] { return do_Arc2Surf(dem.c_str(), demGrd.c_str(), 0); }).status, 0);
  }
  std::string file(const std::string& name) const { return dir.file(name); }
};

// One subcommand run against the operation it stands for.
struct Case {
  std::string name;
  std::vector<std::string> args;  // after the program's name
  std::function<int()> direct;
  std::optional<int> status;  // what the operation is expected to return, where that matters
  std::vector<std::pair<std::string, std::string>> files = {};  // (the process's, the direct call's)
  bool messages = true;                                          // verbose is not 0
};

int exitOf(int status) { return status < 0 ? -status : status; }

}  // namespace

TEST(OpsCli, EachSubcommandGivesItsOperationsOutputMessagesAndStatus) {
  Grids g;
  auto f = [&](const std::string& n) { return g.file(n); };
  const std::string bad = f("no/such/folder/out.asc");
  const std::vector<Case> cases = {
      {"slope", {"slope", g.dem, "--encoding", "degrees"},
       [&] { return do_Slope(g.dem.c_str(), nullptr, 0, 4, 1); }, 0},
      {"curvature", {"curvature", g.dem, "-q"}, [&] { return do_Curvature(g.dem.c_str(), nullptr, 0, 0); }, 0, {},
       false},
      {"remove-sinks", {"remove-sinks", g.dem, "--increment", "0.5", "--max-passes", "10"},
       [&] { return do_RemoveSinks(g.dem.c_str(), nullptr, 0, 0.5f, 10, 1); }, 0},
      {"remove-sinks2",
       {"remove-sinks2", g.dem, "--output-format", "surfer", "--increment", "0.25", "--max-passes", "5", "-v", "2"},
       [&] { return do_RemoveSinks2(g.dem.c_str(), nullptr, 0, 1, 0.25, 5, 2); }, 0},
      {"area", {"area", g.dem, "--check-sinks", "--no-divide"},
       [&] { return do_Area(g.dem.c_str(), nullptr, 0, 1, 1, 1); }, 10},
      {"flow-distance", {"flow-distance", g.dem, "--direction-output", f("cli_dir.asc"), "--increment", "0.5"},
       [&] { return do_FlowDistance(g.dem.c_str(), nullptr, f("direct_dir.asc").c_str(), nullptr, 0, 0, 0.5, 100, 1); },
       0, {{f("cli_dir.asc"), f("direct_dir.asc")}}},
      {"qovert", {"qovert", g.slope, g.area, "--density", "1700", "--friction-angle", "35", "--encoding", "tangent"},
       [&] { return do_QoverT(g.slope.c_str(), g.area.c_str(), nullptr, 0, 1, 1700.0f, 35.0f, 1); }, 0},
      {"qovert-cohesive",
       {"qovert-cohesive", g.slope, g.area, "--density", "1700", "--friction-angle", "35", "--soil-depth", "1.0",
        "--cohesion", "2000"},
       [&] { return do_Tarvex(g.slope.c_str(), g.area.c_str(), nullptr, 0, 0, 1700.0f, 35.0f, 1.0f, 2000.0f, 1); },
       0},
      {"pipeline",
       {"pipeline", g.dem, "--density", "1600", "--friction-angle", "33", "--increment", "0.1", "--sink-output",
        f("cli_sink.asc"), "--slope-output", f("cli_slope.asc"), "--area-output", f("cli_area.asc")},
       [&] {
         return do_Velkor(g.dem.c_str(), f("direct_sink.asc").c_str(), f("direct_slope.asc").c_str(),
                          f("direct_area.asc").c_str(), nullptr, 0, 0.1f, 1600.0f, 33.0f, 1);
       },
       0,
       {{f("cli_sink.asc"), f("direct_sink.asc")},
        {f("cli_slope.asc"), f("direct_slope.asc")},
        {f("cli_area.asc"), f("direct_area.asc")}}},
      // The sinks kept: the area's sink check counts them (verbose -1), so 10.
      {"pipeline-cohesive",
       {"pipeline-cohesive", g.dem, "--keep-sinks", "--density", "1700", "--friction-angle", "35", "--soil-depth",
        "1.5", "--cohesion", "1000", "-o", f("cli_qt.asc"), "-v", "-1"},
       [&] {
         return do_VelkorCF(g.dem.c_str(), "!", nullptr, nullptr, f("direct_qt.asc").c_str(), 0, 0.01f, 1700.0f,
                            35.0f, 1.5f, 1000.0f, -1);
       },
       10, {{f("cli_qt.asc"), f("direct_qt.asc")}}},
      // Every valid cell in one class: the same grid whatever the clock says.
      {"random-classes",
       {"random-classes", g.dem, "--count", std::to_string(Grids::kDemValid), "--classes", "1"},
       [&] { return do_Rangrid(g.dem.c_str(), Grids::kDemValid, 1, nullptr, 0, 1); }, 0},
      {"add", {"add", g.dem, g.second}, [&] { return do_GridAdd(g.dem.c_str(), g.second.c_str(), nullptr, 0, 1); },
       0},
      {"subtract", {"subtract", g.dem, g.second},
       [&] { return do_GridSub(g.dem.c_str(), g.second.c_str(), nullptr, 0, 1); }, 0},
      {"multiply", {"multiply", g.dem, g.second},
       [&] { return do_GridMul(g.dem.c_str(), g.second.c_str(), nullptr, 0, 1); }, 0},
      {"divide", {"divide", g.dem, g.second},
       [&] { return do_GridDiv(g.dem.c_str(), g.second.c_str(), nullptr, 0, 1); }, 0},
      {"convert", {"convert", g.demGrd, "--from", "surfer", "--to", "values"},
       [&] { return do_ReadWrite(g.demGrd.c_str(), nullptr, 1, 2, 1); }, 0},
      {"arc2surf", {"arc2surf", g.dem, "-o", f("cli.grd")},
       [&] { return do_Arc2Surf(g.dem.c_str(), f("direct.grd").c_str(), 1); }, 0,
       {{f("cli.grd"), f("direct.grd")}}},
      {"surf2arc", {"surf2arc", g.demGrd, "-o", f("cli_back.asc")},
       [&] { return do_Surf2Arc(g.demGrd.c_str(), f("direct_back.asc").c_str(), 1); }, 0,
       {{f("cli_back.asc"), f("direct_back.asc")}}},
      // Failures: the operation's messages, then a line end; the status's magnitude.
      {"missing input", {"slope", g.missing}, [&] { return do_Slope(g.missing.c_str(), nullptr, 0, 0, 1); },
       GRID_CANT_OPEN},
      {"header mismatch", {"add", g.dem, g.other},
       [&] { return do_GridAdd(g.dem.c_str(), g.other.c_str(), nullptr, 0, 1); }, GRID_HEADER_MISMATCH},
      {"fill increment 0", {"remove-sinks", g.dem, "--increment", "0"},
       [&] { return do_RemoveSinks(g.dem.c_str(), nullptr, 0, 0.0f, 100, 1); }, GRID_BAD_ARGUMENT},
      {"ArcInfo file read as Surfer",
       {"pipeline-cohesive", g.dem, "--format", "surfer", "--density", "1700", "--friction-angle", "35",
        "--soil-depth", "1", "--cohesion", "2000"},
       [&] {
         return do_VelkorCF(g.dem.c_str(), nullptr, nullptr, nullptr, nullptr, 1, 0.01f, 1700.0f, 35.0f, 1.0f,
                            2000.0f, 1);
       },
       GRID_BAD_DATA},
      {"output cannot be created", {"convert", g.dem, "-o", bad},
       [&] { return do_ReadWrite(g.dem.c_str(), bad.c_str(), 0, 0, 1); }, GRID_CANT_CREATE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testutil::Output want = capture(c.direct);
    if (c.status) {
      ASSERT_EQ(want.status, *c.status) << want.err;
    }
    const testutil::Output got = ops(c.args);
    EXPECT_EQ(got.status, exitOf(want.status));
    EXPECT_EQ(got.out, want.out);
    // terrastab-ops adds only its own warnings (about what the text formats cannot
    // hold; tested in ops_warnings_test.cpp), each a line of its own at the end.
    std::string err = got.err;
    for (std::size_t at; (at = err.find("terrastab-ops: warning: ")) != std::string::npos;)
      err.erase(at, err.find('\n', at) + 1 - at);
    EXPECT_EQ(err, want.err + (want.status < 0 && c.messages ? "\n" : ""));
    for (const auto& [mine, theirs] : c.files) {
      ASSERT_TRUE(testutil::exists(mine)) << mine;
      EXPECT_EQ(readText(mine), readText(theirs)) << mine;
    }
  }
}

TEST(OpsCli, EncodingNamesAreTheCodes) {
  Grids g;
  const std::vector<std::pair<std::string, int16_t>> names = {
      {"radians", 0}, {"tangent", 1},        {"sine", 2},        {"cosine", 3},       {"degrees", 4},
      {"DEGREES", 4}, {"scaled-tangent", 5}, {"scaled-sine", 6}, {"scaled-cosine", 7}, {"6", 6}};
  for (const auto& [name, encoding] : names) {
    SCOPED_TRACE(name);
    const int16_t code = encoding;
    const auto want = capture([&] { return do_Slope(g.dem.c_str(), nullptr, 0, code, 0); });
    const auto got = ops({"slope", g.dem, "--encoding", name, "-q"});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, want.out);
  }
  // Without --encoding: radians.
  EXPECT_EQ(ops({"slope", g.dem, "-q"}).out, capture([&] { return do_Slope(g.dem.c_str(), nullptr, 0, 0, 0); }).out);
}

TEST(OpsCli, CheckSinksExitsOneForSinksAndPrintsACountAtNegativeLevels) {
  Grids g;
  struct Row {
    std::string grid;
    std::vector<std::string> extra;
    int16_t verbose;
    int exit;
    std::string out;
  };
  const std::vector<Row> rows = {
      {g.dem, {}, 1, 1, ""},          {g.plane, {}, 1, 0, ""},         {g.dem, {"-v", "3"}, 3, 1, ""},
      {g.dem, {"-v", "-1"}, -1, 1, "1\n"}, {g.plane, {"-v", "-2"}, -2, 0, "0\n"}, {g.dem, {"-q"}, 0, 1, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.grid + " " + std::to_string(r.verbose));
    const auto want = capture([&] { return do_CheckSinks(r.grid.c_str(), 0, r.verbose); });
    std::vector<std::string> args = {"check-sinks", r.grid};
    args.insert(args.end(), r.extra.begin(), r.extra.end());
    const auto got = ops(args);
    EXPECT_EQ(got.status, r.exit);
    EXPECT_EQ(got.out, r.out);
    EXPECT_EQ(got.err, want.err);
  }
  const auto missing = ops({"check-sinks", g.missing});
  EXPECT_EQ(missing.status, 22);
  EXPECT_EQ(missing.err, "Reading elevation grid ...\nreadGrid: Can't open " + g.missing +
                             " ...\nError reading elevation grid!\n");
}

// A sink-removed grid name that begins with "!" is a file, not the order to skip
// the sink step.
TEST(OpsCli, PipelineWritesASinkFileWhoseNameBeginsWithExclamationMark) {
  Grids g;
  const std::string command = "cd '" + g.dir.path() + "' && '" + kOps +
                              "' pipeline dem.asc --density 1700 --friction-angle 35 -q --sink-output '!filled.asc'";
  const auto got = testutil::run({"/bin/sh", "-c", command});
  ASSERT_EQ(got.status, 0) << got.err;
  const std::string direct = g.file("filled.asc");
  ASSERT_EQ(capture([&] { return do_RemoveSinks(g.dem.c_str(), direct.c_str(), 0, 0.01f, 100, 0); }).status, 0);
  ASSERT_TRUE(testutil::exists(g.file("!filled.asc")));
  EXPECT_EQ(readText(g.file("!filled.asc")), readText(direct));
}

TEST(OpsCli, UsageErrorsExitTwoAndComputeNothing) {
  Grids g;
  const std::string out = g.file("never.asc");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"bogus"},
      {"slope"},
      {"slope", g.dem, "extra"},
      {"slope", g.dem, "--bogus"},
      {"slope", g.dem, "--encoding", "gradians", "-o", out},
      {"slope", g.dem, "-q", "-v", "2", "-o", out},
      {"slope", g.dem, "--format", "index", "-o", out},
      {"qovert", g.slope, g.area, "--friction-angle", "35", "-o", out},
      {"qovert", g.slope, g.area, "--density", "abc", "--friction-angle", "35", "-o", out},
      {"qovert", g.slope, g.area, "--density", "0x10", "--friction-angle", "35", "-o", out},
      {"qovert", g.slope, g.area, "--density", "nan", "--friction-angle", "35", "-o", out},
      {"qovert-cohesive", g.slope, g.area, "--density", "1700", "--friction-angle", "35", "--soil-depth", "1",
       "-o", out},
      {"remove-sinks", g.dem, "--max-passes", "40000", "-o", out},
      {"remove-sinks", g.dem, "--max-passes", "1.5", "-o", out},
      {"remove-sinks", g.dem, "-v", "99999", "-o", out},
      {"random-classes", g.dem, "--count", "3", "-o", out},
      {"arc2surf", g.dem},
      {"pipeline", g.dem, "--density", "1700", "--friction-angle", "35", "--keep-sinks", "--sink-output", out},
      {"convert", g.dem, "--from", "values", "-o", out},
      {"map", g.dem, "--scale", "0", "-o", out},
      {"map", g.dem, "--kind", "rain", "-o", out},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    SCOPED_TRACE(shown);
    const auto got = ops(args);
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.out, "");
    EXPECT_NE(got.err, "");
    // In the project's words, never the option parser's, with where to look.
    EXPECT_EQ(got.err.find("FAILED"), std::string::npos) << got.err;
    EXPECT_EQ(got.err.find("not expected"), std::string::npos) << got.err;
    EXPECT_NE(got.err.find("--help for its options.\n"), std::string::npos) << got.err;
    EXPECT_FALSE(testutil::exists(out));
  }
  // What was not understood, named.
  const std::vector<std::pair<std::vector<std::string>, std::string>> said = {
      {{"slope", g.dem, "--encoding", "gradians"},
       "--encoding: gradians is not one of: cosine, degrees, radians, scaled-cosine, scaled-sine, scaled-tangent, "
       "sine, tangent\nRun terrastab-ops slope --help for its options.\n"},
      {{"pipeline", g.dem, "--density", "1700", "--friction-angle", "35", "--fill", "flood"},
       "--fill: flood is not one of: priority-flood, raise\n"},
      {{"map", g.dem, "--kind", "rain"}, "--kind: rain is not one of: area, aspect, classes, curvature, elevation"},
      {{"slope", g.dem, "--threads", "2"}, "unknown option --threads of terrastab-ops slope\n"},
      {{"slope", g.dem, "extra"}, "unexpected argument extra for terrastab-ops slope\n"},
  };
  for (const auto& [args, words] : said) {
    const auto got = ops(args);
    EXPECT_EQ(got.status, 2) << got.err;
    EXPECT_NE(got.err.find(words), std::string::npos) << got.err;
  }
}

TEST(OpsCli, HelpForTheProgramAndEverySubcommand) {
  const auto top = ops({"--help"});
  EXPECT_EQ(top.status, 0);
  EXPECT_NE(top.out.find("Exit status"), std::string::npos);
  for (const std::string& name : kSubcommands) {
    SCOPED_TRACE(name);
    EXPECT_NE(top.out.find("\n  " + name + " "), std::string::npos);
    const auto help = ops({name, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_NE(help.out.find("Usage: terrastab-ops " + name + " [OPTIONS]"), std::string::npos);
    EXPECT_NE(help.out.find("Example:\n  terrastab-ops " + name + " "), std::string::npos);
  }
  // Units are named where the numbers are asked for.
  const auto cohesive = ops({"pipeline-cohesive", "--help"});
  for (const char* unit : {"--density KG_PER_M3", "--friction-angle DEGREES", "--soil-depth M", "--cohesion N_PER_M2"})
    EXPECT_NE(cohesive.out.find(unit), std::string::npos) << unit;
}

// ---- maps ------------------------------------------------------------------------

namespace {

using testutil::Picture;

// The cells of a map of width x height pixels, inside its frame.
Picture mapCells(const std::string& bytes, int width, int height) {
  return testutil::framed(testutil::decodePng(bytes), width, height);
}

std::vector<std::uint8_t> rgb(std::uint32_t hex) {
  return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8), static_cast<std::uint8_t>(hex),
          0xff};
}
const std::vector<std::uint8_t> kClear = {0, 0, 0, 0};

// The PNG signature, and a picture with room for more than the map.
void expectPngHeader(const std::string& bytes, std::uint32_t width, std::uint32_t height) {
  ASSERT_GE(bytes.size(), 24u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(bytes.substr(12, 4), "IHDR");
  auto be32 = [&](std::size_t k) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[k + i]);
    return v;
  };
  EXPECT_GT(be32(16), width);
  EXPECT_GT(be32(20), height);
}

// One cell of every stability class, the class bounds, nodata and NaN; the colours
// each cell must have (the README's table).
const std::vector<std::vector<double>> kStability = {{-10, -3.5, -3.1, -2.9, -2.6, -2.3, -1, 10},
                                                     {ND, -3.1000001, -2.8, -2.5, -2.2, -4, -0.1, std::nan("")}};
const std::vector<std::vector<std::uint32_t>> kStabilityColours = {
    {0xa50026, 0xd73027, 0xf46d43, 0xf46d43, 0xfdae61, 0xfee08b, 0xa6d96a, 0x1a9850},
    {0, 0xd73027, 0xfdae61, 0xfee08b, 0xa6d96a, 0xd73027, 0xa6d96a, 0}};

}  // namespace

TEST(OpsCliMap, StabilityClassesNodataTransparentAndScale) {
  TempDir dir;
  const std::string qt = dir.file("qt.asc"), png = dir.file("qt.png");
  writeText(qt, arcInfoText(kStability));
  for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--kind", "qovert"}}) {
    std::vector<std::string> args = {"map", qt, "--scale", "3", "-o", png};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto got = ops(args);
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "Reading grid ...\nDrawing map ...\nWriting map ...\n");
    const std::string bytes = readText(png);
    expectPngHeader(bytes, 24, 6);
    const Picture pic = mapCells(bytes, 24, 6);
    ASSERT_TRUE(pic.ok);
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 24; ++x) {
        const std::uint32_t want = kStabilityColours[y / 3][x / 3];
        EXPECT_EQ(pic.at(x, y), want == 0 ? kClear : rgb(want)) << "pixel " << x << ", " << y;
      }
    }
  }
}

// A Surfer file lists its southern row first; the map still puts north at the top,
// so the Surfer copy of a grid draws the same picture as the ArcInfo one.
TEST(OpsCliMap, SurferGridsAreDrawnNorthUp) {
  TempDir dir;
  const std::string qt = dir.file("qt.asc"), grd = dir.file("qt.grd");
  writeText(qt, arcInfoText(kStability));
  ASSERT_EQ(capture([&] { return do_Arc2Surf(qt.c_str(), grd.c_str(), 0); }).status, 0);
  const auto arc = ops({"map", qt, "--scale", "1", "-q"});
  const auto surfer = ops({"map", grd, "--format", "surfer", "--kind", "qovert", "--scale", "1", "-q"});
  ASSERT_EQ(arc.status, 0) << arc.err;
  ASSERT_EQ(surfer.status, 0) << surfer.err;
  const Picture a = mapCells(arc.out, 8, 2), s = mapCells(surfer.out, 8, 2);
  ASSERT_TRUE(a.ok && s.ok);
  EXPECT_EQ(a.rgba, s.rgba);
  EXPECT_EQ(s.at(0, 0), rgb(0xa50026));
  EXPECT_EQ(s.at(0, 1), kClear);
}

TEST(OpsCliMap, RampsRunFromTheLowestToTheHighestValue) {
  TempDir dir;
  const std::string slope = dir.file("slope.asc"), elev = dir.file("elev.asc"), flat = dir.file("flat.asc");
  writeText(slope, arcInfoText({{0.1, 0.5, 0.9, ND}}));
  writeText(elev, arcInfoText({{100, 150, 200, ND}}));
  writeText(flat, arcInfoText({{5, 5, 5, 5}}));
  struct Row {
    std::vector<std::string> args;
    std::vector<std::uint32_t> colours;
  };
  const std::vector<Row> rows = {
      // Guessed: every value within [0, pi/2].
      {{"map", slope, "--scale", "1", "-q"}, {0xffffcc, 0xfd8d3c, 0x800026}},
      // Level relief shades nothing.
      {{"map", elev, "--relief", flat, "--scale", "1", "-q"}, {0x1a7a3a, 0xe8e08a, 0xf2efe9}},
      {{"map", slope, "--kind", "elevation", "--relief", flat, "--scale", "1", "-q"}, {0x1a7a3a, 0xe8e08a, 0xf2efe9}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.args[1]);
    const auto got = ops(r.args);
    ASSERT_EQ(got.status, 0) << got.err;
    const Picture pic = mapCells(got.out, 4, 1);
    ASSERT_TRUE(pic.ok);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(pic.at(x, 0), rgb(r.colours[x])) << x;
    EXPECT_EQ(pic.at(3, 0), kClear);
  }
}

// The light comes from the north-west: a slope facing it is brighter than level
// ground of the same colour, one facing away darker.
TEST(OpsCliMap, ElevationIsShadedByItsOwnRelief) {
  TempDir dir;
  std::vector<std::vector<double>> up, down;
  for (int r = 0; r < 5; ++r) {
    up.emplace_back();
    down.emplace_back();
    for (int c = 0; c < 5; ++c) {
      up.back().push_back(10.0 * (c + r));     // rises to the south-east: faces north-west
      down.back().push_back(-10.0 * (c + r));  // faces south-east
    }
  }
  auto centre = [&](const std::vector<std::vector<double>>& rows, const std::string& name) {
    writeText(dir.file(name), arcInfoText(rows));
    const auto got = ops({"map", dir.file(name), "--kind", "elevation", "--scale", "1", "-q"});
    EXPECT_EQ(got.status, 0) << got.err;
    const Picture pic = mapCells(got.out, 5, 5);
    EXPECT_TRUE(pic.ok);
    if (!pic.ok) return 0;
    const auto p = pic.at(2, 2);
    return p[0] + p[1] + p[2];
  };
  const int lit = centre(up, "up.asc"), shaded = centre(down, "down.asc");
  const auto base = rgb(0xe8e08a);  // the middle of the ramp, where all three centres lie
  EXPECT_GT(lit, base[0] + base[1] + base[2]);
  EXPECT_LT(shaded, base[0] + base[1] + base[2]);
}

TEST(OpsCliMap, WritesToStandardOutputAndReportsFailures) {
  Grids g;
  const auto listed = ops({"map", g.dem, "--scale", "2"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  expectPngHeader(listed.out, 14, 12);
  const Picture pic = mapCells(listed.out, 14, 12);
  ASSERT_TRUE(pic.ok);
  EXPECT_EQ(pic.at(10, 8), kClear);  // the nodata cell at column 5, row 4
  EXPECT_EQ(pic.at(0, 0)[3], 0xff);

  const auto missing = ops({"map", g.missing, "-o", g.file("x.png")});
  EXPECT_EQ(missing.status, 22);
  EXPECT_EQ(missing.err, "Reading grid ...\nreadGrid: Can't open " + g.missing + " ...\nError reading grid!\n");
  EXPECT_FALSE(testutil::exists(g.file("x.png")));

  const auto mismatch = ops({"map", g.dem, "--relief", g.other, "-q"});
  EXPECT_EQ(mismatch.status, 7);
  EXPECT_EQ(mismatch.out, "");

  const std::string bad = g.file("no/such/folder/x.png");
  const auto cant = ops({"map", g.dem, "-o", bad});
  EXPECT_EQ(cant.status, 21);
  EXPECT_EQ(cant.err, "Reading grid ...\nDrawing map ...\nWriting map ...\nmap: Can't create " + bad +
                          " ...\nError writing map!\n");
}

// A map refused for its size says why, with -q too (quiet silences progress, not
// the reason of a refusal), and writes nothing; a title that is not UTF-8 is a
// usage error before anything is read.
TEST(OpsCliMap, RefusalsAreToldUnderQuietAndTitlesMustBeUtf8) {
  Grids g;
  const std::string wide = g.file("wide.asc");
  writeText(wide, arcInfoText(std::vector<std::vector<double>>(2, std::vector<double>(40, 5.0))));
  const std::string out = g.file("map.png");
  for (const auto& quiet : {std::vector<std::string>{"-q"}, {"-v", "0"}, {}}) {
    std::vector<std::string> args = {"map", wide, "--scale", "1000", "-o", out};
    args.insert(args.end(), quiet.begin(), quiet.end());
    const auto r = ops(args);
    SCOPED_TRACE(quiet.empty() ? "verbose" : quiet[0]);
    EXPECT_EQ(r.status, 9);
    EXPECT_NE(r.err.find("Picture size out of range: the map would be 40000 x 2000 pixels, and a side can be 1 to "
                         "32767 (a smaller --scale draws it)!\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(testutil::exists(out));
  }
  // Its neighbour that fits is drawn.
  EXPECT_EQ(ops({"map", wide, "--scale", "16", "-q", "-o", out}).status, 0);
  std::remove(out.c_str());

  for (const auto& title : {std::string("\xff"), std::string("caf\xc3"), std::string("\xc0\xaf"),
                                  std::string("\xed\xa0\x80"), std::string("ok \xf4\x90\x80\x80")}) {
    const auto r = ops({"map", g.dem, "--title", title, "-q", "-o", out});
    EXPECT_EQ(r.status, 2) << title;
    EXPECT_NE(r.err.find("--title: not valid UTF-8 text"), std::string::npos) << r.err;
    EXPECT_FALSE(testutil::exists(out));
  }
  const auto accented = ops({"map", g.dem, "--title", "Pente \xc3\xa9\xe2\x82\xac\xf0\x9f\x97\xba", "-q", "-o", out});
  EXPECT_EQ(accented.status, 0) << accented.err;
  EXPECT_TRUE(testutil::exists(out));
}

namespace {

// Where a map's parts lie in its picture: the cells inside the frame, the legend
// column right of it, the title band above it, the tick labels left of and below it.
struct MapLayout {
  testutil::Picture pic;
  int left = -1, top = -1;  // of the cells
  int width = 0, height = 0;
  bool ok() const { return left >= 0; }
  int right() const { return left + width + 1; }  // the frame's right column
  int bottom() const { return top + height + 1; }
};

MapLayout layoutOf(const std::string& bytes, int width, int height) {
  MapLayout m;
  m.pic = testutil::decodePng(bytes);
  m.width = width;
  m.height = height;
  const testutil::Picture cells = testutil::framed(m.pic, width, height);
  if (!cells.ok) return m;
  // The frame's position: the crop is unique, so find it again by its corner.
  const auto black = testutil::opaque(0);
  for (int y = 1; y < m.pic.height && m.left < 0; ++y)
    for (int x = 1; x < m.pic.width && m.left < 0; ++x)
      if (m.pic.at(x - 1, y - 1) == black && m.pic.at(x + width, y + height) == black &&
          testutil::crop(m.pic, x, y, width, height).rgba == cells.rgba && m.pic.at(x - 1, y + height) == black &&
          m.pic.at(x + width, y - 1) == black) {
        m.left = x;
        m.top = y;
      }
  return m;
}

const std::vector<std::uint8_t> kWhite = {0xff, 0xff, 0xff, 0xff};

}  // namespace

// Beside the cells: the legend of the seven classes (every swatch colour right of
// the map), the north arrow and the scale bar below it; above them the title.
TEST(OpsCliMap, ClassMapHasLegendNorthArrowScaleBarAndTitle) {
  TempDir dir;
  const std::string qt = dir.file("qt.asc");
  writeText(qt, arcInfoText(kStability, 25.0));
  const auto got = ops({"map", qt, "--scale", "10", "-q"});
  ASSERT_EQ(got.status, 0) << got.err;
  const MapLayout m = layoutOf(got.out, 80, 20);
  ASSERT_TRUE(m.ok());
  const Picture& pic = m.pic;
  int lowestSwatch = 0;
  for (std::uint32_t colour : {0xa50026, 0xd73027, 0xf46d43, 0xfdae61, 0xfee08b, 0xa6d96a, 0x1a9850}) {
    EXPECT_TRUE(pic.has(colour, m.right() + 1, 0, pic.width, pic.height)) << std::hex << colour;
    for (int y = 0; y < pic.height; ++y)
      if (pic.has(colour, m.right() + 1, y, pic.width, y + 1)) lowestSwatch = std::max(lowestSwatch, y);
  }
  // The classes run from the least stable at the top; the column goes on below them.
  EXPECT_LT(m.top, lowestSwatch);
  const long long below = pic.countOther(kWhite, m.right() + 1, lowestSwatch + 2, pic.width, pic.height);
  EXPECT_GT(below, 300);  // the arrow, the bar and their labels
  // The scale bar: its outline is the longest black run right of the map. Cells of
  // 25 units at 10 pixels: 2.5 units a pixel; the longest round length within the
  // column, 200 units, is 80 pixels.
  int longest = 0;
  for (int y = lowestSwatch + 2; y < pic.height; ++y)
    for (int x = m.right() + 1, run = 0; x < pic.width; ++x)
      longest = std::max(longest, run = pic.at(x, y) == testutil::opaque(0) ? run + 1 : 0);
  EXPECT_EQ(longest, 80);
  // The default title, and no title at all.
  EXPECT_GT(pic.countOther(kWhite, 0, 0, pic.width, m.top - 2), 300);
  const auto untitled = ops({"map", qt, "--scale", "10", "--title", "", "-q"});
  const MapLayout u = layoutOf(untitled.out, 80, 20);
  ASSERT_TRUE(u.ok());
  EXPECT_EQ(u.pic.countOther(kWhite, 0, 0, u.pic.width, u.top - 2), 0);
  EXPECT_LT(u.top, m.top);
  // No coordinate system: nothing left of the frame.
  EXPECT_EQ(pic.countOther(kWhite, 0, m.top, m.left - 1, m.bottom()), 0);
}

// A continuous grid gets a colour bar (the ramp from green at the bottom to
// near-white at the top); a grid with a coordinate system gets labelled ticks.
TEST(OpsCliMap, RampMapHasColourBarAndCoordinatesWhenGeoreferenced) {
  TempDir dir;
  const std::string elev = dir.file("elev.asc");
  testutil::Rows rows(30, std::vector<double>(40));
  for (int r = 0; r < 30; ++r)
    for (int c = 0; c < 40; ++c) rows[r][c] = 100.0 + 3.0 * c;
  writeText(elev, arcInfoText(rows, 10.0, ND, 431250.0, 5123000.0));
  const auto plain = ops({"map", elev, "--scale", "4", "-q"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const MapLayout m = layoutOf(plain.out, 160, 120);
  ASSERT_TRUE(m.ok());
  // The longest vertical run of coloured (not grey) pixels right of the map.
  auto coloured = [](const std::vector<std::uint8_t>& p) {
    return p[3] == 0xff && !(p[0] == p[1] && p[1] == p[2]);
  };
  int best = 0, bestX = 0, bestEnd = 0;
  for (int x = m.right() + 1; x < m.pic.width; ++x)
    for (int y = 0, run = 0; y < m.pic.height; ++y) {
      run = coloured(m.pic.at(x, y)) ? run + 1 : 0;
      if (run > best) best = run, bestX = x, bestEnd = y;
    }
  EXPECT_GE(best, 120);
  const auto bottom = m.pic.at(bestX, bestEnd), top = m.pic.at(bestX, bestEnd - best + 1);
  EXPECT_GT(bottom[1], bottom[0]);  // green
  EXPECT_GT(top[0] + top[1] + top[2], 3 * 220);  // near-white
  EXPECT_EQ(m.pic.countOther(kWhite, 0, m.top, m.left - 1, m.bottom()), 0);

  // With NAME.prj beside the grid: tick labels left of and below the frame.
  writeText(dir.file("elev.prj"),
            "PROJCS[\"WGS_1984_UTM_Zone_33N\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\","
            "6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],"
            "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",500000.0],PARAMETER[\"False_Northing\","
            "0.0],PARAMETER[\"Central_Meridian\",15.0],PARAMETER[\"Scale_Factor\",0.9996],PARAMETER[\"Latitude_Of_"
            "Origin\",0.0],UNIT[\"Meter\",1.0]]\n");
  const auto geo = ops({"map", elev, "--scale", "4", "-q"});
  ASSERT_EQ(geo.status, 0) << geo.err;
  const MapLayout g = layoutOf(geo.out, 160, 120);
  ASSERT_TRUE(g.ok());
  EXPECT_GT(g.left, m.left);  // room for the labels
  EXPECT_GT(g.pic.countOther(kWhite, 0, g.top, g.left - 1, g.bottom()), 300);
  EXPECT_GT(g.pic.countOther(kWhite, g.left, g.bottom() + 1, g.right(), g.bottom() + 20), 300);
  EXPECT_EQ(testutil::crop(g.pic, g.left, g.top, 160, 120).rgba, testutil::crop(m.pic, m.left, m.top, 160, 120).rgba);
}

// The extension chooses the format; any other name is a usage error found before
// the grid is read.
TEST(OpsCliMap, SvgAndPdfByExtensionOtherNamesRefused) {
  TempDir dir;
  const std::string qt = dir.file("qt.asc");
  writeText(qt, arcInfoText(kStability));
  for (const std::string name : {"m.svg", "m.pdf", "M.PDF"}) {
    SCOPED_TRACE(name);
    const auto got = ops({"map", qt, "--scale", "10", "-o", dir.file(name), "-q"});
    ASSERT_EQ(got.status, 0) << got.err;
    const std::string bytes = readText(dir.file(name));
    EXPECT_TRUE(name == "m.svg" ? testutil::looksLikeSvg(bytes) : testutil::looksLikePdf(bytes)) << bytes.substr(0, 20);
    EXPECT_GT(bytes.size(), 5000u);
  }
  // A PDF has no creation date: the same map is the same bytes.
  ASSERT_EQ(ops({"map", qt, "--scale", "10", "-o", dir.file("again.pdf"), "-q"}).status, 0);
  EXPECT_TRUE(readText(dir.file("again.pdf")) == readText(dir.file("m.pdf")));
  for (const std::string name : {"m.jpg", "m", "m.png.txt"}) {
    SCOPED_TRACE(name);
    const auto got = ops({"map", dir.file("missing.asc"), "-o", dir.file(name)});
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.err, "terrastab-ops: " + dir.file(name) +
                           ": a map's name ends in .png (PNG), .svg (SVG) or .pdf (PDF)\n");
    EXPECT_FALSE(testutil::exists(dir.file(name)));
  }
}

namespace {

// A bowl 3 deep inside a rim of 5, with a spill cell of 4 on the rim.
const std::vector<std::vector<double>> kDeepBowl = {{5, 5, 5, 5, 5, 5},
                                                    {5, 2, 2, 3, 2, 5},
                                                    {5, 2, 1, 1, 2, 4},
                                                    {5, 3, 1, 2, 2, 5},
                                                    {5, 5, 5, 5, 5, 5}};

TEST(OpsCliFill, PriorityFloodWritesTheFloodOfTheLibraryAndLeavesNoSink) {
  TempDir dir;
  const std::string dem = dir.file("bowl.asc"), filled = dir.file("filled.asc");
  writeText(dem, arcInfoText(kDeepBowl));
  const auto got = ops({"remove-sinks", dem, "--fill", "priority-flood", "--increment", "0.5", "-o", filled});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_NE(got.err.find("Filling depressions (priority flood) ...\n"), std::string::npos) << got.err;
  Grid want = testutil::gridOf(kDeepBowl);
  // The increment travels as the operations' float, as --increment does for raise.
  ASSERT_EQ(priorityFloodFill(want, 0, static_cast<double>(0.5f)), GRID_OK);
  Grid read;
  ASSERT_EQ(read.readGrid(filled.c_str(), 0, FORMAT_ARCINFO), GRID_OK);
  EXPECT_EQ(testutil::rowsOf(read, 0), testutil::rowsOf(want, 0));
  EXPECT_EQ(ops({"check-sinks", filled, "-q"}).status, 0);
  // The default is the raise fill: the same output as the operation.
  const auto raise = ops({"remove-sinks", dem, "--increment", "0.5", "-q"});
  const auto raiseNamed = ops({"remove-sinks", dem, "--fill", "raise", "--increment", "0.5", "-q"});
  EXPECT_EQ(raise.out, capture([&] { return do_RemoveSinks(dem.c_str(), nullptr, 0, 0.5f, 100, 0); }).out);
  EXPECT_EQ(raiseNamed.out, raise.out);
}

// The flood of the bundled DEM holds no sink as computed (a GeoTIFF keeps every
// double); written as 8-digit text, a few raised cells round level with a
// neighbour, and the user is told, as after a raise fill: whichever subcommand
// wrote the filled grid, and also when the elevation came from a raster.
TEST(OpsCliFill, FillsWrittenAsTextAreWarnedAboutWhenTextUndoesThem) {
  TempDir dir;
  const std::string dem = std::string(TERRASTAB_EXAMPLES) + "/dem.asc";
  const std::string demTif = dir.file("dem.tif");
  ASSERT_EQ(ops({"convert", dem, "-o", demTif}).status, 0);
  const std::vector<std::string> soil = {"--density", "1700", "--friction-angle", "35"};
  struct Case {
    std::vector<std::string> args;  // all but the filled grid's name
    std::string filledOption;
  };
  const std::vector<Case> cases = {
      {{"remove-sinks", dem, "--fill", "priority-flood"}, "-o"},
      {{"pipeline", dem, "--fill", "priority-flood", "-o", dir.file("q.tif")}, "--sink-output"},
      {{"pipeline-cohesive", dem, "--fill", "priority-flood", "--soil-depth", "1", "--cohesion", "2000", "-o",
        dir.file("q.tif")},
       "--sink-output"},
      {{"remove-sinks", demTif, "--fill", "raise"}, "-o"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    if (args[0] != "remove-sinks") args.insert(args.end(), soil.begin(), soil.end());
    args.push_back("-q");
    const std::string label = args[0] + " " + args[1] + " " + args[3];
    std::vector<std::string> toTif = args;
    toTif.insert(toTif.end(), {c.filledOption, dir.file("filled.tif")});
    const auto tif = ops(toTif);
    ASSERT_EQ(tif.status, 0) << label << "\n" << tif.err;
    EXPECT_EQ(tif.err.find("warning"), std::string::npos) << label << "\n" << tif.err;
    if (args[3] == "priority-flood") {
      EXPECT_EQ(ops({"check-sinks", dir.file("filled.tif"), "-q"}).status, 0) << label;
    }

    std::vector<std::string> toText = args;
    toText.insert(toText.end(), {c.filledOption, dir.file("filled.asc")});
    const auto text = ops(toText);
    ASSERT_EQ(text.status, 0) << label << "\n" << text.err;
    const auto check = ops({"check-sinks", dir.file("filled.asc"), "-v", "-1"});
    ASSERT_EQ(check.status, 1) << label << ": the example no longer rounds into sinks; pick another fixture";
    EXPECT_NE(text.err.find("holds " + check.out.substr(0, check.out.find('\n')) + " sinks again"),
              std::string::npos)
        << label << "\n" << text.err;
  }
}

TEST(OpsCliFill, PipelinesWithPriorityFloodEndWithoutSinks) {
  TempDir dir;
  const std::string dem = dir.file("bowl.asc");
  writeText(dem, arcInfoText(kDeepBowl));
  for (const std::string cmd : {"pipeline", "pipeline-cohesive"}) {
    std::vector<std::string> args = {cmd, dem, "--density", "1700", "--friction-angle", "35", "--fill",
                                     "priority-flood", "--sink-output", dir.file("sink.asc")};
    if (cmd == "pipeline-cohesive") args.insert(args.end(), {"--soil-depth", "1", "--cohesion", "2000"});
    for (const std::string level : {"1", "-1", "0"}) {
      std::vector<std::string> withLevel = args;
      withLevel.insert(withLevel.end(), {"-v", level});
      const auto got = ops(withLevel);
      EXPECT_EQ(got.status, 0) << cmd << " -v " << level << "\n" << got.err;
      EXPECT_EQ(ops({"check-sinks", dir.file("sink.asc"), "-q"}).status, 0) << cmd;
    }
  }
}

TEST(OpsCliFill, UnknownMethodsAndBadIncrementsAreRefused) {
  TempDir dir;
  const std::string dem = dir.file("bowl.asc");
  writeText(dem, arcInfoText(kDeepBowl));
  for (const std::string cmd : {"remove-sinks", "pipeline"}) {
    std::vector<std::string> args = {cmd, dem, "--fill", "flood"};
    if (cmd == "pipeline") args.insert(args.end(), {"--density", "1700", "--friction-angle", "35"});
    const auto got = ops(args);
    EXPECT_EQ(got.status, 2) << cmd;
    EXPECT_NE(got.err.find("raise"), std::string::npos) << got.err;
    EXPECT_NE(got.err.find("priority-flood"), std::string::npos) << got.err;
    EXPECT_EQ(got.out, "");
  }
  for (const std::string inc : {"0", "-1", "1e999"}) {
    const auto raise = ops({"remove-sinks", dem, "--increment", inc, "-o", dir.file("r.asc")});
    const auto flood =
        ops({"remove-sinks", dem, "--fill", "priority-flood", "--increment", inc, "-o", dir.file("f.asc")});
    EXPECT_NE(flood.status, 0) << inc;
    EXPECT_EQ(flood.status, raise.status) << inc;
    EXPECT_EQ(flood.err, raise.err) << inc;
    EXPECT_FALSE(testutil::exists(dir.file("f.asc")));
  }
}

TEST(OpsCliFill, HelpSaysWhatEachFillCosts) {
  for (const std::string cmd : {"remove-sinks", "pipeline", "pipeline-cohesive"}) {
    const auto help = ops({cmd, "--help"});
    EXPECT_NE(help.out.find("--fill"), std::string::npos) << cmd;
    EXPECT_NE(help.out.find("priority-flood (O(n log n)"), std::string::npos) << help.out;
  }
}

}  // namespace
