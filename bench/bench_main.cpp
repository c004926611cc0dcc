// terrastab-bench: times the grid reader and writer and the main operations on the
// synthetic terrain, each run in a fresh child process so that its peak resident
// memory is its own.
//
//   terrastab-bench [--sizes 2000,4000] [--repeat 3] [--dir DIR] [--threads N] [--seed S]
//                   [--increment 0.01] [--only OPERATION,...] [--reuse] [--fill-repeat 1] [--no-raises]
//
// For every size it writes the terrain into DIR/SIZE, then runs every operation
// `repeat` times (the two that fill sinks, whose fill takes many times longer than
// the rest, `fill-repeat` times) and prints, per operation, the median wall time,
// cells per second, the split of that time into reading, computing and writing,
// and the peak resident memory per cell; for the sink removal also the passes and
// the raises of its fill (counted in one more run).
// do_Area reads the output of do_RemoveSinks, do_QoverT those of do_Slope and
// do_Area. The outputs of the last run stay in DIR/SIZE (with each run's standard
// error as NAME.stderr), so that two builds can be compared byte for byte.
// --only runs the operations named (and, untimed, those whose outputs they read);
// --reuse takes the terrain and such inputs from an earlier run in DIR.
//
// The split comes from the reader and the writer themselves: the link wraps
// Grid::readGrid and Grid::writeGrid (ld --wrap) with functions that add up the
// time spent inside them; the rest of an operation's wall time is computing.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "terrain.h"
#include "terrain/sink_fill.h"
#include "terrain/sinks.h"
#include "terrastab/terrastab.h"

#if __has_include("grid/parallel.h")
#include "grid/parallel.h"
#define TERRASTAB_BENCH_THREADS 1
#endif

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Time spent in the reader and the writer by the current child process. The
// wrappers below are plain functions the linker substitutes for the Grid members,
// so the totals have to live at namespace scope; only a benchmark child uses them.
struct IoTimes {
  double read = 0.0;
  double write = 0.0;
};
IoTimes ioTimes;

}  // namespace

// Grid::readGrid and Grid::writeGrid as the linker names them; the member's
// object comes first, as the this argument.
extern "C" GridStatus __real__ZN4Grid8readGridEPKcii(Grid* self, const char* name, int field, int format);
extern "C" GridStatus __real__ZN4Grid9writeGridEPKciidd(Grid* self, const char* name, int field, int format,
                                                        double zmin, double zmax);

extern "C" GridStatus __wrap__ZN4Grid8readGridEPKcii(Grid* self, const char* name, int field, int format) {
  const auto t0 = Clock::now();
  const GridStatus s = __real__ZN4Grid8readGridEPKcii(self, name, field, format);
  ioTimes.read += seconds(Clock::now() - t0);
  return s;
}

extern "C" GridStatus __wrap__ZN4Grid9writeGridEPKciidd(Grid* self, const char* name, int field, int format,
                                                        double zmin, double zmax) {
  const auto t0 = Clock::now();
  const GridStatus s = __real__ZN4Grid9writeGridEPKciidd(self, name, field, format, zmin, zmax);
  ioTimes.write += seconds(Clock::now() - t0);
  return s;
}

