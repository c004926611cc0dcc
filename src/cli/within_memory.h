#pragma once
// terrastab-ops --memory MIB: the fills, the area and the pipelines on a grid
// larger than the memory the run may use, with the bytes of the run that holds
// the whole grid.
//
// The design: the grid is cut into row stripes as tall as the budget allows (the
// "tiles" of the run are whole rows: the rasters are read and written a band of
// rows at a time anyway, and a stripe has two neighbours, not eight); the fill
// and the area run their phases one stripe at a time (terrain/striped_runs.h),
// the whole grid's fields and each stripe's state in scratch files between the
// phases; the slope and the model are computed a window of rows at a time as the
// outputs are written. Inputs are rasters read through GDAL, outputs rasters of a
// driver that writes row by row (GeoTIFF and most others); a text grid, which is
// read and written whole, is refused with the reason.
//
// The budget holds the program itself, GDAL's block cache, the largest stripe's
// window and the fill's border rows, all decided by the grid's size before
// anything is read: a budget too small for them is refused then, with the
// smallest that would do (exit status 11). What is left holds the cells that
// depressions, flats and flow paths across the borders leave to the gathering
// phases; when they would not fit, sweeps over the stripes settle them instead
// (terrain/striped_runs.h): more passes over the scratch files, the same bytes.
#include <cstdint>
#include <optional>
#include <string>

#include "cli/grid_files.h"
#include "stability/soil_grids.h"

namespace CLI {
class App;
}

namespace ops_cli {

// The global options of a run within a budget.
struct MemoryArgs {
  long long mib = 0;       // --memory; 0: no budget, the whole grid in memory
  std::string folder;      // --temporary-folder; empty: the folder of the first output
  long long stripeRows = 0;  // rows a stripe owns at least (a hidden option for the tests)
  bool sweeps = false;       // the cells across borders settled by sweeps whatever the room (ditto)
  bool given() const { return mib > 0; }
};

void addMemoryOptions(CLI::App* app, MemoryArgs& m);

// Why `subcommand` cannot keep to a budget (a usage error under --memory), or
// nothing when it can (with the options it names itself).
std::optional<std::string> memoryRefusal(const std::string& subcommand);

// Prints "terrastab-ops: --memory: <why>" and gives the usage error's status.
int refuseUnderMemory(const std::string& why);

// What a run within a budget makes.
struct MemoryJob {
  enum class Kind { Fill, Area, Pipeline };
  Kind kind = Kind::Fill;
  std::string input;
  // Outputs, each written when named: the filled elevation, the slope (radians),
  // the specific catchment area, log10(q/T); the fill's and the area's final
  // output is `area` and `filled`.
  std::optional<std::string> filled, slope, area, qovert;
  bool keepSinks = false;  // the pipelines' --keep-sinks
  // The elevation the area is computed from is checked for sinks (the pipelines
  // without a fill, area --check-sinks): exit status 10 when it holds some.
  bool checkSinks = false;
  double increment = 0.01;
  bool noDivide = false;
  bool cohesive = false;
  model::SoilProperties soil;  // numbers
};

// Runs the job on `files` (made with the job's input and outputs) within the
// budget; the exit status.
int runWithinMemory(const MemoryArgs& budget, GridFiles& files, const MemoryJob& job, int verbose);

}  // namespace ops_cli
