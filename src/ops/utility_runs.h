#pragma once
// The grid utility operations' sequences, each written once (as the terrain ones,
// terrain/terrain_runs.h): random classes on the valid cells of a grid, the
// cell-by-cell arithmetic of two grids, and a copy of a grid from one file to
// another. The exported operations run them on text grid files, terrastab-ops on
// rasters too.
#include <cstdint>
#include <optional>

#include "grid/run_io.h"
#include "grid/status.h"

namespace runs {

using runio::RunIO;

// `count` distinct valid cells of input 0 get a class from 1 to `classes`, every
// other cell nodata, drawn from the generator started at `stamp` (the clock's
// second when none is given).
GridStatus randomClasses(RunIO& f, const char* out, int count, int classes, int verbose,
                         std::optional<std::int32_t> stamp = std::nullopt);
// op: '+', '-', '*', '/'; inputs 0 and 1.
GridStatus arithmetic(RunIO& f, const char* out, char op, int verbose);
// Input 0 read and written again.
GridStatus convert(RunIO& f, const char* out, int verbose);

}  // namespace runs
