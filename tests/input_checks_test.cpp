// Soil numbers a person types: outside the physical domain refused before anything
// is read or written, naming the option, the value and the domain; possible but
// likely a unit mistake questioned on standard error while the run goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

}  // namespace
