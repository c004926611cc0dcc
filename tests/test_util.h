#pragma once
// Helpers shared by the tests: a temporary folder, file text, grids written from
// rows, capture of what a call writes to standard output and error, and the seed
// of the randomised tests and the random terrains they draw.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "grid/grid.h"

namespace testutil {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void writeText(const std::string& path, const std::string& text);
std::string readText(const std::string& path);
bool exists(const std::string& path);
// The names in a folder, sorted (to see what a run left behind).
std::vector<std::string> listing(const std::string& dir);

// An ArcInfo grid file text with the given rows (all of equal length).
std::string arcInfoText(const std::vector<std::vector<double>>& rows, double cellsize = 1.0,
                        double nodata = -9999.0, double xll = 0.0, double yll = 0.0);

using Rows = std::vector<std::vector<double>>;

// A Grid of `nfields` fields (corner 0, 0) holding `rows` in field 0; the other
// fields are left as allocated.
Grid gridOf(const Rows& rows, double cellsize = 1.0, double nodata = -9999.0, int nfields = 1);
// The cells of one field, row by row.
Rows rowsOf(const Grid& g, int field);

// A random terrain for comparisons with a plain reference: 1 to 14 columns and
// rows, a cell size of 1, 2, 0.7 or 30, one cell in `nodataOneIn` (on average)
// `nodata`, and the heights, in half the terrains, whole numbers below `levels`
// (flats, ties and sinks), in the others continuous in [0, 50).
struct RandomTerrain {
  Rows rows;
  double cellsize = 1.0;
};
RandomTerrain randomTerrain(std::mt19937& rng, unsigned nodataOneIn, unsigned levels, double nodata);

struct Output {
  std::string out;
  std::string err;
  int status = 0;  // the exit status of a process, or what the call returned
};

// Runs fn with standard output and standard error redirected to files.
Output capture(const std::function<int()>& fn);

// Runs a program with arguments; captures its streams and exit status. A program
// still running after kRunSeconds is ended by SIGALRM and the test fails.
constexpr unsigned kRunSeconds = 300;
Output run(const std::vector<std::string>& argv);
// The same with the program's address space limited to addressLimit bytes
// (RLIMIT_AS) and the files it writes to fileSizeLimit bytes (RLIMIT_FSIZE: a
// larger write ends it by SIGXFSZ); 0: no limit. The sanitizers' shadow memory
// does not fit under an address limit: see kSanitizedBuild.
Output run(const std::vector<std::string>& argv, unsigned long long addressLimit,
           unsigned long long fileSizeLimit = 0);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif

// The seed of a randomised test: the value of the environment variable
// TERRASTAB_TEST_SEED when it is set, so that a failing run can be replayed, and a
// fresh one otherwise. Construct one at the top of the test: it prints the seed
// and the command that replays it, and names the seed in every failure of the
// test while it lives. Every randomised test draws its numbers from it.
class Seed {
 public:
  Seed();
  // A test whose bound a correct program misses by chance in some runs (a Monte
  // Carlo estimate against its exact value, at four standard deviations) draws
  // from `fixed` unless TERRASTAB_TEST_SEED is set: the suite stays deterministic,
  // and any other seed can still be tried.
  explicit Seed(unsigned fixed);
  Seed(const Seed&) = delete;
  Seed& operator=(const Seed&) = delete;
  unsigned value() const { return value_; }
  operator unsigned() const { return value_; }

 private:
  unsigned value_;
  std::string replay_;
  testing::ScopedTrace trace_;
};

}  // namespace testutil