namespace {

// What one child reports back through its pipe.
struct ChildReport {
  double wall = 0.0;
  double read = 0.0;
  double write = 0.0;
  double setup = 0.0;     // time of the body that is preparation, not the operation
  long long raises = -1;  // the sink-removal counting run only
  int status = 0;
};

struct Run {
  ChildReport report;
  long maxRssKiB = 0;
  bool ok = false;
};

// Runs body in a fresh child process with standard error going to errFile.
Run runChild(const std::string& errFile, const std::function<int(ChildReport&)>& body) {
  Run run;
  int fds[2];
  if (::pipe(fds) != 0) return run;
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return run;
  }
  if (pid == 0) {
    ::close(fds[0]);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) {
      ::dup2(err, STDERR_FILENO);
      ::close(err);
    }
    ChildReport r;
    ioTimes = IoTimes{};
    const auto t0 = Clock::now();
    r.status = body(r);
    r.wall = seconds(Clock::now() - t0) - r.setup;
    r.read = ioTimes.read;
    r.write = ioTimes.write;
    std::fflush(stderr);
    const ssize_t w = ::write(fds[1], &r, sizeof r);
    ::_exit(w == static_cast<ssize_t>(sizeof r) ? 0 : 1);
  }
  ::close(fds[1]);
  ChildReport r;
  std::size_t got = 0;
  while (got < sizeof r) {
    const ssize_t n = ::read(fds[0], reinterpret_cast<char*>(&r) + got, sizeof r - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fds[0]);
  int wstatus = 0;
  struct rusage ru {};
  ::wait4(pid, &wstatus, 0, &ru);
  run.report = r;
  run.maxRssKiB = ru.ru_maxrss;
  run.ok = got == sizeof r && WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0;
  return run;
}

// Writes a field's raw doubles, and reads them back into a one-field Grid, so that
// the writer can be timed on a grid that was never parsed.
bool saveRaw(const Grid& g, const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (f == nullptr) return false;
  const int header[2] = {g.ncols(), g.nrows()};
  const double h[3] = {g.xllcorner, g.yllcorner, g.cellsize};
  bool ok = std::fwrite(header, sizeof header, 1, f) == 1 && std::fwrite(h, sizeof h, 1, f) == 1 &&
            std::fwrite(g.data(0), sizeof(double), g.cellCount(), f) == g.cellCount();
  return std::fclose(f) == 0 && ok;
}

bool loadRaw(Grid& g, const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (f == nullptr) return false;
  int header[2] = {0, 0};
  double h[3] = {0, 0, 1};
  bool ok = std::fread(header, sizeof header, 1, f) == 1 && std::fread(h, sizeof h, 1, f) == 1 &&
            g.reshape(header[1], header[0], 1, 1) == GRID_OK;
  if (ok) {
    g.xllcorner = h[0];
    g.yllcorner = h[1];
    g.cellsize = g.xcellsize = g.ycellsize = h[2];
    ok = std::fread(g.data(0), sizeof(double), g.cellCount(), f) == g.cellCount();
  }
  std::fclose(f);
  return ok;
}

struct Options {
  std::vector<int> sizes{2000, 4000};
  int repeat = 3;
  std::string dir = "bench-data";
  int threads = 0;  // 0: as many as the machine has
  unsigned long long seed = 1;
  float increment = 0.01f;        // fill increment of the sink removal
  std::vector<std::string> only;  // operations to run; empty: all
  bool reuse = false;             // keep the inputs an earlier run prepared
  int fillRepeat = 1;             // runs of the operations that fill sinks
  bool raises = true;             // count the raises of the sink fill (one more fill)
};

// The parameters of the runs: passes of the sink removal, soil density and
// friction angle of the stability model (the fill increment is an option).
constexpr int16_t kPasses = 100;
constexpr float kDensity = 1700.0f;
constexpr float kFriction = 35.0f;

struct Operation {
  const char* name;
  std::function<int(ChildReport&)> body;
  std::vector<std::string> needs;  // operations whose outputs this one reads
  std::string output;              // the file it writes (what later ones read)
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0.0 : (n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]));
}

// Passes the sink removal ran, as its progress lines count them.
int countPasses(const std::string& errFile) {
  std::FILE* f = std::fopen(errFile.c_str(), "rb");
  if (f == nullptr) return -1;
  std::string text;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  int passes = 0;
  for (std::size_t p = 0; (p = text.find("Removing sinks, pass number:", p)) != std::string::npos; ++p) ++passes;
  return passes;
}

