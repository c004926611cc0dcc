/*
 * Gives the tests throwaway folders, grid texts and terrains, and two ways to observe code:
 * capture redirects the test process's own streams around a call, while run starts a program in a
 * child process. Both send the streams to files and read them back into an Output. Seed takes its
 * number from the environment, a fixed value or the system, and holds a trace so that failures
 * name it. Random terrains draw from the generator the caller passes in, so its seed determines
 * them.
 */
#include "test_util.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <optional>
#include <string>

#include "grid/number_text.h"

namespace testutil {

TempDir::TempDir() {
  // mkdtemp replaces the six X's in place, so it needs a writable buffer, and tmpl then holds the
  // real name.
  std::string tmpl = (std::filesystem::temp_directory_path() / "terrastab-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // With an error code, remove_all reports a failed removal there instead of throwing, which would
  // end the program from a destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

std::string readText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

std::vector<std::string> listing(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string arcInfoText(const std::vector<std::vector<double>>& rows, double cellsize, double nodata, double xll,
                        double yll) {
  // formatG returns the end of the text it wrote, where the terminator goes. Header numbers get 15
  // digits, which keeps 0.7 as 0.7; cells get 17, enough to read a double back exactly.
  auto g = [](double v, int p) {
    char buf[64];
    *numtext::formatG(buf, v, p) = '\0';
    return std::string(buf);
  };
  std::string s = "ncols " + std::to_string(rows.empty() ? 0 : rows[0].size()) + "\nnrows " +
                  std::to_string(rows.size()) + "\nxllcorner " + g(xll, 15) + "\nyllcorner " + g(yll, 15) +
                  "\ncellsize " + g(cellsize, 15) + "\nNODATA_value " + g(nodata, 15) + "\n";
  for (const auto& r : rows) {
    for (double v : r) s += g(v, 17) + "\t";
    s += "\n";
  }
  return s;
}

Grid gridOf(const Rows& rows, double cellsize, double nodata, int nfields) {
  const int nrows = static_cast<int>(rows.size());
  const int ncols = nrows == 0 ? 0 : static_cast<int>(rows[0].size());
  Grid g(ncols, nrows, 0.0, 0.0, cellsize, nodata, nfields);
  for (int r = 0; r < nrows; ++r)
    for (int c = 0; c < ncols; ++c) g.cell(c, r, 0) = rows[r][c];
  return g;
}

Rows rowsOf(const Grid& g, int field) {
  Rows rows(g.nrows(), std::vector<double>(g.ncols()));
  for (int r = 0; r < g.nrows(); ++r)
    for (int c = 0; c < g.ncols(); ++c) rows[r][c] = g.cell(c, r, field);
  return rows;
}

RandomTerrain randomTerrain(std::mt19937& rng, unsigned nodataOneIn, unsigned levels, double nodata) {
  static constexpr double kCellsizes[] = {1.0, 2.0, 0.7, 30.0};
  const int nc = std::uniform_int_distribution<int>(1, 14)(rng);
  const int nr = std::uniform_int_distribution<int>(1, 14)(rng);
  RandomTerrain t;
  t.cellsize = kCellsizes[rng() % 4];
  const bool coarse = rng() % 2 == 0;
  t.rows.assign(nr, std::vector<double>(nc));
  // Both divisors must be at least 1: nodataOneIn = 1 makes each cell nodata, and levels = 3 gives
  // heights 0, 1 and 2. A changed order of draws would give another terrain for the same seed.
  for (auto& row : t.rows)
    for (double& v : row)
      v = rng() % nodataOneIn == 0 ? nodata
                                   : (coarse ? static_cast<double>(rng() % levels)
                                             : std::uniform_real_distribution<double>(0.0, 50.0)(rng));
  return t;
}

Output capture(const std::function<int()>& fn) {
  // Text still buffered from before the call would otherwise land in the capture files.
  std::fflush(stdout);
  std::fflush(stderr);
  char outName[] = "/tmp/terrastab-out-XXXXXX";
  char errName[] = "/tmp/terrastab-err-XXXXXX";
  int outFd = mkstemp(outName);
  int errFd = mkstemp(errName);
  int savedOut = dup(1), savedErr = dup(2);
  dup2(outFd, 1);
  dup2(errFd, 2);
  Output o;
  o.status = fn();
  // Must come before the descriptors are put back, or output of fn still in the buffers would go
  // to the real streams and be lost to the capture.
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(savedOut, 1);
  dup2(savedErr, 2);
  close(savedOut);
  close(savedErr);
  close(outFd);
  close(errFd);
  o.out = readText(outName);
  o.err = readText(errName);
  std::remove(outName);
  std::remove(errName);
  return o;
}

Output run(const std::vector<std::string>& argv) { return run(argv, 0); }

Output run(const std::vector<std::string>& argv, unsigned long long addressLimit, unsigned long long fileSizeLimit) {
  TempDir dir;
  const std::string outName = dir.file("out"), errName = dir.file("err");
  pid_t pid = fork();
  if (pid == 0) {
    int o = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(o, 1);
    dup2(e, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // A run that hangs ends here instead of holding the whole suite: the alarm
    // outlives exec, and its default action ends the program.
    alarm(kRunSeconds);
    if (addressLimit != 0) {
      // Soft and hard limit are equal, so an unprivileged program can't raise it again.
      const rlimit limit{static_cast<rlim_t>(addressLimit), static_cast<rlim_t>(addressLimit)};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    if (fileSizeLimit != 0) {
      const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    execv(args[0], args.data());
    // Reached only when execv fails. _exit skips the exit handlers and doesn't write out the stdio
    // buffers that fork copied from the parent.
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  Output r;
  // As in a shell, death by a signal becomes 128 plus its number: SIGKILL, 9, gives 137.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  if (WIFSIGNALED(st) && WTERMSIG(st) == SIGALRM)
    ADD_FAILURE() << argv[0] << " did not finish within " << kRunSeconds << " seconds";
  r.out = readText(outName);
  r.err = readText(errName);
  return r;
}

namespace {

unsigned chooseSeed(std::optional<unsigned> fixed = std::nullopt) {
  const char* given = std::getenv("TERRASTAB_TEST_SEED");
  if (given != nullptr && *given != '\0') {
    const char* end = given + std::strlen(given);
    unsigned value = 0;
    const auto r = std::from_chars(given, end, value);
    // The whole text must be the number: 12x stops at the x, and -1 or 4294967296 gives an error.
    // Such a value fails the test, which then goes on with the fixed or a random seed.
    if (r.ec == std::errc() && r.ptr == end) return value;
    ADD_FAILURE() << "TERRASTAB_TEST_SEED=" << given << " is not a whole number from 0 to 4294967295";
  }
  return fixed ? *fixed : std::random_device{}();
}

std::string replayText(unsigned seed) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  // Outside a running test there is no name to give, and the filter * selects all tests.
  const std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "*";
  const std::string value = std::to_string(seed);
  return "seed " + value + " (replay: TERRASTAB_TEST_SEED=" + value + " terrastab_tests --gtest_filter=" + name + ")";
}

}  // namespace

// Members are initialised in the order of their declaration, and each needs the one before: the
// number, its replay text, then the trace.
Seed::Seed() : value_(chooseSeed()), replay_(replayText(value_)), trace_(__FILE__, __LINE__, replay_) {
  std::printf("[   seed   ] %s\n", replay_.c_str());
  // Flushed at once so that the seed is on record even when the test crashes.
  std::fflush(stdout);
}

Seed::Seed(unsigned fixed)
    : value_(chooseSeed(fixed)), replay_(replayText(value_)), trace_(__FILE__, __LINE__, replay_) {
  std::printf("[   seed   ] %s\n", replay_.c_str());
  std::fflush(stdout);
}

}  // namespace testutil
