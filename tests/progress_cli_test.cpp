// The progress lines of terrastab-ops and terrastab-mpi: one labelled line per step
// of a run, "name: 0...10...20...30...40...50...60...70...80...90...100 - done.", on
// a terminal or with --progress, never with -q, and the outputs' bytes whatever is
// shown.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "grid/run_scope.h"
#include "test_util.h"

using testutil::TempDir;

namespace {

const std::string kOps = TERRASTAB_OPS_EXE;

// A terrain with a few depressions, large enough for the lines to advance.
std::string terrainText() {
  testutil::Rows rows(120, std::vector<double>(150));
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      rows[r][c] = 200.0 - 0.4 * static_cast<double>(r) + 6.0 * std::sin(0.21 * static_cast<double>(c)) *
                                                               std::cos(0.17 * static_cast<double>(r));
  return testutil::arcInfoText(rows, 10.0);
}

struct Lines {
  std::vector<std::string> steps;  // the names of the finished lines, in order
  std::vector<std::string> other;  // lines that begin like a progress line and do not end like one
};

// The progress lines of a run's standard error.
Lines progressLines(const std::string& err) {
  static const std::regex whole(
      R"(^([a-zA-Z/ ]+): 0\.\.\.10\.\.\.20\.\.\.30\.\.\.40\.\.\.50\.\.\.60\.\.\.70\.\.\.80\.\.\.90\.\.\.100 - done\.$)");
  static const std::regex begun(R"(^[a-zA-Z/ ]+: 0)");
  Lines found;
  std::istringstream in(err);
  std::smatch m;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (std::regex_match(line, m, whole))
      found.steps.push_back(m[1]);
    else if (std::regex_search(line, begun))
      found.other.push_back(line);
  }
  return found;
}

const std::vector<std::string> kPipelineSteps = {"read", "fill",  "write", "slope", "write",
                                                 "area", "write", "q/T",   "write"};

// The pipeline's arguments writing every intermediate into `dir` under `prefix`.
std::vector<std::string> pipelineArgs(const std::string& dem, const TempDir& dir, const std::string& prefix) {
  return {"pipeline",      dem,   "--fill",         "priority-flood",           "--density",
          "1700",          "--friction-angle",      "35",                       "--sink-output",
          dir.file(prefix + "filled.asc"),          "--slope-output",           dir.file(prefix + "slope.asc"),
          "--area-output", dir.file(prefix + "area.asc"), "-o",                 dir.file(prefix + "qovert.tif")};
}

void expectSameOutputs(const TempDir& dir, const std::string& a, const std::string& b) {
  for (const std::string name : {"filled.asc", "slope.asc", "area.asc", "qovert.tif"})
    EXPECT_EQ(testutil::readText(dir.file(a + name)), testutil::readText(dir.file(b + name))) << a << " " << name;
}

