#pragma once
// RasterWriter: one band written through any GDAL driver that can make files.
//
//   raster::RasterWriter w;
//   raster::RasterResult res = w.create("slope.tif", geo, options);   // full size
//   for each stripe:  res = w.writeRows(first, count, rows);          // any order
//   res = w.commit();                                                  // into place
//
// The raster is written under a temporary name beside the target (".NAME.XXXXXX.ext"
// in the target's folder) and renamed into place by commit(); an existing regular
// file of the target's name first becomes NAME.old (an earlier NAME.old is
// replaced), as the text writer does. A writer destroyed without a successful
// commit removes its temporary file: a failure never leaves a partial raster, and
// the previous file is only moved once the new one is complete.
//
// Refusals ([status]): a target that exists and is not a regular file (a device,
// a FIFO, a socket: a GDAL driver writes files, and renaming over one would
// destroy it) [GRID_BAD_ARGUMENT], before anything is made; a driver GDAL does not have, or one that cannot write
// files [GRID_BAD_ARGUMENT]; a folder that does not exist or cannot be written,
// a full disk, any GDAL error while writing or closing [GRID_CANT_CREATE], with
// GDAL's text on one line.
//
// GeoTIFF (driver "GTiff", the default): tiled 512 x 512, lossless compression
// (kGeoTiffCompression at level 1, with the floating-point predictor, PREDICTOR=3), GDAL's
// own threads for the compression, BIGTIFF=IF_SAFER, Float64 unless float32.
// cog: a Cloud-Optimized GeoTIFF through GDAL's COG driver, with overviews
// (nearest-neighbour, so no value that is not in the grid appears in them). Drivers
// that can only copy (COG, PNG, ...) get the raster through memory at commit;
// drivers that can create (GTiff, ...) are written stripe by stripe.
//
// Several processes, one output (the MPI program): GDAL does not support several
// processes writing one file at once (each keeps its own block cache, and a
// compressed GeoTIFF appends rewritten blocks at the end of the file). So each rank
// writes its own rows as a raster of their own -- create(stripeName,
// geo.rows(first, count), options), writeRows, commit -- and one rank, after a
// barrier, calls mergeStripes() with the stripe names in row order, then removes
// them. Stripes whose row counts are multiples of 512 (but the last) merge fastest.
// Within one process a writer is for one thread at a time.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "grid/pending_outputs.h"
#include "raster/output_meaning.h"
#include "raster/raster_geo.h"

namespace raster {

// Chosen by measurement on the 4000 x 4000 bench terrain, Float64, floating-point
// predictor, tiles of 512, two threads (README, Rasters): ZSTD level 1 wrote in 8 s
// (31.3 MB), DEFLATE level 1 in 10.7 s (30.7 MB), DEFLATE level 6 in 13-15 s
// (30.2 MB), ZSTD level 9 in 21-23 s (27.8 MB); reading took the same time for all.
// The fastest writer at 4 % more bytes than the smallest.
constexpr const char* kGeoTiffCompression = "ZSTD";

// One category of a class raster: the name and colour a GIS shows for its code.
struct Category {
  std::string name;
  unsigned char r = 0, g = 0, b = 0, alpha = 255;
};

struct WriteOptions {
  std::string driver = "GTiff";  // a GDAL short name
  bool float32 = false;          // Float32 cells instead of Float64
  bool cog = false;              // Cloud-Optimized GeoTIFF (driver COG)
  int threads = 0;               // compression threads; 0: every CPU
  // Not empty: a class raster, Byte cells (the doubles written are codes 0 to 255)
  // with a colour table and category names, entry k for code k.
  std::vector<Category> categories{};
  // Not empty: the band's description (what its cells are), as GDAL keeps it.
  std::string description{};
  // Not empty: the band's unit type (GDAL's SetUnitType: "metre", "degree", "mm/day").
  std::string unit{};
  // Items of the dataset's metadata (default domain): how the output was made
  // (output_meaning.h).
  std::vector<std::pair<std::string, std::string>> metadata{};
  // The band's statistics over its finite cells, written at commit
  // (band_statistics.h).
  bool statistics = true;
};

// The options' description, unit and metadata items for an output of this meaning
// made so.
void describeOutput(WriteOptions& options, const OutputMeaning& meaning, const Provenance& made);

class RasterWriter {
 public:
  RasterWriter();
  ~RasterWriter();
  RasterWriter(RasterWriter&&) noexcept;
  RasterWriter& operator=(RasterWriter&&) noexcept;

  RasterResult create(const std::string& target, const RasterGeo& geo, const WriteOptions& options = {});
  // A copy of the raster file `source` (all of it, as it is) in the driver of the
  // options, made at commit; writeRows has nothing to write into.
  RasterResult createCopy(const std::string& target, const std::string& source, const WriteOptions& options);
  // Rows first .. first + count - 1 (north row first), geo.width doubles a row.
  RasterResult writeRows(int first, int count, const double* rows);
  // Encodes and writes out the blocks written so far, so that GDAL's cache holds
  // none of them (call it after whole blocks: a block written out in part is read
  // back when its other rows come). Rows of the band's blocks: blockRows().
  RasterResult flush();
  int blockRows() const;
  // Finishes the raster and moves it into place; with `pending`, finishes it under
  // its temporary name and hands it to the group, which places or removes it.
  RasterResult commit(textfile::PendingOutputs* pending = nullptr);

 private:
  struct Impl;
  // The start of create() and createCopy(): the target, its options and its
  // driver, which must be able to write files.
  static RasterResult start(const std::string& target, const WriteOptions& options, Impl& impl);
  std::unique_ptr<Impl> impl_;
};

// Writes the target from stripe rasters (made by RasterWriters for geo.rows(...))
// listed north first; reads them one at a time. The stripes are left in place. For
// a driver that can only copy (COG, PNG, ...) the stripes are merged into a
// temporary tiled GeoTIFF beside the target first (Float32 with float32), which the
// driver then copies: no process ever holds the whole raster.
RasterResult mergeStripes(const std::vector<std::string>& stripes, const std::string& target, const RasterGeo& geo,
                          const WriteOptions& options = {}, textfile::PendingOutputs* pending = nullptr);

// The message refusing `target` as a raster output of `driver` when it exists and
// is not a regular file; empty otherwise.
std::string refuseSpecialTarget(const std::string& target, const std::string& driver);

// Whether the driver makes its files row by row (GDAL's Create), so that a raster
// is never whole in memory; a driver that can only copy (COG, PNG, ...) gets it
// through memory at commit.
bool driverWritesRows(const std::string& driver);
// Caps GDAL's block cache, which every reader and writer of the process shares
// (a run within a memory budget counts it in the budget).
void limitBlockCache(std::int64_t bytes);
// Whether GDAL has a driver of this short name that can write files.
bool driverCanWrite(const std::string& driver);

// Why the driver cannot hold the cells of a terrain or model output, as a clause
// of a message: it creates neither Float64 nor Float32 cells (PNG, JPEG, GIF, ...:
// slopes would become 0 and 1, elevations 255). Nothing when it can hold them, or
// when it does not say which cell types it creates.
std::optional<std::string> cellTypeRefusal(const std::string& driver);

}  // namespace raster
