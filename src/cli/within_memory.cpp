#include "cli/within_memory.h"

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "cli/exit_status.h"
#include "grid/grid.h"
#include "grid/run_scope.h"
#include "grid/run_steps.h"
#include "grid/scratch_file.h"
#include "ops/message.h"
#include "raster/raster_reader.h"
#include "raster/raster_writer.h"
#include "terrain/cell_size.h"
#include "terrain/row_stripes.h"
#include "terrain/sinks.h"
#include "terrain/slope.h"
#include "terrain/striped_runs.h"

namespace ops_cli {

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
// The program itself, GDAL's drivers and the encoders' buffers (a run on a grid
// of a few cells peaks at 65 MiB).
constexpr std::uint64_t kProgramBytes = 72 * kMiB;
// Room kept at the least for the cells across borders.
constexpr std::uint64_t kCrossReserve = 4 * kMiB;
// The writer's GeoTIFF tiles are 512 rows high: outputs are written a band of
// tiles at a time.
constexpr int kTileRows = 512;

std::uint64_t mib(std::uint64_t bytes) { return (bytes + kMiB - 1) / kMiB; }

// How the run cuts the grid and what it holds besides the cells across borders.
struct Plan {
  int count = 1;        // stripes
  int chunkRows = 1;    // rows of an output window
  std::uint64_t cache = 0;
  std::uint64_t fixed = 0;
};

// An output window: the elevation with a halo row each side, slope, area, q/T,
// and the rows handed to the writer.
std::uint64_t chunkBytes(int ncols, int rows) {
  return static_cast<std::uint64_t>(rows + 2) * static_cast<std::uint64_t>(ncols) * 5u * sizeof(double);
}

// Rows a stripe of `count` owns at most.
int stripeRows(int nrows, int count) { return (nrows + count - 1) / count; }

std::uint64_t fixedBytes(const MemoryJob& job, int nrows, int ncols, int count, const Plan& plan) {
  const bool fills = job.kind != MemoryJob::Kind::Area && !job.keepSinks;
  const bool area = job.kind != MemoryJob::Kind::Fill;
  const int rows = stripeRows(nrows, count);
  std::uint64_t stripe = chunkBytes(ncols, plan.chunkRows);
  if (fills) stripe = std::max(stripe, stripes::fillStripeBytes(ncols, rows));
  if (area) stripe = std::max(stripe, stripes::areaStripeBytes(ncols, rows));
  return kProgramBytes + plan.cache + stripe + (fills ? stripes::fillBorderBytes(nrows, ncols, count) : 0);
}

// The most stripes a grid of nrows can be cut into.
int mostStripes(int nrows) { return std::max(1, nrows / stripes::kMinRowsPerRank); }

// The plan for the budget: the fewest stripes that fit (the tallest, so the
// fewest cells across borders), or those of the rows asked for. False when
// nothing fits, with `smallest` the least budget that would (in bytes).
bool planWithin(const MemoryArgs& budget, const MemoryJob& job, int nrows, int ncols, int inputBlockRows, Plan& plan,
                std::uint64_t& smallest) {
  const std::uint64_t total = static_cast<std::uint64_t>(budget.mib) * kMiB;
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(ncols) * sizeof(double);
  // A band of the input's blocks and a band of the output's tiles in GDAL's cache.
  plan.cache = static_cast<std::uint64_t>(std::min(inputBlockRows, nrows) + std::min(kTileRows, nrows)) * rowBytes +
               4 * kMiB;
  plan.chunkRows = std::max(1, std::min(kTileRows, nrows));
  while (plan.chunkRows > 1 && chunkBytes(ncols, plan.chunkRows) > total / 4) plan.chunkRows /= 2;
  int first = 1, last = mostStripes(nrows);
  if (budget.stripeRows > 0) first = last = std::max(1, std::min(last, nrows / static_cast<int>(budget.stripeRows)));
  smallest = UINT64_MAX;
  for (int count = first; count <= last; ++count) {
    const std::uint64_t need = fixedBytes(job, nrows, ncols, count, plan) + kCrossReserve;
    smallest = std::min(smallest, need);
    if (need <= total) {
      plan.count = count;
      plan.fixed = need - kCrossReserve;
      return true;
    }
  }
  return false;
}

bool isFolder(const std::string& name) {
  struct stat st{};
  return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

GridStatus failed(const std::string& message, const char* errorText, int verbose, GridStatus status) {
  if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
  if (errorText != nullptr) printMessage(errorText, verbose);
  return status;
}

// A window of rows of a field: rows first .. first + count - 1 of the grid with
// a halo row each side where the grid goes on.
stripes::Stripe windowOf(int nrows, int ncols, int first, int count) {
  stripes::Stripe s;
  s.nrows = nrows;
  s.ncols = ncols;
  s.first = first;
  s.last = first + count;
  s.above = first > 0 ? 1 : 0;
  s.below = s.last < nrows ? 1 : 0;
  return s;
}

// The rows of one output, a window at a time.
using RowsOf = std::function<GridStatus(int first, int count, double* rows, std::string& message)>;

// Writes the output `name` from `rowsOf` as the step `step`, a band of tiles at a
// time, and hands it to the run's group of outputs.
GridStatus writeOutput(GridFiles& files, const std::string& name, const raster::RasterGeo& geo, int chunkRows,
                       const char* step, const RowsOf& rowsOf, const char* announce, const char* errorText,
                       int verbose) {
  const raster::WriteOptions options = *files.rasterWriteOptions(name);
  return steps::run(step, [&]() -> GridStatus {
    if (announce != nullptr) printMessage(announce, verbose);
    raster::RasterWriter writer;
    raster::RasterResult res = writer.create(name, geo, options);
    if (!res.ok()) return failed(res.message, errorText, verbose, res.status);
    std::vector<double> rows(static_cast<std::size_t>(chunkRows) * static_cast<std::size_t>(geo.width));
    // The blocks are written out as GDAL's cache (limited by the plan) lets them
    // go, as a whole grid's are: a grid the cache holds is the same file.
    for (int first = 0; first < geo.height; first += chunkRows) {
      const int count = std::min(chunkRows, geo.height - first);
      std::string message;
      const GridStatus s = rowsOf(first, count, rows.data(), message);
      if (s != GRID_OK) return failed(message, errorText, verbose, s);
      if (!(res = writer.writeRows(first, count, rows.data())).ok())
        return failed(res.message, errorText, verbose, res.status);
      runscope::checkpoint(static_cast<double>(first + count) / static_cast<double>(geo.height));
    }
    if (!(res = writer.commit(&files.pending())).ok()) return failed(res.message, errorText, verbose, res.status);
    return GRID_OK;
  });
}

// The rows of a field kept in a scratch file.
RowsOf rowsOfScratch(const textfile::ScratchFile& file, int ncols) {
  return [&file, ncols](int first, int count, double* rows, std::string& message) {
    const GridStatus s = file.readRows(ncols, first, count, rows);
    if (s != GRID_OK) message = file.message();
    return s;
  };
}

// The slope (radians) of the elevation in `z`, and with `area` log10(q/T) of it,
// a window of rows at a time: the whole grid's 3 x 3 computation on a window with
// the rows beside it, as the cells of the whole grid are computed.
RowsOf rowsOfModel(const textfile::ScratchFile& z, const textfile::ScratchFile* area, const raster::RasterGeo& geo,
                   const MemoryJob& job) {
  return [&z, area, &geo, &job](int first, int count, double* rows, std::string& message) -> GridStatus {
    const stripes::Stripe s = windowOf(geo.height, geo.width, first, count);
    Grid g(geo.width, s.windowRows(), geo.xllcorner(), geo.yllcorner(), geo.cellsize(), *geo.nodata, 4);
    if (g.nfields() != 4) {
      message = "Insufficient memory! (a window of " + std::to_string(s.windowRows()) + " rows)";
      return GRID_NO_MEMORY;
    }
    GridStatus st = z.readRows(geo.width, s.windowFirst(), s.windowRows(), g.data(0));
    if (st != GRID_OK) {
      message = z.message();
      return st;
    }
    computeSlope(g, 0, 1, 0, 0);
    int out = 1;
    if (area != nullptr) {
      if ((st = area->readRows(geo.width, s.windowFirst(), s.windowRows(), g.data(2))) != GRID_OK) {
        message = area->message();
        return st;
      }
      model::computeQoverTWithSoil(g, 1, 2, 3, 0, job.soil, job.cohesive, 0);
      out = 3;
    }
    std::copy_n(g.data(out) + static_cast<std::size_t>(s.above) * geo.width,
                static_cast<std::size_t>(count) * geo.width, rows);
    return GRID_OK;
  };
}

// The sinks of the elevation in `z` by the first method's test, a window of rows
// at a time (the test looks at a cell's eight neighbours only).
GridStatus countSinks(const textfile::ScratchFile& z, const raster::RasterGeo& geo, int chunkRows, long long& sinks,
                      std::string& message) {
  sinks = 0;
  for (int first = 0; first < geo.height; first += chunkRows) {
    const int count = std::min(chunkRows, geo.height - first);
    const stripes::Stripe s = windowOf(geo.height, geo.width, first, count);
    Grid g(geo.width, s.windowRows(), geo.xllcorner(), geo.yllcorner(), geo.cellsize(), *geo.nodata, 1);
    if (g.nfields() != 1) {
      message = "Insufficient memory! (a window of " + std::to_string(s.windowRows()) + " rows)";
      return GRID_NO_MEMORY;
    }
    if (z.readRows(geo.width, s.windowFirst(), s.windowRows(), g.data(0)) != GRID_OK) {
      message = z.message();
      return GRID_CANT_OPEN;
    }
    for (int r = s.above; r < s.above + count; ++r)
      for (int c = 0; c < geo.width; ++c) sinks += isSink(g, c, r, 0, SinkMethod::First);
  }
  return GRID_OK;
}

}  // namespace

std::optional<std::string> memoryRefusal(const std::string& subcommand) {
  if (subcommand == "remove-sinks" || subcommand == "area" || subcommand == "pipeline" ||
      subcommand == "pipeline-cohesive")
    return std::nullopt;
  if (subcommand == "flow-distance")
    return "flow-distance follows each cell's flow to its outlet across the whole grid, which is not split into "
           "stripes yet: run it without --memory";
  if (subcommand == "remove-sinks2")
    return "the second method's raise fill climbs pass after pass over the whole grid: use remove-sinks --fill "
           "priority-flood";
  if (subcommand == "slope" || subcommand == "curvature" || subcommand == "hillshade" || subcommand == "aspect")
    return subcommand + " from a raster to a raster already runs a stripe of rows at a time without it";
  return subcommand + " holds its grids whole: run it without --memory";
}

int refuseUnderMemory(const std::string& why) {
  std::fprintf(stderr, "terrastab-ops: --memory: %s\n", why.c_str());
  return kUsageError;
}

int runWithinMemory(const MemoryArgs& budget, GridFiles& files, const MemoryJob& job, int verbose) {
  if (!files.usageError().empty()) {
    std::fprintf(stderr, "terrastab-ops: %s\n", files.usageError().c_str());
    return kUsageError;
  }
  if (!files.firstInputThroughGdal())
    return refuseUnderMemory(job.input + ": a text grid is read whole; convert it to a GeoTIFF first "
                                         "(terrastab-ops convert " + job.input + " -o dem.tif)");
  if (files.nodataDeclared())
    return refuseUnderMemory("--nodata is applied to a grid read whole: give the raster its nodata value "
                             "(gdal_translate -a_nodata)");
  const bool fills = job.kind != MemoryJob::Kind::Area && !job.keepSinks;
  const bool areas = job.kind != MemoryJob::Kind::Fill;
  const std::optional<std::string>& last = job.kind == MemoryJob::Kind::Fill   ? job.filled
                                           : job.kind == MemoryJob::Kind::Area ? job.area
                                                                               : job.qovert;
  if (!last) return refuseUnderMemory("a grid listed on standard output is written whole: name the output with -o");
  std::vector<std::string> outputs;
  for (const auto* name : {&job.filled, &job.slope, &job.area, &job.qovert}) {
    if (!*name) continue;
    const std::optional<raster::WriteOptions> options = files.rasterWriteOptions(**name);
    if (!options)
      return refuseUnderMemory(**name + ": a text grid is written whole: name a GeoTIFF (.tif) or another raster");
    if (options->cog || !raster::driverWritesRows(options->driver))
      return refuseUnderMemory(**name + ": GDAL's " + (options->cog ? std::string("COG") : options->driver) +
                               " driver makes its file from a raster held whole: write a GeoTIFF and convert it");
    outputs.push_back(**name);
  }
  const std::string folder = !budget.folder.empty() ? budget.folder : folderOf(outputs.front());
  if (!isFolder(folder)) return refuseUnderMemory("--temporary-folder " + folder + ": not a folder");
  if (!files.folderError().empty()) return finish(failed(files.folderError(), nullptr, verbose, GRID_CANT_CREATE), verbose);
  if (fills && !fillIncrementValid(job.increment)) {
    printMessage((std::string(kBadFillIncrementMessage) + "\n").c_str(), verbose);
    return finish(GRID_BAD_ARGUMENT, verbose);
  }

  printMessage("Reading elevation grid ...\n", verbose);
  raster::RasterReader reader;
  raster::RasterResult res = reader.open(job.input, files.rasterOpenOptions());
  if (!res.ok()) return finish(failed(res.message, "Error reading elevation grid!", verbose, res.status), verbose);
  raster::RasterGeo geo = reader.geo();
  const int nrows = geo.height, ncols = geo.width;
  if (areas && !usableCellSize(geo.cellsize(), ncols, nrows))
    return finish(failed(cellSizeRefusal(geo.cellsize(), job.input.c_str()), "Error reading elevation grid!", verbose,
                         GRID_BAD_DATA),
                  verbose);
  Plan plan;
  std::uint64_t smallest = 0;
  if (!planWithin(budget, job, nrows, ncols, reader.blockRows(), plan, smallest)) {
    std::fprintf(stderr,
                 "terrastab-ops: --memory %lld: too small for the %d x %d cells of %s%s; the smallest budget that "
                 "would do is %llu MiB\n",
                 budget.mib, nrows, ncols, job.input.c_str(),
                 budget.stripeRows > 0 ? (" in stripes of " + std::to_string(budget.stripeRows) + " rows").c_str() : "",
                 static_cast<unsigned long long>(mib(smallest)));
    return -GRID_NO_MEMORY;
  }
  raster::limitBlockCache(static_cast<std::int64_t>(plan.cache));
  // Large blocks straight from the system and back to it when freed: glibc would
  // otherwise raise its threshold after the first large free and keep later
  // windows and gathers in a heap that it does not give back, so that one phase's
  // memory adds to the next one's.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  if (verbose >= 1)
    runscope::writef("Within %lld MiB: %d stripe%s of %d rows at most, scratch files in %s\n", budget.mib, plan.count,
                     plan.count == 1 ? "" : "s", stripeRows(nrows, plan.count), folder.c_str());

  stripes::Striping striping;
  striping.nrows = nrows;
  striping.ncols = ncols;
  striping.count = plan.count;
  striping.folder = folder;
  striping.crossLimit = budget.sweeps ? 0 : static_cast<std::uint64_t>(budget.mib) * kMiB - plan.fixed;
  auto said = [&](GridStatus s) {
    if (s != GRID_OK && !striping.message.empty()) std::fprintf(stderr, "%s\n", striping.message.c_str());
    return s;
  };

  // The elevation into its scratch file, a band of the input's blocks at a time.
  textfile::ScratchFile z;
  GridStatus s = steps::run(steps::kRead, [&]() -> GridStatus {
    if (!reader.geo().nodata) {
      double nodata = 0.0;
      if (!(res = reader.chooseNodata(nodata)).ok()) return failed(res.message, "Error reading elevation grid!", verbose, res.status);
    }
    if (z.create(folder, "elevation") != GRID_OK) return failed(z.message(), "Error reading elevation grid!", verbose, GRID_CANT_CREATE);
    const int rows = std::max(1, std::min(plan.chunkRows, nrows));
    std::vector<double> chunk(static_cast<std::size_t>(rows) * static_cast<std::size_t>(ncols));
    for (int first = 0; first < nrows; first += rows) {
      const int count = std::min(rows, nrows - first);
      if (!(res = reader.readRows(first, count, chunk.data(), 0.0)).ok())
        return failed(res.message, "Error reading elevation grid!", verbose, res.status);
      reader.forgetBlocks();
      if (z.writeRows(ncols, first, count, chunk.data()) != GRID_OK)
        return failed(z.message(), "Error reading elevation grid!", verbose, GRID_CANT_CREATE);
      runscope::checkpoint(static_cast<double>(first + count) / static_cast<double>(nrows));
    }
    return GRID_OK;
  });
  if (s != GRID_OK) return finish(s, verbose);
  geo = reader.geo();
  striping.nodata = *geo.nodata;

  const textfile::ScratchFile* elevation = &z;
  textfile::ScratchFile filled;
  if (fills) {
    if (filled.create(folder, "filled") != GRID_OK) return finish(failed(filled.message(), nullptr, verbose, GRID_CANT_CREATE), verbose);
    printMessage("Filling depressions (priority flood) ...\n", verbose);
    s = steps::run(steps::kFill, [&] { return said(stripes::fillByStripes(z, filled, striping, job.increment)); });
    if (s != GRID_OK) return finish(s, verbose);
    printMessage("Done filling depressions ...\n", verbose);
    if (verbose >= 2)
      runscope::writef("Fill: %lld cells across the stripes' borders, %s\n", striping.crossCells,
                       striping.sweeps > 0 ? ("settled in " + std::to_string(striping.sweeps) + " sweeps").c_str()
                                           : "flooded together");
    elevation = &filled;
  }
  const bool pipeline = job.kind == MemoryJob::Kind::Pipeline;
  if (job.filled) {
    s = writeOutput(files, *job.filled, geo, plan.chunkRows, steps::kWrite, rowsOfScratch(*elevation, ncols),
                    pipeline ? "Writing sink removed grid ...\n" : "Writing elevation grid ...\n",
                    "Error writing sink removed grid!", verbose);
    if (s != GRID_OK) return finish(s, verbose);
  }
  if (job.slope) {
    s = writeOutput(files, *job.slope, geo, plan.chunkRows, steps::kSlope, rowsOfModel(*elevation, nullptr, geo, job),
                    "Computing slope ...\nWriting slope grid ...\n", "Error writing slope grid!", verbose);
    if (s != GRID_OK) return finish(s, verbose);
  }
  long long sinks = 0;
  if (job.checkSinks) {
    std::string message;
    s = steps::run(steps::kSinkCheck, [&] { return countSinks(*elevation, geo, plan.chunkRows, sinks, message); });
    if (s != GRID_OK) return finish(failed(message, nullptr, verbose, s), verbose);
    if (sinks > 0 && verbose >= 1) runscope::writef("checkForSinks: %lld sinks found in elevation grid!\n", sinks);
  }
  textfile::ScratchFile area;
  if (areas) {
    if (area.create(folder, "area") != GRID_OK) return finish(failed(area.message(), nullptr, verbose, GRID_CANT_CREATE), verbose);
    printMessage("Computing contributing area ...\n", verbose);
    long long unfinished = 0;
    s = steps::run(steps::kArea, [&] {
      return said(stripes::areaByStripes(*elevation, area, striping, geo.cellsize(), job.noDivide, unfinished));
    });
    if (s != GRID_OK) return finish(s, verbose);
    if (verbose >= 2)
      runscope::writef("Area: %lld cells across the stripes' borders, %s\n", striping.crossCells,
                       striping.sweeps > 0 ? ("summed in " + std::to_string(striping.sweeps) + " sweeps").c_str()
                                           : "summed together");
    if (unfinished != 0) {
      std::fprintf(stderr, "Error: the flow of %lld cells never completed\n", unfinished);
      return finish(GRID_BAD_DATA, verbose);
    }
    if (job.area) {
      s = writeOutput(files, *job.area, geo, plan.chunkRows, steps::kWrite, rowsOfScratch(area, ncols),
                      "Writing area grid ...\n", "Error writing area grid!", verbose);
      if (s != GRID_OK) return finish(s, verbose);
    }
  }
  if (job.qovert) {
    s = writeOutput(files, *job.qovert, geo, plan.chunkRows, steps::kQoverT, rowsOfModel(*elevation, &area, geo, job),
                    "Computing q/T ...\nWriting q/T grid ...\n", "Error writing q/T grid!", verbose);
    if (s != GRID_OK) return finish(s, verbose);
  }
  // Every output complete: all put in place together.
  if (!files.placeOutputs()) return finish(GRID_CANT_CREATE, verbose);
  return sinks > 0 ? 10 : 0;
}

}  // namespace ops_cli
