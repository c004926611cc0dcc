#include "raster/neighbourhood_stripes.h"

#include <algorithm>
#include <utility>

namespace raster {

namespace {

// The writer's GeoTIFF tiles are 512 rows high.
constexpr int kTileRows = 512;
// Input blocks taller than this are read in parts (GDAL's block cache keeps them).
constexpr int kMostStripeRows = 4 * kTileRows;

// Rows of a stripe: whole tiles of the output and, when they are not too tall,
// whole blocks of the input.
int stripeRows(int blockRows) {
  if (blockRows <= kTileRows || blockRows > kMostStripeRows) return kTileRows;
  return (blockRows + kTileRows - 1) / kTileRows * kTileRows;
}

}  // namespace

RasterResult streamNeighbourhood(const RasterReader& reader, RasterWriter& writer, const NeighbourhoodStep& step,
                                 const CreateOutput& create) {
  const RasterGeo& geo = reader.geo();
  if (!geo.nodata)
    return RasterResult::failure(GRID_BAD_ARGUMENT, reader.name() + ": a band without a nodata value is not streamed");
  const double nodata = *geo.nodata;
  const int height = geo.height;
  const int rows = std::min(stripeRows(reader.blockRows()), height);
  const std::size_t width = static_cast<std::size_t>(geo.width);
  // Two windows: the stripe being computed and the next one, read ahead for the
  // row below the stripe.
  Grid windows[2] = {Grid(geo.width, rows + 2, geo.xllcorner(), geo.yllcorner(), geo.cellsize(), nodata, 2),
                     Grid(geo.width, rows + 2, geo.xllcorner(), geo.yllcorner(), geo.cellsize(), nodata, 2)};
  if (windows[0].nfields() != 2 || windows[1].nfields() != 2)
    return RasterResult::failure(GRID_NO_MEMORY, reader.name() + ": not enough memory for two stripes of its rows");
  if (RasterResult made = create(); !made.ok()) return made;
  const int outputRows = writer.blockRows();
  const bool flushes = outputRows > 0 && rows % outputRows == 0;
  auto row = [&](Grid& g, int r) { return g.data(0) + static_cast<std::size_t>(r) * width; };
  Grid* cur = &windows[0];
  Grid* next = &windows[1];
  std::fill_n(row(*cur, 0), width, nodata);
  RasterResult res = reader.readRows(0, rows, row(*cur, 1), nodata);
  for (int first = 0; res.ok() && first < height; first += rows) {
    const int count = std::min(rows, height - first);
    if (first + rows < height) {
      if (!(res = reader.readRows(first + rows, rows, row(*next, 1), nodata)).ok()) break;
      std::copy_n(row(*next, 1), width, row(*cur, rows + 1));
      std::copy_n(row(*cur, rows), width, row(*next, 0));
    } else {
      std::fill_n(row(*cur, rows + 1), width, nodata);
    }
    const GridStatus s = step(*cur, first, count);
    if (s != GRID_OK) return RasterResult::failure(s, "");
    reader.forgetBlocks();
    // Whole blocks written out at once: while the reader's threads decode the next
    // stripe, no block of the writer waits in GDAL's cache for them to encode.
    if ((res = writer.writeRows(first, count, cur->data(1) + width)).ok() && flushes) res = writer.flush();
    std::swap(cur, next);
  }
  return res;
}

}  // namespace raster
