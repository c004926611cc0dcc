// Soil numbers a person types: outside the physical domain refused before anything
// is read or written, naming the option, the value and the domain; possible but
// likely a unit mistake questioned on standard error while the run goes on.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "grid/fill_frame.h"
#include "test_util.h"

namespace {

struct Case {
  const char* command;
  std::vector<std::string> soil;
  int status;
  const char* said;  // on standard error: the refusal, or the warning
};

TEST(SoilInputChecks, ImpossibleRefusedImplausibleQuestioned) {
  testutil::TempDir dir;
  std::vector<std::vector<double>> rows(6, std::vector<double>(6));
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) rows[r][c] = 100.0 - 3.0 * r - c;
  const std::string dem = dir.file("dem.asc");
  testutil::writeText(dem, testutil::arcInfoText(rows, 10.0));
  const std::vector<std::string> cohesive = {"--soil-depth", "1", "--cohesion", "2000"};
  const std::vector<Case> cases = {
      {"pipeline", {"--density", "-1800", "--friction-angle", "35"}, 2,
       "--density: -1800: the density must be a number above 0 kg/m3"},
      {"pipeline", {"--density", "0", "--friction-angle", "35"}, 2, "--density: 0: the density must be"},
      {"pipeline", {"--density", "1800", "--friction-angle", "0"}, 2,
       "--friction-angle: 0: the friction angle must be a number of degrees above 0 and below 90"},
      {"pipeline", {"--density", "1800", "--friction-angle", "90"}, 2, "--friction-angle: 90: the friction angle"},
      {"pipeline", {"--density", "1800", "--friction-angle", "-3"}, 2, "--friction-angle: -3: the friction angle"},
      {"pipeline", {"--density", "1800", "--friction-angle", "inf"}, 2, "--friction-angle: inf"},
      {"pipeline-cohesive", {"--density", "1800", "--friction-angle", "35", "--soil-depth", "0", "--cohesion", "0"},
       2, "--soil-depth: 0: the soil depth must be a number above 0 m"},
      {"pipeline-cohesive", {"--density", "1800", "--friction-angle", "35", "--soil-depth", "-1", "--cohesion", "0"},
       2, "--soil-depth: -1: the soil depth"},
      {"pipeline-cohesive", {"--density", "1800", "--friction-angle", "35", "--soil-depth", "1", "--cohesion", "-5"},
       2, "--cohesion: -5: the cohesion must be a number of at least 0 N/m2"},
      {"pipeline",
       {"--density", "1800", "--friction-angle", "35", "--transmissivity", "0", "--rainfall-output", "@r.asc"}, 2,
       "--transmissivity: 0: the transmissivity must be a number above 0 m2/day"},
      // Possible, but most likely a unit slipped: the run goes on and says so.
      {"pipeline", {"--density", "1.8", "--friction-angle", "35"}, 0,
       "warning: --density 1.8: below 1000 kg/m3, lighter than water: t/m3 given?"},
      {"pipeline", {"--density", "900", "--friction-angle", "35"}, 0, "warning: --density 900: below 1000"},
      {"pipeline", {"--density", "3500", "--friction-angle", "35"}, 0, "warning: --density 3500: above 3000"},
      {"pipeline", {"--density", "1800", "--friction-angle", "0.6"}, 0,
       "warning: --friction-angle 0.6: below 2 degrees: radians given?"},
      {"pipeline", {"--density", "1800", "--friction-angle", "70"}, 0, "warning: --friction-angle 70: above 60"},
      {"pipeline-cohesive", {"--density", "1800", "--friction-angle", "35", "--soil-depth", "15", "--cohesion", "0"},
       0, "warning: --soil-depth 15: above 10 m"},
      {"pipeline-cohesive", {"--density", "1800", "--friction-angle", "35", "--soil-depth", "1", "--cohesion", "0.5"},
       0, "warning: --cohesion 0.5: below 1 N/m2: kPa given as N/m2?"},
      {"pipeline-cohesive", {"--density", "1800", "--friction-angle", "35", "--soil-depth", "1", "--cohesion", "2e5"},
       0, "warning: --cohesion 2e5: above 1e5 N/m2"},
      {"pipeline",
       {"--density", "1800", "--friction-angle", "35", "--transmissivity", "86400", "--rainfall-output", "@r.asc"}, 0,
       "warning: --transmissivity 86400: outside 0.001 to 10000 m2/day"},
      {"qovert", {"--density", "1.8", "--friction-angle", "35"}, 0, "warning: --density 1.8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.said);
    const std::string command = c.command;
    std::vector<std::string> argv = {TERRASTAB_OPS_EXE, command};
    if (command == "qovert") {
      ASSERT_EQ(testutil::run({TERRASTAB_OPS_EXE, "slope", dem, "-q", "-o", dir.file("s.asc")}).status, 0);
      ASSERT_EQ(testutil::run({TERRASTAB_OPS_EXE, "area", dem, "-q", "-o", dir.file("a.asc")}).status, 0);
      argv.insert(argv.end(), {dir.file("s.asc"), dir.file("a.asc")});
    } else {
      argv.push_back(dem);
    }
    for (const std::string& s : c.soil) argv.push_back(s.rfind('@', 0) == 0 ? dir.file(s.substr(1)) : s);
    argv.insert(argv.end(), {"-q", "-o", dir.file("q.asc")});
    testutil::Output r = testutil::run(argv);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(testutil::exists(dir.file("q.asc")), c.status == 0);
    EXPECT_EQ(testutil::exists(dir.file("r.asc")), c.status == 0 && r.err.find("transmissivity") != std::string::npos);
    if (c.status == 0) {
      // --no-warnings silences the question, and nothing else changes.
      const std::string first = testutil::readText(dir.file("q.asc"));
      argv.push_back("--no-warnings");
      r = testutil::run(argv);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err.find("warning: --"), std::string::npos) << r.err;
      EXPECT_EQ(testutil::readText(dir.file("q.asc")), first);
    }
    for (const char* name : {"q.asc", "q.asc.old", "r.asc", "r.asc.old"}) std::filesystem::remove(dir.file(name));
  }
}

