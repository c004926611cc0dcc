#pragma once
// Writing a grid that lies in stripes over the ranks as a GeoTIFF, without
// gathering it on one rank. GDAL cannot have several processes write one file, so
// each rank writes its own rows as a GeoTIFF of their own beside the output (a
// hidden name; the raster writer itself writes it under a temporary name and
// renames it when complete). When every rank has written its stripe, rank 0 merges
// them, in row order and one at a time, into the output -- again under a temporary
// name, renamed into place only when complete (an existing output becomes
// NAME.old) -- and every rank removes its stripe, whatever the outcome.
#include <string>

#include "distributed/job.h"
#include "distributed/stripes.h"
#include "raster/raster_geo.h"
#include "raster/raster_writer.h"

namespace distributed {

// Collective. `rows` is the first of this rank's stripe.owned() rows; geo is the
// whole output's georeferencing (its nodata the grid's); options the output's
// driver and cell type. The stripes themselves are Float64 GeoTIFFs.
GridStatus writeRasterStripes(const Job& job, const std::string& name, const raster::RasterGeo& geo,
                              const Stripe& stripe, const double* rows, const raster::WriteOptions& options);

}  // namespace distributed
