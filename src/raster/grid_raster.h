#pragma once
// Whole Grid fields in and out of rasters, and the text grids of a Grid that came
// from a raster (or goes to one).
//
// Orientation: a Grid read through this layer, or from an ArcInfo text grid, has
// its northern row as row 0; one read from a Surfer text grid has its southern row
// as row 0 (southFirst). Writers take that flag and turn the rows as the target
// needs them: a raster and an ArcInfo grid are written north row first, a Surfer
// grid south row first.
#include <string>

#include "grid/grid.h"
#include "raster/raster_reader.h"
#include "raster/raster_writer.h"

namespace raster {

// Reads one band into `field`. Field 0 gives the Grid its header (one field
// afterwards; corner and cell size from the geotransform, see raster_geo.h) and its
// nodata value: the band's own, or for a band without one a value no cell holds
// (NodataChooser). Any other field must be of the Grid's size (the caller compares
// the georeferencing first); its nodata cells take the Grid's nodata value.
// geo receives the band's georeferencing, its nodata set to the Grid's.
RasterResult readGridField(const std::string& name, const OpenOptions& options, Grid& grid, int field,
                           RasterGeo& geo);

// Writes `field` as a raster with the georeferencing geo (its size must be the
// Grid's; its nodata is replaced by the Grid's).
// With `group`, the raster is placed with the run's other outputs.
RasterResult writeGridField(const Grid& grid, int field, bool southFirst, const std::string& target, RasterGeo geo,
                            const WriteOptions& options, textfile::PendingOutputs* group = nullptr);

// The georeferencing of a Grid read from a text grid (no coordinate system).
RasterGeo geoOfGrid(const Grid& grid);

// Writes `field` as an ArcInfo (FORMAT_ARCINFO, north row first) or Surfer
// (FORMAT_SURFER, south row first, nodata cells as the blanking value 1.70141e38)
// text grid with the project's writer, plus NAME.prj when wkt is not empty. A NaN
// nodata value, which the text formats cannot hold, becomes a value no cell holds.
// Returns the writer's status; its messages go to standard error as always.
GridStatus writeTextGrid(const Grid& grid, int field, bool southFirst, const std::string& target, int format,
                         const std::string& wkt, std::string& prjError, textfile::PendingOutputs* group = nullptr);

// Lists `field` on standard output in the same layout: FORMAT_ARCINFO,
// FORMAT_SURFER, or 2 for the bare values in the Grid's row order.
GridStatus listTextGrid(const Grid& grid, int field, bool southFirst, int format);

// Reverses the order of the rows of a field in place.
void reverseRows(double* cells, int ncols, int nrows);

}  // namespace raster
