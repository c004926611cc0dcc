#pragma once
// A whole band through an operation on each cell's 3 x 3 neighbourhood (slope,
// curvature), read and written a stripe of rows at a time, so that no field of
// the whole raster is ever held:
//
//   raster::RasterReader in;   ... in.open(name, options) ...   (a band with nodata)
//   raster::RasterWriter out;
//   res = raster::streamNeighbourhood(in, out, [&](Grid& window, int firstRow, int rows) {
//     computeSlope(window, 0, 1, code, 0);     // field 0 -> field 1
//     return GRID_OK;
//   }, [&] { return out.create(target, geo, options); });
//   if (res.ok()) res = out.commit();
//
// The step gets a window Grid of the raster's width with two fields: field 0 holds
// rows firstRow - 1 .. firstRow + rows of the band (window row 1 is raster row
// firstRow), rows beyond the raster's edges hold the band's nodata value, which
// is also the window's nodata value (and what Grid::cell() gives beyond the
// window); the step fills window rows 1 .. rows of field 1, which are written as
// raster rows firstRow .. firstRow + rows - 1. A 3 x 3 operation thus sees every
// cell with the neighbours it has in the whole raster, and cells beyond the edge
// as nodata, as it would on a Grid of the whole band: same values, to the bit.
// Window rows below `rows` (the last stripe) hold nodata; their field 1 is not
// written. Cell sizes and the nodata value are those of the whole band's Grid.
//
// Stripes are whole blocks of the input (each block decoded once) and whole
// 512-row tiles of a tiled output; each is read once, the row above and below
// the next stripe kept from its neighbours. A step that returns a status other
// than GRID_OK stops the stream with that status and no message (the step
// reports its own); a GDAL failure stops it with the reader's or writer's message.
// The reader's band must have a nodata value [GRID_BAD_ARGUMENT otherwise].
//
// `create` makes the writer's file. It is called only once the memory of the two
// stripe windows is had, so that a raster too wide for them is refused
// [GRID_NO_MEMORY, "NAME: not enough memory for two stripes of its rows"] before
// any file exists; a failing create stops the stream with its result.
#include <functional>

#include "grid/grid.h"
#include "raster/raster_reader.h"
#include "raster/raster_writer.h"

namespace raster {

using NeighbourhoodStep = std::function<GridStatus(Grid& window, int firstRow, int rows)>;
using CreateOutput = std::function<RasterResult()>;

RasterResult streamNeighbourhood(const RasterReader& reader, RasterWriter& writer, const NeighbourhoodStep& step,
                                 const CreateOutput& create);

}  // namespace raster
