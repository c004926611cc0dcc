#pragma once
// Rasters (GeoTIFF and every other format GDAL reads) as inputs of terrastab-mpi:
// each rank opens the file itself and reads only the rows of its own window
// through the raster layer, so no rank ever holds more than its stripe.
#include <string>

#include "distributed/job.h"
#include "distributed/stripes.h"
#include "distributed/window_reader.h"

namespace distributed {

// Cells holding `declared` (NaN: NaN cells) take `nodata`.
void replaceDeclared(double declared, double nodata, double* cells, std::size_t n);

// Whether `name` goes to GDAL rather than to the ArcInfo text reader: the same
// choice terrastab-ops makes by looking at the file's first bytes.
bool isRasterInput(const std::string& name);

// Collective. Opens the raster on every rank and fills file.geo and file.header
// (corner and cell size from the geotransform, the band's nodata value, or for a
// band without one the value terrastab-ops chooses, which every rank finds alike).
GridStatus readRasterHeader(const Job& job, const std::string& name, GridFile& file, const InputChoice& choice);

// Collective. Reads this rank's window of rows into `dst`; cells holding the
// raster's own nodata value, or the declared one (InputChoice::nodata), take
// `nodata` (the first input's, for a second input).
GridStatus readRasterWindow(const Job& job, const GridFile& file, const Stripe& mine, double nodata, double* dst);

}  // namespace distributed