// A DEM cut out of a larger one with its -9999 frame but another nodata tag: named,
// with the option that declares it; --nodata makes the frame missing, exactly as a
// file that declared it.
TEST(UndeclaredNodata, AFrameOfFillValuesIsNamedAndDeclaredByNodata) {
  testutil::TempDir dir;
  std::vector<std::vector<double>> rows(8, std::vector<double>(9));
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 9; ++c)
      rows[r][c] = (r == 0 || r == 7 || c == 0 || c == 8) ? -9999.0 : 300.0 - 7.0 * r - 3.0 * c + (r * c % 3);
  const std::string framed = dir.file("framed.asc"), tagged = dir.file("tagged.asc");
  std::string text = testutil::arcInfoText(rows, 10.0);
  testutil::writeText(tagged, text);
  text.replace(text.find("-9999\n"), 6, "-32768\n");  // the header's tag, not the frame
  testutil::writeText(framed, text);
  const std::vector<std::string> soil = {"--density", "1800", "--friction-angle", "35", "-q"};
  auto run = [&](const std::string& dem, std::vector<std::string> more, const std::string& out) {
    std::vector<std::string> argv = {TERRASTAB_OPS_EXE, "pipeline", dem, "--fill", "priority-flood"};
    argv.insert(argv.end(), soil.begin(), soil.end());
    argv.insert(argv.end(), more.begin(), more.end());
    argv.insert(argv.end(), {"-o", dir.file(out)});
    return testutil::run(argv);
  };
  testutil::Output r = run(framed, {}, "q-framed.asc");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("framed.asc: 30 cells on its edge hold -9999, which is not its nodata value (-32768): a "
                       "frame of fill values read as terrain? --nodata -9999 declares it"),
            std::string::npos)
      << r.err;
  r = run(framed, {"--nodata", "-9999"}, "q-declared.asc");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
  ASSERT_EQ(run(tagged, {}, "q-tagged.asc").status, 0);
  // The declared frame is missing as the tagged file's is; only the header's tag
  // (the value nodata cells are written with) differs.
  std::string declared = testutil::readText(dir.file("q-declared.asc"));
  std::string expected = testutil::readText(dir.file("q-tagged.asc"));
  for (std::string* t : {&declared, &expected})
    for (const char* tag : {"-32768", "-9999"})
      for (std::size_t at = t->find(tag); at != std::string::npos; at = t->find(tag)) t->replace(at, std::strlen(tag), "ND");
  EXPECT_EQ(declared, expected);
  // Text-only slope goes through the raster layer when --nodata is given.
  r = testutil::run({TERRASTAB_OPS_EXE, "slope", framed, "--nodata", "-9999", "-q", "-o", dir.file("s.asc")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testutil::readText(dir.file("s.asc")).find("ncols 9"), 0u);
}

TEST(UndeclaredNodata, WhatCountsAsAFrame) {
  struct Case {
    const char* what;
    std::vector<std::vector<double>> rows;
    double nodata;
    std::optional<fillframe::Frame> frame;
  };
  const std::vector<Case> cases = {
      {"a whole -9999 border", {{-9999, -9999, -9999}, {-9999, 5, -9999}, {-9999, -9999, -9999}}, -32768,
       fillframe::Frame{-9999, 8}},
      {"declared", {{-9999, -9999, -9999}, {-9999, 5, -9999}, {-9999, -9999, -9999}}, -9999, std::nullopt},
      {"one stray cell in a long edge", {{-9999, 1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6},
                                          {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
       -9999.5, std::nullopt},
      {"a side of zeros", {{0, 0, 0}, {1, 2, 3}, {4, 5, 6}}, -9999, fillframe::Frame{0, 3}},
      {"zeros not filling a side", {{0, 1, 0}, {1, 2, 3}, {4, 5, 6}}, -9999, std::nullopt},
      {"the lowest float", {{-3.4028234663852886e38, -3.4028234663852886e38}, {1, 2}}, -9999,
       fillframe::Frame{-3.4028234663852886e38, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> cells;
    for (const auto& row : c.rows) cells.insert(cells.end(), row.begin(), row.end());
    const auto got = fillframe::undeclaredFill(cells.data(), static_cast<std::int64_t>(c.rows[0].size()),
                                               static_cast<std::int64_t>(c.rows.size()), c.nodata);
    ASSERT_EQ(got.has_value(), c.frame.has_value());
    if (got) {
      EXPECT_EQ(got->value, c.frame->value);
      EXPECT_EQ(got->cells, c.frame->cells);
    }
  }
}

}  // namespace