// A part of a step reports its checkpoints as its share of the step, nested parts
// as a share of their part; "cannot tell" (negative) passes as it is.
TEST(StepProgress, PartsMapTheirFractionsIntoTheStep) {
  std::vector<double> heard;
  runscope::Hooks hooks;
  hooks.user = &heard;
  hooks.progress = [](void* user, double f) {
    static_cast<std::vector<double>*>(user)->push_back(f);
    return false;
  };
  const runscope::Scope scope(hooks);
  runscope::checkpoint(0.5);
  {
    const runscope::Part later(0.2, 1.0);
    runscope::checkpoint(0.5);
    runscope::checkpoint(-1.0);
    const runscope::Part inner(0.0, 0.5);
    runscope::checkpoint(1.0);
  }
  runscope::checkpoint(0.25);
  const std::vector<double> want = {0.5, 0.6, -1.0, 0.6, 0.25};
  ASSERT_EQ(heard.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(heard[k], want[k], 1e-12) << k;
}

// Standard error as a pipe (the test's capture): lines only when asked, never quiet.
TEST(ProgressLines, PipelineShowsOneFinishedLinePerStepOnlyWhenAskedAndNotQuiet) {
  TempDir dir;
  const std::string dem = dir.file("dem.asc");
  testutil::writeText(dem, terrainText());
  struct Case {
    std::string prefix;
    std::vector<std::string> extra;
    bool shown;
  };
  const std::vector<Case> cases = {
      {"asked_", {"--progress"}, true},
      {"plain_", {}, false},
      {"quiet_", {"-q", "--progress"}, false},
      {"silent_", {"-v", "0", "--progress"}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = pipelineArgs(dem, dir, c.prefix);
    argv.insert(argv.begin(), kOps);
    argv.insert(argv.end(), c.extra.begin(), c.extra.end());
    const testutil::Output r = testutil::run(argv);
    ASSERT_EQ(r.status, 0) << c.prefix << r.err;
    const Lines lines = progressLines(r.err);
    EXPECT_EQ(lines.steps, c.shown ? kPipelineSteps : std::vector<std::string>{}) << c.prefix << "\n" << r.err;
    EXPECT_TRUE(lines.other.empty()) << c.prefix << "\n" << r.err;
    if (c.shown) {
      // The operations' messages are those of a run without lines, whole and in order.
      const testutil::Output plain = testutil::run([&] {
        std::vector<std::string> v = pipelineArgs(dem, dir, "again_");
        v.insert(v.begin(), kOps);
        return v;
      }());
      std::string messages;
      std::istringstream in(r.err);
      for (std::string line; std::getline(in, line);)
        if (line.find(" - done.") == std::string::npos) messages += line + "\n";
      EXPECT_EQ(messages, plain.err);
    }
  }
  for (const Case& c : cases) expectSameOutputs(dir, "plain_", c.prefix);
}

// A terminal (script(1) gives the program a pseudo-terminal): the lines show by
// default, and -q still silences them.
TEST(ProgressLines, ATerminalShowsTheLinesUnlessQuiet) {
  if (::access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "script(1) is not installed";
  TempDir dir;
  const std::string dem = dir.file("dem.asc");
  testutil::writeText(dem, terrainText());
  for (const bool quiet : {false, true}) {
    std::string command = kOps;
    for (const std::string& a : pipelineArgs(dem, dir, quiet ? "quiet_" : "tty_")) command += " '" + a + "'";
    if (quiet) command += " -q";
    const testutil::Output r = testutil::run({"/usr/bin/script", "-qec", command, "/dev/null"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The terminal's output (standard output and error together) arrives on script's standard output.
    const Lines lines = progressLines(r.out);
    EXPECT_EQ(lines.steps, quiet ? std::vector<std::string>{} : kPipelineSteps) << r.out;
    EXPECT_TRUE(lines.other.empty()) << r.out;
  }
  expectSameOutputs(dir, "tty_", "quiet_");
}

#ifdef TERRASTAB_MPI_EXE
// Each rank's standard error is a pipe under mpirun: --progress asks, and rank 0
// alone draws, the steps of terrastab-ops' pipeline.
TEST(ProgressLines, MpiRankZeroDrawsOneSetOfLines) {
  TempDir dir;
  const std::string dem = dir.file("dem.asc");
  testutil::writeText(dem, terrainText());
  for (const std::string prefix : {"shown_", "unasked_"}) {
    std::vector<std::string> argv = {TERRASTAB_MPIEXEC, "--oversubscribe", "-n", "2"};
    if (::geteuid() == 0) argv.push_back("--allow-run-as-root");
    argv.push_back(TERRASTAB_MPI_EXE);
    const std::vector<std::string> args = pipelineArgs(dem, dir, prefix);
    argv.insert(argv.end(), args.begin(), args.end());
    if (prefix == "shown_") argv.push_back("--progress");
    const testutil::Output r = testutil::run(argv);
    ASSERT_EQ(r.status, 0) << r.err;
    const Lines lines = progressLines(r.err);
    EXPECT_EQ(lines.steps, prefix == "shown_" ? kPipelineSteps : std::vector<std::string>{}) << r.err;
    EXPECT_TRUE(lines.other.empty()) << r.err;
  }
  expectSameOutputs(dir, "shown_", "unasked_");
}
#endif

}  // namespace