bool benchSize(int size, const Options& o) {
  const std::string dir = o.dir + "/" + std::to_string(size);
  ::mkdir(o.dir.c_str(), 0755);
  ::mkdir(dir.c_str(), 0755);
  auto path = [&](const char* name) { return dir + "/" + name; };
  const std::string dem = path("dem.asc"), raw = path("dem.bin");
  const double cells = static_cast<double>(size) * size;
  struct stat st {};
  auto exists = [&](const std::string& name) { return ::stat(name.c_str(), &st) == 0; };

  // The terrain, as text for the operations and as raw doubles for writeGrid.
  if (!o.reuse || !exists(dem) || !exists(raw)) {
    std::printf("writing the %d x %d terrain ...\n", size, size);
    Run prep = runChild(path("terrain.stderr"), [&](ChildReport&) {
      Grid g;
      TerrainOptions t;
      t.size = size;
      t.seed = o.seed;
      if (!makeTerrain(g, t) || !saveRaw(g, raw)) return 1;
      return g.writeGrid(dem.c_str(), 0, FORMAT_ARCINFO, 0, 0) == GRID_OK ? 0 : 1;
    });
    if (!prep.ok || prep.report.status != 0) {
      std::fprintf(stderr, "terrastab-bench: cannot write the %d x %d terrain in %s\n", size, size, dir.c_str());
      return false;
    }
  }

  std::vector<std::string> outs;
  auto out = [&](const char* name) {
    outs.push_back(path(name));
    return outs.back();
  };
  const std::string rwOut = out("readwrite.asc"), writeOut = out("write.asc"), slopeOut = out("slope.asc"),
                    sinkOut = out("removesinks.asc"), areaOut = out("area.asc"), qtOut = out("qovert.asc"),
                    vSink = out("velkor_sink.asc"), vSlope = out("velkor_slope.asc"),
                    vArea = out("velkor_area.asc"), vQt = out("velkor_qt.asc");

  const std::vector<Operation> ops = {
      {"readGrid",
       [&](ChildReport&) {
         Grid g;
         return g.readGrid(dem.c_str(), 0, FORMAT_ARCINFO) == GRID_OK ? 0 : 1;
       },
       {},
       {}},
      {"writeGrid",
       [&](ChildReport& r) {
         // Loading the raw doubles is set-up, not part of the writer's time.
         Grid g;
         const auto t0 = Clock::now();
         if (!loadRaw(g, raw)) return 1;
         r.setup = seconds(Clock::now() - t0);
         return static_cast<int>(g.writeGrid(writeOut.c_str(), 0, FORMAT_ARCINFO, 0, 0));
       },
       {},
       writeOut},
      {"do_ReadWrite",
       [&](ChildReport&) { return do_ReadWrite(dem.c_str(), rwOut.c_str(), FORMAT_ARCINFO, FORMAT_ARCINFO, 1); },
       {},
       rwOut},
      {"do_Slope", [&](ChildReport&) { return do_Slope(dem.c_str(), slopeOut.c_str(), FORMAT_ARCINFO, 4, 1); },
       {},
       slopeOut},
      {"do_RemoveSinks",
       [&](ChildReport&) {
         return do_RemoveSinks(dem.c_str(), sinkOut.c_str(), FORMAT_ARCINFO, o.increment, kPasses, 1);
       },
       {},
       sinkOut},
      {"do_Area",
       [&](ChildReport&) {
         // The output of do_RemoveSinks. 10: the check found sinks (the filled grid,
         // written with 8 digits, may hold some again); the area is written all the same.
         const int s = do_Area(sinkOut.c_str(), areaOut.c_str(), FORMAT_ARCINFO, 0, 1, 1);
         return s == 10 ? 0 : s;
       },
       {"do_RemoveSinks"},
       areaOut},
      {"do_QoverT",
       [&](ChildReport&) {
         // The outputs of do_Slope (degrees) and do_Area.
         return do_QoverT(slopeOut.c_str(), areaOut.c_str(), qtOut.c_str(), FORMAT_ARCINFO, 4, kDensity, kFriction, 1);
       },
       {"do_Slope", "do_Area"},
       qtOut},
      {"do_Velkor",
       [&](ChildReport&) {
         const int s = do_Velkor(dem.c_str(), vSink.c_str(), vSlope.c_str(), vArea.c_str(), vQt.c_str(),
                                 FORMAT_ARCINFO, o.increment, kDensity, kFriction, 1);
         return s == 10 ? 0 : s;  // 10: sinks remained for the area step, still a full run
       },
       {},
       vQt},
  };

  std::printf("\n%d x %d cells (%.0f), median of %d run%s", size, size, cells, o.repeat, o.repeat == 1 ? "" : "s");
#ifdef TERRASTAB_BENCH_THREADS
  std::printf(", %u thread%s", parallel::threadCount(), parallel::threadCount() == 1 ? "" : "s");
#endif
  std::printf("\n%-15s %9s %11s %9s %9s %9s %12s\n", "operation", "wall s", "Mcells/s", "read s", "compute s",
              "write s", "peak B/cell");
  bool allOk = true;
  // An operation that reads the output of another gets it from this run, or from
  // an earlier one with --reuse, or from one untimed run made for it here.
  std::vector<std::string> produced;
  auto find = [&](const std::string& name) {
    return *std::find_if(ops.begin(), ops.end(), [&](const Operation& x) { return name == x.name; });
  };
  std::function<bool(const Operation&)> ensureInputs = [&](const Operation& op) {
    for (const std::string& need : op.needs) {
      const Operation& dep = find(need);
      if (std::find(produced.begin(), produced.end(), need) != produced.end()) continue;
      if (o.reuse && exists(dep.output)) continue;
      if (!ensureInputs(dep)) return false;
      std::printf("(running %s untimed for the input of %s)\n", dep.name, op.name);
      std::fflush(stdout);
      const Run run = runChild(path(dep.name) + ".stderr", dep.body);
      if (!run.ok || run.report.status != 0) return false;
      produced.push_back(need);
    }
    return true;
  };
  for (const Operation& op : ops) {
    if (!o.only.empty() && std::find(o.only.begin(), o.only.end(), op.name) == o.only.end()) continue;
    if (!ensureInputs(op)) {
      std::printf("%-15s failed: its input could not be made\n", op.name);
      allOk = false;
      continue;
    }
    std::vector<double> wall, read, compute, write, rss;
    bool ok = true;
    // The sink fill takes the time of everything else many times over: its
    // operations run fill-repeat times.
    const bool fills = std::strcmp(op.name, "do_RemoveSinks") == 0 || std::strcmp(op.name, "do_Velkor") == 0;
    const int repeat = fills ? o.fillRepeat : o.repeat;
    for (int k = 0; k < repeat; ++k) {
      Run run = runChild(path(op.name) + ".stderr", op.body);
      if (!run.ok || run.report.status != 0) {
        ok = false;
        break;
      }
      const ChildReport& r = run.report;
      wall.push_back(r.wall);
      read.push_back(r.read);
      write.push_back(r.write);
      compute.push_back(std::max(0.0, r.wall - r.read - r.write));
      rss.push_back(static_cast<double>(run.maxRssKiB) * 1024.0 / cells);
    }
    if (ok) produced.push_back(op.name);
    if (!ok) {
      std::printf("%-15s failed (see %s.stderr)\n", op.name, path(op.name).c_str());
      allOk = false;
      continue;
    }
    const double w = median(wall);
    std::printf("%-15s %9.3f %11.2f %9.3f %9.3f %9.3f %12.1f", op.name, w, cells / w / 1e6, median(read),
                median(compute), median(write), median(rss));
    if (repeat != o.repeat) std::printf("  (%d run%s)", repeat, repeat == 1 ? "" : "s");
    std::printf("\n");
    std::fflush(stdout);
    if (std::strcmp(op.name, "do_RemoveSinks") == 0 && o.raises) {
      // One more run of the same removal, which counts its raises: the number of
      // raises, for a rate over the median computing time of the timed runs.
      Run counting = runChild(path("raises.stderr"), [&](ChildReport& r) {
        Grid g;
        if (g.readGrid(dem.c_str(), 0, FORMAT_ARCINFO) != GRID_OK || g.addField(0) != GRID_OK) return 1;
        long long raises = 0;
        if (checkForSinks(g, 1, 0) == 0)
          raises = sinkfill::removeSinks<sinkfill::AllNeighboursValid>(g, o.increment, kPasses, 1, 1, 1);
        r.raises = raises;
        return 0;
      });
      const double c = median(compute);
      if (counting.ok) {
        std::printf("%-15s %lld raises in %d passes, %.2f M raises/s of computing\n", "", counting.report.raises,
                    countPasses(path("do_RemoveSinks") + ".stderr"), c > 0 ? counting.report.raises / c / 1e6 : 0.0);
      }
    }
  }
  std::printf("outputs:");
  for (const std::string& f : outs) std::printf(" %s", f.c_str());
  std::printf("\n");
  return allOk;
}

