/*
 * Sorts an inventory name into raster, vector, missing or unknown, reports the ones that cannot be
 * used, and turns a vector file into a cell mask laid out like the run's grid. The burning takes
 * its georeferencing from the GridFiles, so the first input must have been read before it.
 * Failures go to standard error and come back as a GridStatus.
 */
#include "cli/inventory.h"

#include <algorithm>
#include <cstdio>

#include "grid/grid.h"
#include "ops/message.h"
#include "raster/grid_raster.h"
#include "raster/text_grid.h"
#include "raster/vector_mask.h"

namespace ops_cli {

Inventory inventoryKind(const std::string& name) {
  switch (raster::classifyGridFile(name)) {
    case raster::GridSource::ArcInfoText:
    case raster::GridSource::SurferText:
    case raster::GridSource::Stream: return Inventory::Raster;  // a text grid in the --format named
    case raster::GridSource::Missing:
      // A name only GDAL reaches (/vsizip/..., a database) may still be a vector.
      return raster::isVectorFile(name) ? Inventory::Vector : Inventory::Missing;
    case raster::GridSource::Gdal:
    case raster::GridSource::OtherText: break;
  }
  // Only GDAL content and unrecognised text get this far. The vector test comes first, so a file
  // that passes both tests counts as a vector.
  if (raster::isVectorFile(name)) return Inventory::Vector;
  return raster::gdalRecognises(name) ? Inventory::Raster : Inventory::Unknown;
}

// Every kind other than Missing gets the second wording, and the status is GRID_CANT_OPEN in
// either case.
GridStatus refuseInventory(const std::string& name, Inventory kind, int verbose) {
  std::fprintf(stderr, "%s: %s\n", name.c_str(),
               kind == Inventory::Missing ? "no such file"
                                          : "neither a raster mask nor a vector file that GDAL/OGR opens");
  printMessage("Error reading inventory!", verbose);
  return GRID_CANT_OPEN;
}

GridStatus burnVectorInventory(const std::string& name, const GridFiles& files, const Grid& grid,
                               std::vector<std::uint8_t>& mask, std::uint64_t& outside, Unplaced& unplaced,
                               int verbose) {
  // A copy, so that setting the size from the grid leaves the georeferencing held by `files` as it
  // was.
  raster::RasterGeo geo = files.geo();
  geo.width = grid.ncols();
  geo.height = grid.nrows();
  raster::VectorMask vector;
  const raster::RasterResult res = raster::rasterizeVector(name, geo, vector);
  // On failure mask, outside and unplaced keep the caller's values.
  if (!res.ok()) {
    std::fprintf(stderr, "%s\n", res.message.c_str());
    printMessage("Error reading inventory!", verbose);
    return res.status;
  }
  mask = std::move(vector.cells);
  if (files.southFirst()) {  // the mask is north row first
    const std::size_t ncols = static_cast<std::size_t>(grid.ncols());
    // Swaps whole rows from both ends inwards: with 5 rows, 0 and 4, then 1 and 3, while row 2
    // stays.
    for (std::size_t lo = 0, hi = static_cast<std::size_t>(grid.nrows()) - 1; lo < hi; ++lo, --hi)
      std::swap_ranges(mask.begin() + static_cast<std::ptrdiff_t>(lo * ncols),
                       mask.begin() + static_cast<std::ptrdiff_t>((lo + 1) * ncols),
                       mask.begin() + static_cast<std::ptrdiff_t>(hi * ncols));
  }
  outside = vector.pointsOutside + vector.featuresOutside;
  unplaced = {vector.features, vector.withoutGeometry, vector.emptyGeometry, vector.outOfRange};
  // Only a warning: the features that could be placed are in the mask, and the run goes on with
  // GRID_OK.
  if (vector.unplaced() > 0)
    std::fprintf(stderr,
                 "terrastab-ops: %s: %llu features cannot be placed and are left out: %llu without a geometry, %llu "
                 "with an empty geometry, %llu with coordinates beyond +-1e12 or not finite\n",
                 name.c_str(), static_cast<unsigned long long>(vector.unplaced()),
                 static_cast<unsigned long long>(vector.withoutGeometry),
                 static_cast<unsigned long long>(vector.emptyGeometry),
                 static_cast<unsigned long long>(vector.outOfRange));
  return GRID_OK;
}

}  // namespace ops_cli
