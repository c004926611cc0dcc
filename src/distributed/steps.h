#pragma once
// The steps every distributed operation is made of: read the header, refuse a job
// with more ranks than the grid has rows for, read a window, write a result. Each
// is collective and ends with the ranks' agreement, so an operation returns at the
// first failing step on every rank at once.
#include <memory>
#include <optional>
#include <string>

#include "distributed/job.h"
#include "distributed/stripes.h"
#include "distributed/window_reader.h"
#include "grid/grid.h"
#include "raster/output_meaning.h"
#include "raster/raster_writer.h"

namespace distributed {

// Messages of rank 0 on standard error, when verbose is non-zero.
void say(const Job& job, int verbose, const std::string& text);

// Reads the header of `name` and refuses the job when its rows cannot give every
// rank a stripe, or a stripe's window is too large for 32-bit cell indexes.
GridStatus openGrid(const Job& job, const std::string& name, int halo, GridFile& file, Stripe& stripe,
                    const InputChoice& choice = {});

// A Grid over the window of `stripe` with the header's cell size and nodata and
// `fields` fields; GRID_NO_MEMORY (agreed) when one of them cannot be had.
GridStatus windowGrid(const Job& job, const GridFile& file, const Stripe& stripe, int fields,
                      std::unique_ptr<Grid>& grid);

// How outputs are written, as terrastab-ops' options say: --output-format
// (arcinfo, surfer or a GDAL driver), --float32, --cog.
struct OutputChoice {
  std::optional<std::string> format;
  bool float32 = false;
  bool cog = false;
  bool noAux = false;             // --no-aux: no NAME.aux.xml beside text outputs
  raster::Provenance provenance;  // how the outputs are made, written into each
};

// What an output is written as, chosen as terrastab-ops chooses (raster::routeOutput):
// --cog a Cloud-Optimized GeoTIFF; --output-format its format; a name ending in .tif
// or .tiff a GeoTIFF; otherwise, when every input is a text grid, ArcInfo text, and
// when an input is a raster, .asc ArcInfo and .grd Surfer text. Any other name has
// no format: nullopt, with the message.
struct OutputRoute {
  int textFormat = FORMAT_ARCINFO;
  std::optional<raster::WriteOptions> raster;  // a raster, through this driver
};
std::optional<OutputRoute> routeOf(const std::string& name, const OutputChoice& how, bool textInputs,
                                   std::string& error);

// Writes the own rows of `field` to `name` (ArcInfo text on standard output when
// empty) in the format routeOf gives, with the input's georeferencing (from a text
// input: its header, no coordinate system); a text grid gets NAME.prj when the
// input was a raster with a coordinate system.
// A raster output carries the description and unit of `meaning` and the run's
// provenance; a text output (a file, not a stream) gets them in NAME.aux.xml unless
// --no-aux, written by rank 0 without statistics (they would need every rank's rows).
GridStatus writeField(const Job& job, const std::string& name, const GridFile& file, const Stripe& stripe,
                      const Grid& grid, int field, const OutputChoice& how, bool textInputs,
                      const raster::OutputMeaning& meaning = {});

// The georeferencing of the grid of `file`, its nodata the header's.
raster::RasterGeo geoOf(const GridFile& file);

// Sinks (cells the sink check would report) on the own rows of `field`, all ranks
// together. The window must hold one halo row.
long long countSinks(const Job& job, const Stripe& stripe, Grid& grid, int field);

}  // namespace distributed
