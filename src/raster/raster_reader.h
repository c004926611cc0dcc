#pragma once
// RasterReader: one band of any raster GDAL opens, read as doubles.
//
//   raster::RasterReader r;
//   raster::RasterResult res = r.open("dem.tif", {.band = 1});
//   if (!res.ok()) { report(res.message); return res.status; }
//   std::vector<double> rows(std::size_t(r.geo().width) * count);
//   res = r.readRows(first, count, rows.data());        // a window of rows
//
// open() refuses, with a one-line message and the status in brackets:
//   - a file GDAL cannot open (GDAL's own text)                  [GRID_CANT_OPEN]
//   - a band the file does not have                              [GRID_BAD_ARGUMENT]
//   - a rotated or sheared geotransform (t[2] or t[4] not 0)     [GRID_BAD_DATA]
//   - rows that run south to north (t[5] > 0)                    [GRID_BAD_DATA]
//   - cells that are not square (|t[5]| != t[1]); resample first [GRID_BAD_DATA]
//   - a geographic coordinate system (cell sizes in degrees),
//     unless allowGeographic; reproject first                    [GRID_BAD_DATA]
//   - a band of complex numbers                                  [GRID_BAD_DATA]
//   - a scale or offset that is not finite, or a scale of 0      [GRID_BAD_DATA]
// Cells count as square when their sides differ by less than 1e-9 of the side
// (the rounding of a decimal cell size written by another program); the
// geotransform itself is kept as the file has it.
//
// Cells are read as GDAL means them: a band with a scale or offset gives
// raw * scale + offset (in doubles, in that order). nodata: the band's own value,
// converted to the band's data type (a Float32 band with nodata -3.4028235e38
// compares equal to its cells) and scaled as the cells are; a cell is nodata when
// its raw value equals the band's raw nodata value (compared before scaling), and
// then reads as exactly geo().nodata. None when the band has none.
//
// A band without a nodata value whose mask (GDAL's mask band: a per-dataset or
// explicit mask, an alpha band) marks cells as invalid is masked(): its masked
// cells are nodata too. Such a band has no nodata value until one is given:
// chooseNodata() picks one no valid cell holds and adopts it, or useNodata() adopts
// the caller's; readRows refuses a masked band before that.
//
// Windowed reading (an MPI rank's stripe with its halo): readRows(first, count)
// reads rows first .. first + count - 1, north row first, width doubles a row;
// rows outside 0 .. height - 1 (a halo beyond the edge) are filled with `outside`.
// A reader is for one thread at a time; each rank or thread opens its own.
#include <cstddef>
#include <memory>
#include <string>

#include "raster/raster_geo.h"

namespace raster {

struct OpenOptions {
  int band = 1;                  // 1-based, as GDAL counts
  bool allowGeographic = false;  // accept degrees as cell sizes
  int threads = 0;               // GDAL's decoding threads (GeoTIFF); 0: every CPU
};

class RasterReader {
 public:
  RasterReader();
  ~RasterReader();
  RasterReader(RasterReader&&) noexcept;
  RasterReader& operator=(RasterReader&&) noexcept;

  RasterResult open(const std::string& name, const OpenOptions& options = {});
  const RasterGeo& geo() const { return geo_; }
  const std::string& name() const { return name_; }
  int bandCount() const;
  // Rows of the band's blocks (tiles or strips): windows of whole blocks are
  // decoded once each.
  int blockRows() const;

  RasterResult readRows(int first, int count, double* dst, double outside) const;
  // Drops the blocks GDAL keeps of this band after reading them (a reader that
  // moves on through the rows needs them no more; GDAL's cache, shared with any
  // writer, then never fills up with them).
  void forgetBlocks() const;

  // A nodata value for a band without one (NodataChooser over every valid cell);
  // reads the whole band, so every rank of a distributed run finds the same value.
  // The value becomes this reader's nodata value (masked cells read as it).
  RasterResult chooseNodata(double& value);
  // For a band without a nodata value: masked cells read as `value`, which becomes
  // geo().nodata.
  void useNodata(double value);
  // True when the band has no nodata value and a mask that marks invalid cells.
  bool masked() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  RasterResult read(int from, int to, double* at, bool forChooser) const;

  RasterGeo geo_;
  std::string name_;
};

// The nodata value for cells that have none: -9999 unless a cell holds it, then
// the first of -32768, -1e38 and the lowest double that no cell holds. Feed it
// every cell (in any order, in any number of pieces), then ask value().
class NodataChooser {
 public:
  void see(const double* values, std::size_t count);
  double value() const;

 private:
  static constexpr double kCandidates[4] = {-9999.0, -32768.0, -1e38, -1.7976931348623157e308};
  bool taken_[4] = {false, false, false, false};
};

// True when GDAL recognises the file as a raster format of its own (by its content,
// without opening it fully); ArcInfo and Surfer text grids are left out.
bool gdalRecognises(const std::string& name);

}  // namespace raster
