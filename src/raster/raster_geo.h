#pragma once
// The raster layer (src/raster/): grids in and out of every raster format GDAL
// knows, beside the project's own text formats. Its library, terrastab_raster, is
// static and links GDAL; libterrastab.so and its C operations know nothing of it.
//
// The pieces, one a header:
//   raster_geo.h     RasterGeo (geotransform, coordinate system, nodata) and
//                    RasterResult (status + one-line message); the mapping between
//                    a geotransform and a Grid header.
//   raster_reader.h  RasterReader: opens one band, refuses what the model cannot
//                    use, reads rows (whole raster or a window of rows) as doubles.
//   raster_writer.h  RasterWriter: a full-size raster written stripe by stripe into
//                    a temporary file beside the target, renamed into place on
//                    commit (an existing file becomes NAME.old).
//   grid_raster.h    whole Grid fields read and written through the two above.
//   text_grid.h      tells ArcInfo and Surfer text grids from everything else, so
//                    those keep going through the project's readers and writers.
//   prj_file.h       the ESRI WKT side file (NAME.prj) of text grids.
//
// Row order: GDAL's row 0 is the northern row (for the north-up rasters this layer
// accepts), and so is row 0 of an ArcInfo text grid and of every Grid read through
// this layer. A Grid's lower-left corner follows from the geotransform t as
//   xllcorner = t[0],  cellsize = t[1],  yllcorner = t[3] - nrows * cellsize
// (t[3] is the top edge, t[5] = -cellsize). Surfer text grids list their southern
// row first; callers that move a field between a Surfer grid and a raster reverse
// its rows (gridraster::reverseRows).
//
// Failures are values, never exceptions: every call returns a RasterResult with a
// GridStatus and, on failure, one line of text that names the file and includes
// GDAL's own error text. GDAL's errors are caught by a handler pushed for the one
// call on the calling thread; nothing of this layer is global or mutable.
//
// Threads: a RasterReader or RasterWriter is used by one thread at a time. Several
// of them may work at once on different files.
#include <array>
#include <optional>
#include <string>

#include "grid/status.h"

namespace raster {

struct RasterResult {
  GridStatus status = GRID_OK;
  std::string message;  // one line, no line end; empty on success
  bool ok() const { return status == GRID_OK; }
  static RasterResult failure(GridStatus s, std::string text) { return {s, std::move(text)}; }
};

// Georeferencing of a raster of width x height cells.
//   x = t[0] + col * t[1] + row * t[2],  y = t[3] + col * t[4] + row * t[5]
// for the corner of cell (col, row) nearest the origin (GDAL's geotransform).
struct RasterGeo {
  int width = 0;
  int height = 0;
  std::array<double, 6> transform{0.0, 1.0, 0.0, 0.0, 0.0, -1.0};
  bool hasTransform = false;   // false: the raster has none; transform is then the unit grid
  std::string wkt;             // coordinate system as WKT (GDAL's default WKT form); empty: none
  std::optional<double> nodata;

  // The Grid header of this geotransform (see the file comment).
  double xllcorner() const { return transform[0]; }
  double cellsize() const { return transform[1]; }
  double yllcorner() const { return transform[3] - static_cast<double>(height) * transform[1]; }

  // The georeferencing of a Grid header (north row first, square cells).
  static RasterGeo fromGridHeader(int ncols, int nrows, double xllcorner, double yllcorner, double xcellsize,
                                  double ycellsize);
  // The rows first .. first + count - 1 of this raster as a raster of their own
  // (a stripe of an MPI rank, for one).
  RasterGeo rows(int first, int count) const;
};

// What differs between two rasters that must describe the same cells (size,
// geotransform, coordinate system); empty when they match. Corners match within a
// millionth of a cell, cell sizes within a billionth (the rounding of a 15-digit
// text header); coordinate systems match when GDAL finds them the same, whatever
// their WKT spelling. A grid without a coordinate system matches any; two that
// differ match when the user says they are one (`assumeSameCrs`).
std::string describeMismatch(const RasterGeo& a, const RasterGeo& b, bool assumeSameCrs = false);
// Whether two coordinate systems (WKT) are the same for GDAL, or either is unknown.
bool sameCrs(const std::string& a, const std::string& b);
// For grids that match: what to say of b's coordinate system against a's (the
// first grid's), empty when nothing: a note when one of them has none, a warning
// when they differ and were taken as one.
std::string crsNote(const RasterGeo& a, const RasterGeo& b);

}  // namespace raster