bool parseSizes(const char* text, std::vector<int>& sizes) {
  sizes.clear();
  std::string s(text);
  std::size_t p = 0;
  while (p <= s.size()) {
    const std::size_t q = std::min(s.find(',', p), s.size());
    const int n = std::atoi(s.substr(p, q - p).c_str());
    if (n < 3) return false;
    sizes.push_back(n);
    p = q + 1;
  }
  return !sizes.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    const bool hasValue = k + 1 < argc;
    if (a == "--sizes" && hasValue && parseSizes(argv[k + 1], o.sizes)) {
      ++k;
    } else if (a == "--repeat" && hasValue && std::atoi(argv[k + 1]) > 0) {
      o.repeat = std::atoi(argv[++k]);
    } else if (a == "--dir" && hasValue) {
      o.dir = argv[++k];
    } else if (a == "--threads" && hasValue && std::atoi(argv[k + 1]) >= 0) {
      o.threads = std::atoi(argv[++k]);
    } else if (a == "--seed" && hasValue) {
      o.seed = std::strtoull(argv[++k], nullptr, 10);
    } else if (a == "--reuse") {
      o.reuse = true;
    } else if (a == "--no-raises") {
      o.raises = false;
    } else if (a == "--fill-repeat" && hasValue && std::atoi(argv[k + 1]) > 0) {
      o.fillRepeat = std::atoi(argv[++k]);
    } else if (a == "--increment" && hasValue && std::atof(argv[k + 1]) > 0) {
      o.increment = static_cast<float>(std::atof(argv[++k]));
    } else if (a == "--only" && hasValue) {
      for (std::string list = argv[++k]; !list.empty();) {
        const std::size_t comma = std::min(list.find(','), list.size());
        o.only.push_back(list.substr(0, comma));
        list.erase(0, comma + 1);
      }
    } else {
      std::fprintf(stderr,
                   "usage: %s [--sizes 2000,4000] [--repeat 3] [--dir DIR] [--threads N] [--seed S]\n"
                   "       [--increment 0.01] [--only readGrid,writeGrid,do_ReadWrite,...] [--reuse]\n"
                   "       [--fill-repeat 1] [--no-raises]\n", argv[0]);
      return 2;
    }
  }
#ifdef TERRASTAB_BENCH_THREADS
  parallel::setThreadCount(static_cast<unsigned>(o.threads));
#else
  if (o.threads != 0) std::fprintf(stderr, "terrastab-bench: this build runs on one thread\n");
#endif
  bool ok = true;
  for (int size : o.sizes) ok = benchSize(size, o) && ok;
  return ok ? 0 : 1;
}
