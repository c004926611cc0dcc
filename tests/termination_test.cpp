// A program stopped by a signal (Ctrl-C, kill, a batch system's cancel, mpirun
// ending a job) leaves no temporary file: whatever it was doing when the signal
// came, its folders hold afterwards either every output of the run or none, never
// a temporary, and it ends by the signal, as a shell expects.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "test_util.h"

namespace {

// ThreadSanitizer's runtime starts a thread of its own before main, which the
// program's signal mask cannot reach: the kernel may hand it the signal, whose
// default action ends the program before the cleanup thread sees it. Builds
// without it have no thread before main.
#if defined(__SANITIZE_THREAD__)
constexpr bool kSignalsReachTheCleanup = false;
#else
constexpr bool kSignalsReachTheCleanup = true;
#endif

// A DEM whose pipeline takes a while: rolling hills with pits.
std::string writeDem(const testutil::TempDir& dir, int n) {
  testutil::Rows rows(n, std::vector<double>(n));
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c)
      rows[r][c] = 100.0 + 0.05 * c + 10.0 * std::sin(c / 37.0) * std::cos(r / 23.0) + ((r * 7919 + c * 104729) % 97) / 50.0;
  const std::string dem = dir.file("dem.asc");
  testutil::writeText(dem, testutil::arcInfoText(rows, 5.0));
  return dem;
}

// Starts argv[0] with argv, output to /dev/null; its process id.
pid_t start(const std::vector<std::string>& argv) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    alarm(300);  // never holds the suite
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Waits until the process blocks SIGTERM (it has taken the signals and begun its
// run; a signal before that ends it before it could clean anything); false when it
// ended first.
bool waitForWatcher(pid_t pid) {
  for (int k = 0; k < 3000; ++k) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.compare(0, 7, "SigBlk:") == 0 && (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGTERM - 1))))
        return true;
    int st = 0;
    if (::waitpid(pid, &st, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The names in a folder that a run writes only while it works.
std::vector<std::string> temporaries(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.find(".tmp-") != std::string::npos || name.find(".stripe-") != std::string::npos ||
        name.find("partial") != std::string::npos)
      found.push_back(name);
  }
  return found;
}

}  // namespace

TEST(Termination, AStoppedRunLeavesEveryOutputOrNoneAndNoTemporary) {
  if (!kSignalsReachTheCleanup) GTEST_SKIP() << "the sanitizer's own thread takes the signals";
  testutil::TempDir dir;
  const std::string dem = writeDem(dir, 700);
  const std::string before = testutil::readText(dem);
  const std::vector<std::string> outputs = {dir.file("s.tif"), dir.file("a.asc"), dir.file("q.tif")};
  struct Case {
    int signal;
    int afterMs;
  };
  for (const Case c : {Case{SIGTERM, 0}, Case{SIGINT, 150}, Case{SIGTERM, 400}, Case{SIGHUP, 800}, Case{SIGTERM, 1400}}) {
    SCOPED_TRACE("signal " + std::to_string(c.signal) + " after " + std::to_string(c.afterMs) + " ms");
    for (const std::string& out : outputs) std::filesystem::remove(out);
    const pid_t pid = start({TERRASTAB_OPS_EXE, "pipeline-cohesive", dem, "--fill", "priority-flood", "--density",
                             "1700", "--friction-angle", "35", "--soil-depth", "1", "--cohesion", "2000",
                             "--slope-output", outputs[0], "--area-output", outputs[1], "-o", outputs[2]});
    ASSERT_GT(pid, 0);
    // Temporaries of this process, as its writers name them, and one of another process.
    const std::string mine = dir.file(".q.tif.tmp-" + std::to_string(pid) + "-abcdef.tif");
    const std::string theirs = dir.file(".q.tif.tmp-1-abcdef.tif");
    testutil::writeText(mine, "x");
    testutil::writeText(theirs, "x");
    ASSERT_TRUE(waitForWatcher(pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(c.afterMs));
    ::kill(pid, c.signal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFEXITED(status)) {
      // It finished before the signal came.
      EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), c.signal);
      EXPECT_FALSE(testutil::exists(mine));
    }
    EXPECT_TRUE(testutil::exists(theirs));
    std::filesystem::remove(mine);
    std::filesystem::remove(theirs);
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
    int present = 0;
    for (const std::string& out : outputs) present += testutil::exists(out) ? 1 : 0;
    EXPECT_TRUE(present == 0 || present == 3) << present << " of the 3 outputs";
    EXPECT_EQ(testutil::readText(dem), before);
  }
}

#ifdef TERRASTAB_MPI_EXE
// mpirun ended by a signal (a cancelled job) passes it to the ranks: the job's
// stripes and partial outputs go with them.
TEST(Termination, AStoppedMpiJobLeavesNoStripe) {
  testutil::TempDir dir;
  const std::string dem = writeDem(dir, 500);
  for (const int afterMs : {300, 900, 1500, 2500}) {
    SCOPED_TRACE("after " + std::to_string(afterMs) + " ms");
    std::vector<std::string> argv = {TERRASTAB_MPIEXEC, "--oversubscribe", "-n", "2"};
    if (::geteuid() == 0) argv.push_back("--allow-run-as-root");
    argv.insert(argv.end(), {TERRASTAB_MPI_EXE, "pipeline", dem, "--fill", "priority-flood", "--density", "1700",
                             "--friction-angle", "35", "--slope-output", dir.file("s.tif"), "--area-output",
                             dir.file("a.asc"), "-o", dir.file("q.tif"), "-q"});
    const pid_t pid = start(argv);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
  }
}
#endif
