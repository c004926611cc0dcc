// terrastab-ops, run as a process: each subcommand against the operation called
// directly, usage errors, help texts, and the PNG maps decoded with libpng.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "terrain/flow.h"
#include "terrain/priority_flood.h"
#include "terrastab/terrastab.h"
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
      {"map", g.dem, "--kind", "rainfall", "-o", out},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    SCOPED_TRACE(shown);
    const auto got = ops(args);
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.out, "");
    EXPECT_NE(got.err, "");
    EXPECT_FALSE(testutil::exists(out));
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

struct Picture {
  bool ok = false;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  std::vector<std::uint8_t> at(int x, int y) const {
    const auto* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
};

Picture decodePng(const std::string& bytes) {
  Picture pic;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) return pic;
  image.format = PNG_FORMAT_RGBA;
  pic.width = static_cast<int>(image.width);
  pic.height = static_cast<int>(image.height);
  pic.rgba.resize(PNG_IMAGE_SIZE(image));
  pic.ok = png_image_finish_read(&image, nullptr, pic.rgba.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return pic;
}

std::vector<std::uint8_t> rgb(std::uint32_t hex) {
  return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8), static_cast<std::uint8_t>(hex),
          0xff};
}
const std::vector<std::uint8_t> kClear = {0, 0, 0, 0};

// The PNG signature, and the width and height of its header chunk.
void expectPngHeader(const std::string& bytes, std::uint32_t width, std::uint32_t height) {
  ASSERT_GE(bytes.size(), 24u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(bytes.substr(12, 4), "IHDR");
  auto be32 = [&](std::size_t k) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[k + i]);
    return v;
  };
  EXPECT_EQ(be32(16), width);
  EXPECT_EQ(be32(20), height);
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
    const Picture pic = decodePng(bytes);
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
  const Picture a = decodePng(arc.out), s = decodePng(surfer.out);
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
    const Picture pic = decodePng(got.out);
    ASSERT_TRUE(pic.ok);
    ASSERT_EQ(pic.width, 4);
    ASSERT_EQ(pic.height, 1);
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
    const Picture pic = decodePng(got.out);
    EXPECT_TRUE(pic.ok);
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
  const Picture pic = decodePng(listed.out);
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
