/*
 * Moves fields between a Grid in memory and files, both rasters and text grids. Reading field 0
 * shapes the grid and fixes its position and nodata value; later fields have to match its size and
 * are converted to its nodata value, so field 0 must be read first. Writing takes the Grid in
 * either row order and turns the rows where the target format wants the other one. Text output, to
 * a file or as a listing, shares inTextLayout, which copies the grid if the layout has to change.
 */
#include "raster/grid_raster.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "raster/prj_file.h"

namespace raster {

// Swaps rows in place from the outside in. With 5 rows, 0 and 4 then 1 and 3 change places and row
// 2 stays; with none or one the loop does not run.
void reverseRows(double* cells, int ncols, int nrows) {
  const std::size_t w = static_cast<std::size_t>(ncols);
  for (int top = 0, bottom = nrows - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(cells + static_cast<std::size_t>(top) * w, cells + static_cast<std::size_t>(top + 1) * w,
                     cells + static_cast<std::size_t>(bottom) * w);
}

RasterResult readGridField(const std::string& name, const OpenOptions& options, Grid& grid, int field,
                           RasterGeo& geo) {
  RasterReader reader;
  RasterResult res = reader.open(name, options);
  if (!res.ok()) return res;
  const RasterGeo& g = reader.geo();
  if (field == 0) {
    if (grid.reshape(g.height, g.width, 0, 1) != GRID_OK)
      return RasterResult::failure(GRID_NO_MEMORY, name + ": not enough memory for its cells");
    grid.xllcorner = g.xllcorner();
    grid.yllcorner = g.yllcorner();
    grid.cellsize = grid.xcellsize = grid.ycellsize = g.cellsize();
    double nodata = 0.0;
    // A masked band's nodata value comes first (an extra pass over the file), for
    // its masked cells to read as it.
    if (reader.masked() && !(res = reader.chooseNodata(nodata)).ok()) return res;
    if (!(res = reader.readRows(0, g.height, grid.data(0), 0.0)).ok()) return res;
    if (g.nodata) {
      nodata = *g.nodata;
    } else {
      // The file names no nodata value, so one is picked after looking at the cells, which
      // therefore have to be read first.
      NodataChooser chooser;
      chooser.see(grid.data(0), grid.cellCount());
      nodata = chooser.value();
    }
    grid.setNodata(nodata);
    geo = g;
    // The caller gets the value now in the grid, even where the file had none.
    geo.nodata = nodata;
    return {};
  }
  if (!grid.hasField(field) || g.width != grid.ncols() || g.height != grid.nrows())
    return RasterResult::failure(GRID_HEADER_MISMATCH, name + ": its size differs from the first grid's");
  double* cells = grid.data(field);
  // Must come before the rows are read, so that masked cells arrive as the grid's nodata value and
  // not one of this file's own.
  if (reader.masked()) reader.useNodata(grid.nodata);
  if (!(res = reader.readRows(0, g.height, cells, grid.nodata)).ok()) return res;
  // Two NaN values count as the same here although they compare unequal; without that test the
  // loop would run for nothing.
  if (g.nodata && !(*g.nodata == grid.nodata || (std::isnan(*g.nodata) && std::isnan(grid.nodata)))) {
    const double from = *g.nodata;
    const std::size_t n = grid.cellCount();
    // from != from holds only for NaN, which needs its own test. If the file marks missing cells
    // with -9999 and the grid with -1, each -9999 becomes -1.
    for (std::size_t k = 0; k < n; ++k)
      if (cells[k] == from || (from != from && cells[k] != cells[k])) cells[k] = grid.nodata;
  }
  geo = g;
  geo.nodata = grid.nodata;
  return {};
}

RasterResult writeGridField(const Grid& grid, int field, bool southFirst, const std::string& target, RasterGeo geo,
                            const WriteOptions& options, textfile::PendingOutputs* group) {
  // geo is the caller's copy passed by value; its size and nodata value are overwritten from the
  // grid so that they agree with the cells written.
  geo.width = grid.ncols();
  geo.height = grid.nrows();
  geo.nodata = grid.nodata;
  RasterWriter writer;
  RasterResult res = writer.create(target, geo, options);
  if (!res.ok()) return res;
  const double* cells = grid.data(field);
  if (cells == nullptr) return RasterResult::failure(GRID_NO_FIELD, target + ": the grid has no such field");
  if (!southFirst) {
    if (!(res = writer.writeRows(0, geo.height, cells)).ok()) return res;
  } else {
    // South row first in the Grid: written in stripes, each turned north first.
    const int stripe = 512;
    const std::size_t w = static_cast<std::size_t>(geo.width);
    // One buffer serves every stripe, so a turned grid needs memory for at most 512 extra rows
    // instead of a second copy of the field.
    std::vector<double> rows(w * stripe);
    for (int first = 0; first < geo.height; first += stripe) {
      const int n = std::min(stripe, geo.height - first);
      for (int r = 0; r < n; ++r) {
        // With 1200 rows, output row 0 comes from Grid row 1199. The last stripe starts at 1024
        // and has 176 rows, and its last row comes from 1199 - (1024 + 175) = 0.
        const int from = geo.height - 1 - (first + r);
        std::copy_n(cells + static_cast<std::size_t>(from) * w, w, rows.data() + static_cast<std::size_t>(r) * w);
      }
      if (!(res = writer.writeRows(first, n, rows.data())).ok()) return res;
    }
  }
  // Reached only after all rows were accepted; the error returns above leave without committing.
  return writer.commit(group);
}

RasterGeo geoOfGrid(const Grid& grid) {
  RasterGeo g = RasterGeo::fromGridHeader(grid.ncols(), grid.nrows(), grid.xllcorner, grid.yllcorner, grid.xcellsize,
                                          grid.ycellsize);
  g.nodata = grid.nodata;
  return g;
}

namespace {

// Hands `put` a field of the text layout of `format`: ArcInfo north row first,
// Surfer south row first with its blanking value, bare values (format 2) in the
// Grid's own row order; a NaN nodata value becomes a value no cell holds. The
// Grid itself when it already has that layout, else a copy.
template <typename Put>
GridStatus inTextLayout(const Grid& grid, int field, bool southFirst, int format, Put put) {
  const bool surfer = format == FORMAT_SURFER;
  // Surfer wants south first and ArcInfo north first, so rows turn when the Grid has the opposite
  // order: Surfer from a north-first Grid, ArcInfo from a south-first one.
  const bool turn = format != 2 && surfer != southFirst;
  const bool nanNodata = std::isnan(grid.nodata);
  // The cast only fits the parameter of put. This is the caller's own grid, so put must not change
  // it.
  if (!turn && !nanNodata && !surfer) return put(const_cast<Grid&>(grid), field);
  // The copy holds a single field, which is why put gets field 0 at the end whatever field was
  // asked for.
  Grid out(grid.ncols(), grid.nrows(), grid.xllcorner, grid.yllcorner, grid.cellsize, grid.nodata, 1);
  out.xcellsize = grid.xcellsize;
  out.ycellsize = grid.ycellsize;
  std::copy_n(grid.data(field), grid.cellCount(), out.data(0));
  if (turn) reverseRows(out.data(0), out.ncols(), out.nrows());
  // Checked before the NaN case, since the blanking value replaces any nodata value, NaN included.
  if (surfer) {
    out.replaceNodata(SURFER_BLANK, 1, 0);
  } else if (nanNodata) {
    NodataChooser chooser;
    chooser.see(out.data(0), out.cellCount());
    out.replaceNodata(chooser.value(), 1, 0);
  }
  return put(out, 0);
}

}  // namespace

GridStatus writeTextGrid(const Grid& grid, int field, bool southFirst, const std::string& target, int format,
                         const std::string& wkt, std::string& prjError, textfile::PendingOutputs* group) {
  const GridStatus s = inTextLayout(grid, field, southFirst, format, [&](Grid& g, int f) {
    return g.writeGrid(target.c_str(), f, format, 0.0, 0.0, group);
  });
  // The .prj file is written only after the grid succeeded, and not at all without a WKT.
  if (s != GRID_OK || wkt.empty()) return s;
  const RasterResult prj = writePrj(target, wkt, group);
  if (!prj.ok()) {
    // Set only when the .prj file failed, so that the caller can tell this failure from one of the
    // grid, which leaves prjError as it was.
    prjError = prj.message;
    return prj.status;
  }
  return GRID_OK;
}

GridStatus listTextGrid(const Grid& grid, int field, bool southFirst, int format) {
  return inTextLayout(grid, field, southFirst, format,
                      [&](Grid& g, int f) { return g.list(f, format, 0.0, 0.0); });
}

}  // namespace raster
